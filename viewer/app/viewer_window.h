// The main window's behaviour: the open sequence, mouse gestures, timers, the slide show,
// commands and the close sequence. Plain C++; everything outside goes through the ports.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "viewer/app/file_ops_port.h"
#include "viewer/app/filer_port.h"
#include "viewer/app/folder_port.h"
#include "viewer/app/frame_painter_port.h"
#include "viewer/app/session_port.h"
#include "viewer/app/window_port.h"
#include "viewer/core/file_list.h"
#include "viewer/core/picture_record.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/picture/picture_port.h"
#include "viewer/render/paint.h"

namespace lumo {

// Zoom limits of the commands and the wheel.
inline constexpr int kMaxZoom = 5000;
inline constexpr int kMinWheelZoom = 10;

enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, ThumbPosition, ThumbTrack, Other };

struct ViewerPorts {
    WindowPort& window;
    ViewWindowPort& desktop; // message boxes
    FolderPort& folder;
    PicturePort& picture;
    SessionPort& session;
    FilerPort* filer = nullptr; // none: key sending has no target
    FileOpsPort* fileOps = nullptr;
};

class ViewerWindow {
  public:
    explicit ViewerWindow(ViewerPorts ports) : p_(ports) {}

    // The creation message: the start-up form of the open sequence.
    void StartUp(const std::u16string& path);
    void OpenFile(OpenTrigger trigger, const std::u16string& path);

    // Menu, accelerator and gesture commands.
    void OnCommand(int command);
    // The animation clock's frame step: the next frame, as Next in Archive shows it but paced by
    // the animation (a frame that keeps the canvas asks for neither a new layout nor new menus).
    void OnAnimationTick();
    // A picture decoded on another thread is ready (the picture layer's news, posted to the
    // window's thread): a step waiting for it is carried out.
    void OnPictureDecoded();
    // The display's colour profile changed: pictures are decoded again for it, the one shown
    // too when it is a picture of its own (a page, member or frame keeps its place instead).
    void OnDisplayColoursChanged();
    void OnTimer(int id);
    // Paint request; `draw` does the drawing (the title included).
    void OnPaint(const std::function<void()>& draw);
    // The drawing of a paint: what the view shows in a client of `fullClient` device pixels (no
    // scroll bar shown; a shown bar takes `barExtent`), drawn by `painter`. The whole picture takes
    // over first when the view would show more pixels than a reduced one has; the scroll bars are
    // those the frame was drawn with; reading ahead goes on once the picture is on screen.
    PaintResult PaintView(Size fullClient, int barExtent, FramePainterPort& painter);
    void OnSize(int clientWidth, int clientHeight, bool minimized);
    // The view (the client area the picture is drawn in) has this size in device pixels now.
    void OnViewResized(Size deviceSize);
    void OnMove();
    void OnActivate(bool active, bool byClick);
    // While keys go to the file manager: has its folder changed behind us? Re-reads the list or
    // stops key sending with a warning.
    void ActivationCheck();
    void OnMenuOpened();
    void OnMenuClosed();
    void OnScroll(bool vertical, ScrollCode code, int thumbPosition);

    void OnMouseMove(const MouseEvent& e);
    void OnLeftDown(const MouseEvent& e);
    void OnLeftUp(const MouseEvent& e);
    void OnLeftDoubleClick(const MouseEvent& e);
    void OnRightUp(const MouseEvent& e);
    void OnMiddleDown(const MouseEvent& e);
    void OnMiddleUp(const MouseEvent& e);
    void OnWheel(int delta, const MouseEvent& e);

    void OnDrop(const std::vector<std::u16string>& paths);
    void OnOpenDialog();
    // A second instance's hand-over text (8-bit, quotes included).
    void OnForwarded(const std::string& forwardBuffer);
    // The close message. With Alt+F4 held the INI file is left as it is.
    void OnClose(bool altF4Held);

    // Smallest window size the user may drag to; 0 x 0 in picture-only mode.
    Point MinimumTrackSize() const;

    // The window title for the current state.
    std::u16string Title() const;
    // Where the list stands as the title and the full-screen texts name it: at the entry a step
    // waits for, while it waits. The position points into `path` and `member`.
    ListPosition ShownPosition(std::u16string& path, std::u16string& member) const;
    // The list entry shown; empty for an empty list.
    std::u16string CurrentPath() const;
    // The entry a step is waiting for while its picture is decoded elsewhere (the title names it
    // meanwhile), -1 when none is.
    int openingIndex() const { return opening_; }

    // State, read by the Qt layer and the tests.
    ViewerSettings settings;
    FileList fileList;
    PictureRecord record;
    ScrollBar vscroll;
    ScrollBar hscroll;
    bool resetScroll = false;
    int activation = 0;
    bool keySendActive = true;
    std::u16string moveCopyFolder;
    std::u16string currentFolder;
    bool panning() const { return panning_; }
    bool closed() const { return closed_; }
    bool toolTipExists() const { return toolTip_; }
    uint64_t lastChangeTick = 0;

  private:
    struct CommandResult {
        bool pictureChanged = false;
    };
    // What a command number does; commands.cpp has how commands start and end.
    using CommandHandler = void (*)(ViewerWindow& window, int command, CommandResult& result);
    struct CommandEntry {
        int command;
        CommandHandler run;
    };
    // The entry of `command` in the command table; null for a number that does nothing.
    static const CommandEntry* HandlerFor(int command);
    CommandResult ExecuteCommand(int command);
    // Whether a command may run now: a pending load is finished first, and the window may have
    // closed meanwhile.
    bool BeginCommand(int command);
    // What every command ends with: the display rebuilt when the picture changed, and painted.
    void FinishCommand(int command, const CommandResult& result);
    // The part of an open that needs its picture: loading it, then icons, menus and tail.
    void FinishOpen(OpenTrigger trigger, bool filerFound, bool exists, const std::u16string& shown);
    // A load still waiting for its picture is carried out now, waiting for the decode here.
    void CompletePendingLoad();
    // Whether the picture of the entry shown is decoded elsewhere; then `finish` is what the
    // load ends with when it is there, and the window shows the entry's name meanwhile.
    bool LoadLater(std::function<void()> finish);
    // Like LoadLater for a member or page step in `direction`: true when it is left for later.
    bool StepLater(int direction);
    // Whether what pendingLoad_ waits for is there.
    bool PendingReady() const;
    void Navigate(int command, CommandResult& result);
    // Shows list entry `target`, as many steps away as it may be.
    void StepTo(int target, CommandResult& result);
    // A step waiting for its picture is given up (the list or the view changes under it).
    void DropOpening();
    // Starts decoding the entries around the current one, those in `direction` first.
    void ReadAround(int direction);
    void LoadCurrent(int direction);
    void CommonTail();
    // Scroll reset and menu refresh as a frame or member step asks for them.
    void ApplySubItemStep(const SubItemStep& step);
    void Zoom(int newZoom);
    void ScaleScrollForZoom(int oldZoom, int newZoom);
    void Sort(int command);
    void ToggleCgOnly();
    void AfterRemoval(int command, CommandResult& result);
    void Reload(CommandResult& result);
    // Handlers of the command table that are more than a few lines.
    void StepInMember(bool fromTimer, CommandResult& result);
    void ReloadCommand(CommandResult& result);
    // The folder a move, copy or save offers: the current file's unless one is remembered.
    void PrepareMoveCopyFolder();
    void RemoveCurrentFile(int command, CommandResult& result);
    void SaveImageCommand();
    void Turn(int command, CommandResult& result);
    void ScrollCommand(int command);
    void FitWindowToPicture(bool fitZoom);
    void ApplyOpenStyle();
    // The frame picture-only mode asks for (no menu bar or caption, the window fitted to the
    // picture), or the window-mode frame back.
    void ApplyPictureOnlyFrame();

    // A message box with the caption "Lumo64".
    void ShowMessage(std::u16string_view text, MessageIcon icon);
    void SlideShowOff();
    void StopSlideShowVisuals();
    void RefreshMenuState();
    void RefreshToolTip();
    bool PictureShown() const;
    // Save, copy and print take the whole picture: false, with the reason shown to the user, when
    // only the reduced one shown can be had.
    bool WholePictureAtHand();
    void ClampScroll(ScrollBar& bar) const;
    // ScrollDot in the client's device pixels, so a step covers the same stretch of the screen
    // at every scale.
    int ScrollStep() const;

    ViewerPorts p_;
    bool panning_ = false;
    bool suppressLeftUp_ = false;
    int rightChord_ = 1;
    int leftArmed_ = 1;
    struct MouseDown {
        Point screen;
        Point client;
        ScrollBar v, h;
        Rect window;
    } down_;
    int lastClientWidth_ = -1;
    int lastClientHeight_ = -1;
    int menuNesting_ = 0;
    int paintedIndex_ = -1;
    bool toolTip_ = false;
    WindowFrame frame_;
    bool closed_ = false;
    int opening_ = -1;
    // What a load of the entry shown (an open, a reload, the entry after a removal) finishes
    // with once its picture, decoded elsewhere, is there.
    std::function<void()> pendingLoad_;
    bool pendingIsStep_ = false; // pendingLoad_ is a member or page step (see StepLater)
    bool slideShowStep_ = false;
    std::minstd_rand random_{1};
};

// The path a forwarded text names: its first and last characters dropped (the quotes), then the
// 8-bit text widened. Empty text gives an empty path.
std::u16string ForwardedPath(const std::string& forwardBuffer);
// ".ttf", ".ttc", ".otf", ".woff" or ".woff2", case ignored.
bool IsFontPath(const std::u16string& path);

} // namespace lumo
