// In-memory stand-ins for the window system, the folder, the pictures and the session, recording
// what the shell asked of them.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "viewer/app/file_ops_port.h"
#include "viewer/app/filer_port.h"
#include "viewer/app/folder_port.h"
#include "viewer/app/session_port.h"
#include "viewer/app/viewer_window.h"
#include "viewer/app/window_port.h"
#include "viewer/picture/picture_port.h"
#include "viewer/render/tests/fake_port.h"

namespace lumo::fakes {

// The window and the desktop services beside it, of which the window logic uses message boxes:
// `messages` holds their texts alone here, the captions and icons go beside.
struct FakeWindow : WindowPort, FakePort {
    int invalidations = 0;
    int repaints = 0;
    std::map<int, std::u16string> titles;
    std::map<int, std::u16string> itemTexts;
    std::map<int, bool> enabled;
    std::map<int, bool> checks;
    int contextMenus = 0;
    std::vector<MessageIcon> messageIcons;
    std::vector<std::u16string> messageCaptions;
    std::optional<std::u16string> openAnswer;
    std::map<int, int> timers; // running timers: id -> interval
    int timerStarts = 0;
    CursorShape cursor = CursorShape::Arrow;
    bool captured = false;
    Rect rect{100, 50, 800, 600};
    bool maximized = false;
    Rect screen{0, 0, 1920, 1080};
    Rect workArea{0, 0, 1920, 1040};
    double ratio = 1; // device pixels per desktop unit
    WindowFrame frame;
    Point clientSize{0, 0};
    IconSet icons = IconSet::Normal;
    int fileIconSets = 0;
    std::u16string toolTip;
    bool toolTipActive = false;
    bool inhibited = false;
    int pulses = 0;
    int focusRequests = 0;
    bool destroyed = false;
    // Time stands still until a test changes this value.
    uint64_t tick = 1000;

    void Invalidate() override { ++invalidations; }
    void RepaintNow() override { ++repaints; }
    void SetMenuTitle(int position, const std::u16string& text) override { titles[position] = text; }
    void SetMenuItemText(int command, const std::u16string& text) override { itemTexts[command] = text; }
    void EnableMenuItem(int command, bool on) override { enabled[command] = on; }
    void CheckMenuItem(int command, bool checked) override { checks[command] = checked; }
    void ShowContextMenu(Point) override { ++contextMenus; }
    void ShowMessage(std::u16string_view text, std::u16string_view caption, MessageIcon icon) override
    {
        messages.emplace_back(text);
        messageCaptions.emplace_back(caption);
        messageIcons.push_back(icon);
    }
    std::optional<std::u16string> AskOpenFile() override { return openAnswer; }
    void StartTimer(int id, int ms) override
    {
        timers[id] = ms;
        ++timerStarts;
    }
    void StopTimer(int id) override { timers.erase(id); }
    void SetCursor(CursorShape shape) override { cursor = shape; }
    void CaptureMouse(bool on) override { captured = on; }
    double DevicePixelRatio() override { return ratio; }
    Rect WindowRect() override { return rect; }
    bool IsMaximized() override { return maximized; }
    Rect PrimaryScreen() override { return screen; }
    Rect WorkArea() override { return workArea; }
    void SetFrame(const WindowFrame& f) override { frame = f; }
    void SetWindowRect(const Rect& r) override { rect = r; }
    void MoveWindow(Point p) override
    {
        rect.x = p.x;
        rect.y = p.y;
    }
    void ResizeClient(int w, int h) override
    {
        clientSize = {w, h};
        rect.width = w;
        rect.height = h;
    }
    void SetIcons(IconSet set) override { icons = set; }
    void SetFileIcon(const std::u16string&) override { ++fileIconSets; }
    void SetToolTip(const std::u16string& text, int, int) override { toolTip = text; }
    void ActivateToolTip(bool on) override { toolTipActive = on; }
    void InhibitScreenSaver(bool on) override { inhibited = on; }
    void KeepAwakePulse() override { ++pulses; }
    void FocusWindow() override { ++focusRequests; }
    void DestroyWindow() override { destroyed = true; }
    uint64_t TickCount() override { return tick; }
};

// Folders as lists of names; sorting by name (descending when asked).
struct FakeFolder : FolderPort {
    // Being a set, it holds each path once and in name order, whatever order a test inserts them
    // in.
    std::set<std::u16string> files;   // full paths
    std::set<std::u16string> folders; // full paths, also those holding no file
    // Set by hand: adding or erasing files does not touch it, and FolderUnchanged answers from
    // this flag alone.
    bool changed = false;
    int listings = 0;
    std::u16string cwd;

    bool FileExists(const std::u16string& path) override { return files.count(path) != 0; }
    bool IsFolder(const std::u16string& path) override
    {
        return folders.count(path) != 0 ||
               std::any_of(files.begin(), files.end(), [&](const auto& f) { return PathFolder(f) == path; });
    }
    PathList ListFolder(const std::u16string& folder, const ViewerSettings&) override
    {
        ++listings;
        PathList list;
        for (const auto& f : files) {
            if (PathFolder(f) == folder) {
                list.push_back(f);
            }
        }
        // The file system's own order is not the sorted one.
        std::reverse(list.begin(), list.end());
        return list;
    }
    void SortFileList(PathList& list, const ViewerSettings& s) override
    {
        std::sort(list.begin(), list.end());
        if (s.SortDescending) {
            std::reverse(list.begin(), list.end());
        }
    }
    int FindFileIndex(const PathList& list, const std::u16string& path) override
    {
        const auto it = std::find(list.begin(), list.end(), path);
        return it == list.end() ? 0 : static_cast<int>(it - list.begin());
    }
    bool FolderUnchanged(const std::u16string&, const PathList&, const ViewerSettings&) override
    {
        return !changed;
    }
    void SetCurrentDirectory(const std::u16string& folder) override { cwd = folder; }
    std::u16string TypeName(const std::u16string&) override { return u"PNG image"; }
};

// Pictures of a fixed size; paths listed in `broken` give none.
struct FakePicture : PicturePort {
    std::set<std::u16string> broken;
    int width = 1024;
    int height = 768;
    int depth = 32;
    bool loaded = false;
    int loads = 0;
    int rebuilds = 0;
    int subIndex = 0;
    // StepSubItem does not check against this, so subIndex can pass it or fall below zero.
    int lastSubIndex = -1;
    int subSteps = 0;
    bool animationReady = false;
    bool animationRunning = false;
    std::u16string lastPath;
    Bitmap display;
    // Every read-ahead asked for: the file about to be loaded, then its neighbours.
    std::vector<std::vector<std::u16string>> readAheads;
    // Runs parallel to readAheads. An entry equal to the load count before a command proves that
    // the read-ahead came before that command's load.
    std::vector<int> loadsAtReadAhead; // how many loads there had been when each was asked

    void ReadAhead(const std::u16string& current, const std::vector<std::u16string>& neighbours,
                   const ViewerSettings&) override
    {
        loadsAtReadAhead.push_back(loads);
        readAheads.push_back({current});
        readAheads.back().insert(readAheads.back().end(), neighbours.begin(), neighbours.end());
    }
    bool LoadPicture(const std::u16string& path, ViewerSettings&, int, PictureRecord& record) override
    {
        ++loads;
        lastPath = path;
        if (broken.count(path) != 0) {
            record.width = kPictureUnsupported;
            loaded = false;
            return false;
        }
        record.width = width;
        record.height = height;
        record.SourceDepth = depth;
        loaded = true;
        return true;
    }
    // With `decodesElsewhere`, a step waits for its picture until the path is in `decoded`.
    bool decodesElsewhere = false;
    std::set<std::u16string> decoded;
    std::vector<std::u16string> openedLater;
    bool OpenLater(const std::u16string& current, const std::vector<std::u16string>&, const ViewerSettings&,
                   int) override
    {
        if (!decodesElsewhere) {
            return false;
        }
        openedLater.push_back(current);
        return decoded.count(current) == 0;
    }
    bool PictureDecoded(const std::u16string& path) const override { return decoded.count(path) != 0; }
    int forgets = 0;
    void ForgetDecoded() override { ++forgets; }
    void ReleasePicture() override { loaded = false; }
    bool HasPicture() const override { return loaded; }
    void RebuildDisplay(const ViewerSettings& settings) override
    {
        ++rebuilds;
        if (loaded) {
            display = std::move(*Bitmap::Create(2, 2));
            shown = BuildDisplayBitmap(&display, settings);
        }
    }
    const Bitmap* DisplayBitmap() const override { return loaded ? &display : nullptr; }
    std::optional<lumo::DisplayBitmap> shown; // the display copy of `display`
    const lumo::DisplayBitmap* Display() const override { return loaded && shown ? &*shown : nullptr; }
    int HasAlpha() const override { return 0; }
    int wholeRequests = 0;
    WholePicture whole = WholePicture::Ready; // what asking for the whole picture finds
    WholePicture UseWholePicture() override
    {
        ++wholeRequests;
        calls.push_back("UseWholePicture");
        return whole;
    }
    // What a paint asks of the picture besides its display, in order (a fake painter adds "Paint").
    std::vector<std::string> calls;
    bool needsWhole = false; // the view would show more pixels than the picture has
    bool NeedsWholeFor(Size) const override { return needsWhole; }
    void SetView(const ViewerSettings&, Size, ScrollBarMetrics) override { calls.push_back("SetView"); }
    std::optional<ScaledBlock> TakeScaledBlock() override
    {
        calls.push_back("TakeScaledBlock");
        return ScaledBlock{};
    }
    void ShownNow() override { calls.push_back("ShownNow"); }
    int SubIndex() const override { return subIndex; }
    int LastSubIndex() const override { return lastSubIndex; }
    std::u16string MemberName() const override { return u"member.png"; }
    void ResetSubItems() override { subIndex = 0; }
    int timerSteps = 0;
    SubItemStep stepAnswer;
    SubItemStep StepSubItem(int direction, bool fromTimer, ViewerSettings&, PictureRecord&) override
    {
        ++subSteps;
        timerSteps += fromTimer;
        subIndex += direction;
        return stepAnswer;
    }
    // With `decodesElsewhere`, a member or page step waits until `stepReady`; the directions
    // asked for later, in order.
    bool stepReady = false;
    std::vector<int> steppedLater;
    bool StepSubItemLater(int direction, const ViewerSettings&) override
    {
        if (!decodesElsewhere) {
            return false;
        }
        steppedLater.push_back(direction);
        return !stepReady;
    }
    bool SubItemReady() const override { return stepReady; }
    void ApplyExif(const std::u16string&, ViewerSettings& s) override { s.Rotation = 90; }
    void PrepareAnimation(const ViewerSettings&) override {}
    bool AnimationReady() const override { return animationReady; }
    bool AnimationRunning() const override { return animationRunning; }
    void StartAnimation() override { animationRunning = true; }
    void StopAnimation() override { animationRunning = false; }
};

// Records what the window asks of the file manager's key sender.
struct FakeFiler : FilerPort {
    bool found = true; // a file manager's control has the focus when a file arrives
    int captures = 0;
    int clears = 0;
    int focuses = 0;
    std::vector<bool> sent; // true for next

    // Counts the attempt even when found is false and nothing was captured.
    bool CaptureFiler() override
    {
        ++captures;
        return found;
    }
    void ClearFiler() override { ++clears; }
    void SendFilerKey(bool next, const ViewerSettings&) override { sent.push_back(next); }
    void FocusFiler() override { ++focuses; }
};

struct FakeSession : SessionPort {
    // Must be filled before the window loads its settings, which are handed out as a copy. Later
    // changes here do not reach a running window, and SaveSettings does not write back to it.
    ViewerSettings initial;
    std::vector<ViewerSettings> saved;
    bool pluginsLoaded = false;
    int unloads = 0;
    bool tempFolder = false;
    int menuLoads = 0;

    void LoadPlugins() override { pluginsLoaded = true; }
    void UnloadPlugins() override
    {
        pluginsLoaded = false;
        // The flag alone cannot show an unload, since it is also false before the first load.
        ++unloads;
    }
    ViewerSettings LoadSettings() override { return initial; }
    void SaveSettings(const ViewerSettings& s) override { saved.push_back(s); }
    void LoadBackgroundTile() override {}
    void LoadMenus(const ViewerSettings&) override { ++menuLoads; }
    void CreateTempFolder() override { tempFolder = true; }
    void RemoveTempFolder() override { tempFolder = false; }
};

// Removes the current entry from the list, as a successful delete or move does.
struct FakeFileOps : FileOpsPort {
    FakeFolder* folder = nullptr;
    int prints = 0;
    int saves = 0;
    int copies = 0;
    int clipboardCopies = 0;

    void DeleteCurrentFile(FileList& list, bool) override
    {
        folder->files.erase(list.paths[static_cast<size_t>(list.index)]);
        list.RemoveCurrent(); // as the real one does: the only entry stays, past the last index
    }
    void MoveCurrentFile(FileList& list, bool english, std::u16string&) override
    {
        DeleteCurrentFile(list, english);
    }
    void CopyCurrentFile(const FileList&, bool, std::u16string&) override { ++copies; }
    void SaveImage(const ViewerSettings&, const SaveContext&, const std::function<void()>&) override
    {
        ++saves;
    }
    void Print(const ViewerSettings&, const std::u16string&) override { ++prints; }
    void CopyImage(const ViewerSettings&) override { ++clipboardCopies; }
};

} // namespace lumo::fakes
