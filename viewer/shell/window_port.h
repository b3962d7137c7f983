// What the shell needs from the world around it. The Qt layer implements these interfaces; the
// tests fake them, so every gesture, command and mode can be checked without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/picture.h"
#include "viewer/imaging/view/view_geometry.h"
#include "viewer/imaging/view/window_port.h"
#include "viewer/shell/viewer_settings.h"

namespace lumo {

class ViewerWindow;

// Point, Rect (x, y, width, height), ScrollBar and MessageIcon are the view's own types.

enum class IconSet { Normal, Crossed, SlideShow };
enum class CursorShape { Arrow, Move };
enum class OpenTrigger { StartUp, Drop, OpenDialog, Forwarded };

// Window decoration as the modes combine it.
struct WindowFrame {
    bool popup = false;  // borderless (full screen)
    bool caption = true; // title bar and sizing frame
    bool menuBar = true;
    bool topMost = false;
    bool operator==(const WindowFrame&) const = default;
};

// Buttons and modifier keys at the time of a mouse message.
struct MouseState {
    bool left = false;
    bool right = false;
    bool middle = false;
    bool shift = false;
    bool ctrl = false;
};

struct MouseEvent {
    Point client; // position in the client area
    Point screen; // the same position on the screen
    MouseState state;
};

// Window timers of the main window.
inline constexpr int kSlideShowTimer = 1;
inline constexpr int kKeepAwakeTimer = 2;
inline constexpr int kKeepAwakeIntervalMs = 59000;

class WindowPort {
  public:
    virtual ~WindowPort() = default;

    // Painting: Invalidate queues a paint; RepaintNow paints before returning.
    virtual void Invalidate() = 0;
    virtual void RepaintNow() = 0;

    // Menus. Titles of the menu bar by position; items (both menus) by command number.
    virtual void SetMenuTitle(int position, const std::u16string& text) = 0;
    virtual void SetMenuItemText(int command, const std::u16string& text) = 0;
    virtual void EnableMenuItem(int command, bool enabled) = 0;
    virtual void CheckMenuItem(int command, bool checked) = 0;
    virtual void ShowContextMenu(Point screen) = 0;

    // Message box with the caption "Lumo64" and an OK button.
    virtual void ShowMessage(const std::u16string& text, MessageIcon icon) = 0;
    // The Open dialog; nothing when cancelled.
    virtual std::optional<std::u16string> AskOpenFile() = 0;

    virtual void StartTimer(int id, int milliseconds) = 0;
    virtual void StopTimer(int id) = 0;

    virtual void SetCursor(CursorShape shape) = 0;
    virtual void CaptureMouse(bool capture) = 0;

    // Placement. Rectangles are outer window rectangles in screen coordinates.
    virtual Rect WindowRect() = 0;
    virtual bool IsMaximized() = 0;
    virtual Rect PrimaryScreen() = 0;
    // The primary screen without the panels the desktop reserves.
    virtual Rect WorkArea() = 0;
    virtual void SetFrame(const WindowFrame& frame) = 0;
    virtual void SetWindowRect(const Rect& rect) = 0;
    virtual void MoveWindow(Point topLeft) = 0;
    // Resizes the client area, keeping the window's position.
    virtual void ResizeClient(int width, int height) = 0;

    virtual void SetIcons(IconSet icons) = 0;
    // The file type's icon of `path` as the window icon.
    virtual void SetFileIcon(const std::u16string& path) = 0;

    // Tooltip over the client area; `delayMs` before showing, `durationMs` 0 = platform default.
    virtual void SetToolTip(const std::u16string& text, int delayMs, int durationMs) = 0;
    virtual void ActivateToolTip(bool active) = 0;
    // The desktop's name for the type of `path`.
    virtual std::u16string TypeName(const std::u16string& path) = 0;

    // Keep-awake while a slide show runs.
    virtual void InhibitScreenSaver(bool inhibit) = 0;
    virtual void KeepAwakePulse() = 0;

    virtual void CopyImageToClipboard(const Bitmap& bitmap) = 0;
    virtual void FocusWindow() = 0;
    // Ends the window's life (after the shell has done its close sequence).
    virtual void DestroyWindow() = 0;
    // Milliseconds since some fixed point.
    virtual uint64_t TickCount() = 0;
};

// The folder list services.
class FolderPort {
  public:
    virtual ~FolderPort() = default;
    virtual bool FileExists(const std::u16string& path) = 0; // a file, not a folder
    virtual bool IsFolder(const std::u16string& path) = 0;
    virtual std::vector<std::u16string> ListFolder(const std::u16string& folder,
                                                   const ViewerSettings& settings) = 0;
    virtual void SortFileList(std::vector<std::u16string>& list, const ViewerSettings& settings) = 0;
    virtual int FindFileIndex(const std::vector<std::u16string>& list, const std::u16string& path) = 0;
    virtual bool FolderUnchanged(const std::u16string& folder, const std::vector<std::u16string>& list,
                                 const ViewerSettings& settings) = 0;
    virtual void SetCurrentDirectory(const std::u16string& folder) = 0;
};

// What a sub-item step asks of the window besides showing the new picture.
struct SubItemStep {
    bool resetScroll = true; // scroll positions start over
    bool refreshMenu = true; // the menu-bar status changed (sizes, or playback stopped)
};

// The current picture: loading, sub-items (frames, members), animation and the display copy.
class PicturePort {
  public:
    virtual ~PicturePort() = default;
    // Loads `path` from sub-item `subIndex` (in/out); may set Rotation and Mirror from Exif.
    // True when a picture results. `record` is filled in either case.
    virtual bool LoadPicture(const std::u16string& path, ViewerSettings& settings, int direction,
                             PictureRecord& record) = 0;
    virtual void ReleasePicture() = 0; // the picture and the file's bytes
    virtual bool HasPicture() const = 0;
    // Rebuilds the rotated copy that is painted.
    virtual void RebuildDisplay(const ViewerSettings& settings) = 0;
    virtual const Bitmap* DisplayBitmap() const = 0;
    virtual int SubIndex() const = 0;
    virtual int LastSubIndex() const = 0;
    virtual std::u16string MemberName() const = 0;
    virtual void ResetSubItems() = 0;
    // Next / previous frame or archive member of the current file. `fromTimer`: a forward step
    // posted by the animation's frame timer.
    virtual SubItemStep StepSubItem(int direction, bool fromTimer, ViewerSettings& settings,
                                    PictureRecord& record) = 0;
    // Sets Rotation and Mirror from the file's Exif orientation.
    virtual void ApplyExif(const std::u16string& path, ViewerSettings& settings) = 0;
    virtual void PrepareAnimation(const ViewerSettings& settings) = 0;
    virtual bool AnimationReady() const = 0;
    virtual bool AnimationRunning() const = 0;
    virtual void StartAnimation() = 0;
    virtual void StopAnimation() = 0;
};

// Key sending to the file manager behind the viewer. Without one, nothing is sent.
class FilerPort {
  public:
    virtual ~FilerPort() = default;
    // Records the file manager's focused control; true when one of another client was found.
    virtual bool CaptureFiler() = 0;
    virtual void ClearFiler() = 0;
    virtual void SendFilerKey(bool next, const ViewerSettings& settings) = 0;
    // Gives the recorded control the keyboard focus (at close).
    virtual void FocusFiler() = 0;
};

// File operations and output of the current picture. Each works on the window's list and
// picture; a missing port does nothing.
class FileOpsPort {
  public:
    virtual ~FileOpsPort() = default;
    virtual void DeleteCurrentFile(ViewerWindow& window) = 0;
    virtual void MoveCurrentFile(ViewerWindow& window) = 0;
    virtual void CopyCurrentFile(ViewerWindow& window) = 0;
    virtual void SaveImage(ViewerWindow& window) = 0;
    virtual void Print(ViewerWindow& window) = 0;
};

// Start-up and close services.
class SessionPort {
  public:
    virtual ~SessionPort() = default;
    virtual void LoadPlugins() = 0;
    virtual void UnloadPlugins() = 0;
    virtual ViewerSettings LoadSettings() = 0;
    virtual void SaveSettings(const ViewerSettings& settings) = 0;
    virtual void LoadBackgroundTile() = 0;
    // Builds both menus and gives them their bilingual texts.
    virtual void LoadMenus(const ViewerSettings& settings) = 0;
    virtual void CreateTempFolder() = 0;
    virtual void RemoveTempFolder() = 0;
};

} // namespace lumo
