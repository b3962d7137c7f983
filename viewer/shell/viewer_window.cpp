/*
 * Drives a picture viewer's main window: input handlers turn mouse, timer, menu and file-opening
 * events into commands or scroll changes on shared state. Opening builds a sorted file list with
 * an index into it, loads the picture, then settles the menu, icon and frame. Commands from input
 * go through OnCommand, which lets ExecuteCommand change the state and afterwards rebuilds the
 * display image if needed and asks for a repaint. ExecuteCommand also calls itself for nested
 * commands, without that follow-up. Where lastFileIndex is -1 there is no file, and once closed_
 * is set, commands and most handlers do nothing.
 */
#include "viewer/shell/viewer_window.h"

#include "viewer/imaging/view/paint.h"

#include <algorithm>
#include <ctime>

#include "platform/platform.h"
#include "viewer/shell/command_ids.h"
#include "viewer/shell/status_texts.h"
#include "viewer/shell/window_modes.h"

namespace lumo {

namespace {

// Zoom limits of the commands and the wheel.
constexpr int kMaxZoom = 5000;
// The wheel stops at this floor, while the ZoomDown command goes on as long as the result stays
// above zero.
constexpr int kMinWheelZoom = 10;
// Smallest window the user may drag to outside picture-only mode.
constexpr Point kMinTrackSize{320, 240};

} // namespace

std::u16string ForwardedPath(const std::string& forwardBuffer)
{
    // An empty text has to leave before the substr below, because a start of 1 lies past its end
    // and would throw.
    if (forwardBuffer.empty()) {
        return {};
    }
    // The hand-over text is the path in double quotes; whatever the first and last characters
    // are, they go. A one-character text leaves nothing.
    if (forwardBuffer.size() < 2) {
        return {};
    }
    // For a text of 10 characters this takes the 8 from index 1 on, dropping one at each end.
    return AnsiToWide(std::string_view(forwardBuffer).substr(1, forwardBuffer.size() - 2));
}

// Judges by the extension alone; the file is not opened, so a picture renamed to .ttf counts as a
// font.
bool IsFontPath(const std::u16string& path)
{
    const std::u16string_view ext = PathExtension(path);
    for (const char16_t* font : {u".ttf", u".ttc", u".otf", u".woff", u".woff2"}) {
        if (EqualsFoldAZ(ext, font)) {
            return true;
        }
    }
    return false;
}

// Returns an empty path when there is no file to point at, and callers use that as their test. The
// index is checked against the real list size as well as lastFileIndex, since the list and the two
// indexes are separate members that are set one after another.
std::u16string ViewerWindow::CurrentPath() const
{
    if (lastFileIndex < 0 || fileIndex < 0 || static_cast<size_t>(fileIndex) >= fileList.size()) {
        return {};
    }
    return fileList[static_cast<size_t>(fileIndex)];
}

// Needs both a list entry and a held picture, so a listed file without a picture does not count as
// shown.
bool ViewerWindow::PictureShown() const
{
    return lastFileIndex >= 0 && p_.picture.HasPicture();
}

std::u16string ViewerWindow::Title() const
{
    if (fileList.empty()) {
        return u"Lumo64";
    }
    const std::u16string path = CurrentPath();
    const std::u16string member = p_.picture.MemberName();
    ListPosition list;
    list.listEmpty = false;
    list.currentPath = path;
    list.fileIndex = fileIndex;
    list.lastFileIndex = lastFileIndex;
    list.subIndex = p_.picture.SubIndex();
    list.lastSubIndex = p_.picture.LastSubIndex();
    list.memberName = member;
    return BuildViewTitle(list, settings);
}

// Picture-only mode lifts the limit because FitWindowToPicture may shrink the window to a picture
// far below 320 by 240, down to 1 by 1.
Point ViewerWindow::MinimumTrackSize() const
{
    return settings.CgOnlyMode ? Point{0, 0} : kMinTrackSize;
}

void ViewerWindow::ClampScroll(ScrollBar& bar) const
{
    // The highest position is the one whose page ends exactly at the maximum: with maximum 999 and
    // page 200 it is 800, showing 800 to 999. If the page is larger than the whole range this is
    // negative, and then only the lower bound of 0 is applied.
    const int upper = bar.maximum - bar.page + 1;
    if (upper >= 0 && bar.position > upper) {
        bar.position = upper;
    }
    if (bar.position < 0) {
        bar.position = 0;
    }
}

// The menu is computed from the current settings, record and indexes, so call this after changing
// them, not before.
void ViewerWindow::RefreshMenuState()
{
    UpdateMenuState(p_.window, settings,
                    {PictureShown(), &record, lastFileIndex, p_.picture.AnimationRunning()});
}

void ViewerWindow::RefreshToolTip()
{
    if (!toolTip_) {
        return;
    }
    // Switched off first, so the early return for a missing file leaves no tip with the previous
    // file's facts.
    p_.window.ActivateToolTip(false);
    const std::u16string path = CurrentPath();
    if (path.empty() || !p_.folder.FileExists(path)) {
        return;
    }
    FileFacts facts;
    ReadFileFacts(path, facts);
    facts.typeName = p_.window.TypeName(path);
    // The setting is in seconds and the window wants milliseconds: 0.5 becomes 500.
    const int delay = static_cast<int>(settings.ShowToolTip * 1000.0);
    // The display time keeps just its low 16 bits: 5.0 seconds gives 5000, while 70.0 gives 70000
    // - 65536 = 4464. A setting of zero is passed on as zero.
    const int duration =
        settings.HideToolTip != 0.0
            ? static_cast<int>(static_cast<uint16_t>(static_cast<int>(settings.HideToolTip * 1000.0)))
            : 0;
    p_.window.SetToolTip(BuildInfoText(path, PictureShown(), record, facts, settings), delay, duration);
    p_.window.ActivateToolTip(true);
}

// Undoes what starting a slide show did to the window: check mark, icons, both timers and the
// screen saver block. It leaves settings.SlideShowActive alone; SlideShowOff clears that.
// OnCommand calls this after each ordinary command while the flag is off, so it must tolerate
// being run with no show going.
void ViewerWindow::StopSlideShowVisuals()
{
    p_.window.CheckMenuItem(cmd::SlideShow, false);
    p_.window.SetIcons(IconSet::Normal);
    p_.window.StopTimer(kSlideShowTimer);
    p_.window.StopTimer(kKeepAwakeTimer);
    p_.window.InhibitScreenSaver(false);
}

// Clears just the flag. Inside ExecuteCommand that is enough, because OnCommand sees the flag off
// afterwards and calls StopSlideShowVisuals; callers outside that path have to call both.
void ViewerWindow::SlideShowOff()
{
    settings.SlideShowActive = false;
}

// Sizes the client area to the zoomed picture. With fitZoom the zoom is first chosen anew from the
// work area, as for a new picture; without it the zoom just set by the user is kept and the window
// follows.
void ViewerWindow::FitWindowToPicture(bool fitZoom)
{
    if (fitZoom) {
        settings.ZoomPercent =
            FitToScreenZoom(record.width, record.height, settings.ZoomStep, p_.window.WorkArea());
    }
    // Adding 0.5 rounds to the nearest pixel: 333 wide at 50 percent is 166.5 and becomes 167. The
    // lower bound of 1 keeps a tiny picture at a low zoom from giving a window of size zero.
    const int width = std::max(1, static_cast<int>(record.width * settings.ZoomPercent / 100.0 + 0.5));
    const int height = std::max(1, static_cast<int>(record.height * settings.ZoomPercent / 100.0 + 0.5));
    p_.window.ResizeClient(width, height);
    settings.WindowWidth = width;
    settings.WindowHeight = height;
}

// Entering picture-only mode strips menu bar and caption and fits the window to the picture.
// Leaving it puts both back only in window mode; otherwise frame_ is applied with them as they
// stand.
void ViewerWindow::ApplyPictureOnlyFrame()
{
    if (settings.CgOnlyMode) {
        frame_.menuBar = false;
        frame_.caption = false;
        p_.window.SetFrame(frame_);
        if (PictureShown()) {
            FitWindowToPicture(true);
        }
    } else {
        if (settings.WindowMode) {
            frame_.menuBar = true;
            frame_.caption = true;
        }
        p_.window.SetFrame(frame_);
    }
}

// The frame is settled before the repaint, so the picture is drawn into the window at its final
// shape.
void ViewerWindow::ApplyOpenStyle()
{
    ApplyPictureOnlyFrame();
    p_.window.Invalidate();
    p_.window.RepaintNow();
}

void ViewerWindow::StartUp(const std::u16string& path)
{
    keySendActive = true;
    OpenFile(OpenTrigger::StartUp, path);
}

// Common path for all four ways of opening. The order matters: mouse state is reset, settings are
// loaded at start-up before anything reads them, then the list is built, the picture loaded, and
// finally icon, tool tip and frame are set from the outcome.
void ViewerWindow::OpenFile(OpenTrigger trigger, const std::u16string& path)
{
    const bool startUp = trigger == OpenTrigger::StartUp;
    p_.picture.ResetSubItems();
    // Half-finished mouse gestures belong to the previous picture. A panning_ left set would make
    // OnCommand ignore commands, and a left-over suppressLeftUp_ would swallow the next click.
    panning_ = false;
    suppressLeftUp_ = false;
    leftArmed_ = 1;
    rightChord_ = 1;
    activation = 1;
    resetScroll = true;
    if (!startUp) {
        moveCopyFolder.clear();
    }
    bool filerFound = false;
    // A file picked in the dialog did not come from a file manager, so the remembered one is
    // dropped. In the other cases the capture result decides further down whether a drop or a
    // forwarded path may send keys.
    if (trigger == OpenTrigger::OpenDialog) {
        if (p_.filer != nullptr) {
            p_.filer->ClearFiler();
        }
    } else if (p_.filer != nullptr) {
        filerFound = p_.filer->CaptureFiler();
    }
    // Stopped before the picture is replaced; AutoAnime at the end also relies on it, since
    // GifAnime toggles.
    p_.picture.StopAnimation();
    keySendActive = startUp || trigger == OpenTrigger::Drop;

    // Must precede the folder code, as listing and sorting depend on the settings loaded here.
    if (startUp) {
        p_.session.LoadPlugins();
        settings = p_.session.LoadSettings();
        p_.session.LoadBackgroundTile();
        p_.session.LoadMenus(settings);
    }

    // A folder opens at its first file in the list's order, with the list of that folder.
    const bool folderGiven = !path.empty() && p_.folder.IsFolder(path);
    currentFolder = folderGiven ? path : std::u16string(PathFolder(path));
    if (!currentFolder.empty()) {
        p_.folder.SetCurrentDirectory(currentFolder);
    }
    bool exists = !path.empty() && (folderGiven || p_.folder.FileExists(path));
    if (exists) {
        fileList = p_.folder.ListFolder(currentFolder, settings);
        p_.folder.SortFileList(fileList, settings);
        // A negative search result becomes 0, so a file that exists but is not in the list opens
        // the list at its first entry.
        fileIndex = folderGiven ? 0 : std::max(0, p_.folder.FindFileIndex(fileList, path));
        // The last valid index, not a count: five files give 4, and an empty list gives -1, the
        // value tested throughout as "no file".
        lastFileIndex = static_cast<int>(fileList.size()) - 1;
        if (lastFileIndex < 0) {
            fileIndex = 0;
        }
        // A folder with no file in it has nothing to show; it is reported as a file would be.
        exists = !(folderGiven && fileList.empty());
    }
    // For a folder this is its first file in list order, so the font test and the icon refer to
    // the file displayed rather than the folder.
    const std::u16string shown = folderGiven && exists ? CurrentPath() : path;
    settings.FontFile = IsFontPath(shown);
    if (!exists) {
        fileList.clear();
        fileIndex = 0;
        lastFileIndex = -1;
        // The picture of the file shown before must not stay on screen under the title "Lumo64".
        p_.picture.ReleasePicture();
        // An empty path means the viewer was opened without a file, so it stays empty without a
        // message.
        if (!path.empty()) {
            p_.window.ShowMessage((settings.English ? std::u16string(u"FILE NOT FOUND")
                                                    : std::u16string(u"ファイルが見つかりません。")) +
                                      u"\n" + path,
                                  MessageIcon::None);
        }
    }

    if (startUp) {
        p_.session.CreateTempFolder();
        p_.window.EnableMenuItem(cmd::Info, false);
        frame_ = ApplyWindowMode(p_.window, settings);
        vscroll = {};
        hscroll = {};
    }

    if (exists) {
        p_.picture.ReleasePicture();
        // A failed load ends the opening here. The list and index stay as they are, so Next and
        // Prev can still move on from this position.
        if (lastFileIndex < 0 || !p_.picture.LoadPicture(CurrentPath(), settings, 1, record)) {
            keySendActive = startUp || trigger == OpenTrigger::Drop;
            return;
        }
        p_.picture.RebuildDisplay(settings);
        if (settings.Anime) {
            p_.picture.PrepareAnimation(settings);
        }
    }
    RefreshMenuState();

    // The file's own icon takes the place of the normal or crossed one. Without it, the crossed
    // icon shows that key sending is off.
    if (settings.AssociatedIcon && exists) {
        p_.window.SetFileIcon(shown);
    } else {
        switch (trigger) {
        case OpenTrigger::StartUp:
            // At start-up keys are sent only if a file is open and at least one part of the next
            // or previous key setting is non-zero.
            keySendActive = exists && (settings.FilerNext.modifier != 0 || settings.FilerNext.key != 0 ||
                                       settings.FilerPrev.modifier != 0 || settings.FilerPrev.key != 0);
            break;
        case OpenTrigger::Drop:
        case OpenTrigger::Forwarded:
            keySendActive = filerFound;
            break;
        case OpenTrigger::OpenDialog:
            keySendActive = false;
            break;
        }
        p_.window.SetIcons(keySendActive ? IconSet::Normal : IconSet::Crossed);
    }
    // Decided once at start-up; later openings reuse the flag.
    if (startUp && settings.ShowToolTip != 0.0) {
        toolTip_ = true;
    }
    if (toolTip_) {
        RefreshToolTip();
    }
    p_.window.SetCursor(CursorShape::Arrow);
    lastChangeTick = p_.window.TickCount();
    ApplyOpenStyle();
    // Started last, once the first picture has been painted. ExecuteCommand is called directly,
    // which leaves out the follow-up work of OnCommand.
    if (p_.picture.AnimationReady() && settings.AutoAnime) {
        ExecuteCommand(cmd::GifAnime, 0);
        RefreshMenuState();
    }
}

void ViewerWindow::OnDrop(const std::vector<std::u16string>& paths)
{
    // Must be checked before front(), which is undefined on an empty vector. Of several dropped
    // files the first one is opened; its folder supplies the list.
    if (paths.empty()) {
        return;
    }
    OpenFile(OpenTrigger::Drop, paths.front());
    // The file manager the file came from kept the focus through the drag; the viewer takes it.
    p_.window.FocusWindow();
}

void ViewerWindow::OnOpenDialog()
{
    // A cancelled dialog gives no value, and the current picture then stays.
    const std::optional<std::u16string> path = p_.window.AskOpenFile();
    if (path) {
        OpenFile(OpenTrigger::OpenDialog, *path);
    }
}

void ViewerWindow::OnForwarded(const std::string& forwardBuffer)
{
    OpenFile(OpenTrigger::Forwarded, ForwardedPath(forwardBuffer));
    p_.window.FocusWindow();
}

void ViewerWindow::OnClose(bool altF4Held)
{
    // Guards the teardown against running twice, for example if destroying the window leads to
    // another close. Handlers test the same flag to ignore messages that arrive late.
    if (closed_) {
        return;
    }
    closed_ = true;
    // Closing with altF4Held set leaves the stored settings and window position as they were.
    // Otherwise the rectangle is read first so that it is part of what is saved.
    if (!altF4Held) {
        RememberWindowRect(p_.window, settings);
        p_.session.SaveSettings(settings);
    }
    // The animation stops before its picture goes, and the picture is released before the plugins
    // are unloaded. Both happen before the window is destroyed.
    p_.picture.StopAnimation();
    p_.picture.ReleasePicture();
    fileList.clear();
    lastFileIndex = -1;
    p_.session.UnloadPlugins();
    p_.window.StopTimer(kSlideShowTimer);
    p_.window.StopTimer(kKeepAwakeTimer);
    p_.window.InhibitScreenSaver(false);
    if (!settings.Debug) {
        p_.session.RemoveTempFolder();
    }
    p_.window.DestroyWindow();
    if (p_.filer != nullptr) {
        p_.filer->FocusFiler();
    }
}

// ---- commands ------------------------------------------------------------------------------

void ViewerWindow::OnCommand(int command, int param)
{
    // While a drag is panning the picture, commands are dropped, so a key or the slide show timer
    // cannot change the picture under the mouse. OnLeftUp clears panning_.
    if (panning_ || closed_) {
        return;
    }
    if (command == cmd::SlideShow) {
        // A show needs at least two files: with one file lastFileIndex is 0 and the command
        // changes nothing.
        if (lastFileIndex >= 1) {
            settings.SlideShowActive = !settings.SlideShowActive;
            if (settings.SlideShowActive) {
                p_.window.StartTimer(kSlideShowTimer, settings.SlideShowInterval * 1000);
                p_.window.StartTimer(kKeepAwakeTimer, kKeepAwakeIntervalMs);
                p_.window.CheckMenuItem(cmd::SlideShow, true);
                p_.window.SetIcons(IconSet::SlideShow);
                p_.window.InhibitScreenSaver(true);
            } else {
                StopSlideShowVisuals();
            }
        }
        activation = 1;
        return;
    }
    // Handled apart from the other commands because OpenFile does its own display rebuild and
    // repaint. The show is stopped before the dialog appears, even if the user then cancels.
    if (command == cmd::Open) {
        SlideShowOff();
        StopSlideShowVisuals();
        OnOpenDialog();
        activation = 1;
        return;
    }
    // Cleared first, so that afterwards it is true only if this command asked for it.
    resetScroll = false;
    const CommandResult result = ExecuteCommand(command, param);
    // Exit closes the window inside ExecuteCommand; picture and window must not be used after
    // that.
    if (closed_) {
        return;
    }
    if (!settings.SlideShowActive) {
        StopSlideShowVisuals();
    }
    // Done once here rather than in each case, so a command that runs others still rebuilds a
    // single time.
    if (result.pictureChanged) {
        p_.picture.RebuildDisplay(settings);
    }
    // Refreshing switches the tip off and on again, so stepping forward through sub-items leaves
    // it alone.
    if (toolTip_ && command != cmd::ArcNext) {
        RefreshToolTip();
    }
    p_.window.Invalidate();
    activation = 1;
}

// Loads the file at fileIndex; callers first reset the sub-items and release the old picture. The
// direction is 1 when moving forward or reloading and -1 when moving back. On failure menu and
// icon keep their state. The display image is not rebuilt here: callers set pictureChanged and
// OnCommand does it.
void ViewerWindow::LoadCurrent(int direction)
{
    if (p_.picture.LoadPicture(CurrentPath(), settings, direction, record)) {
        if (settings.Anime) {
            p_.picture.PrepareAnimation(settings);
        }
        RefreshMenuState();
        if (settings.AssociatedIcon) {
            p_.window.SetFileIcon(CurrentPath());
        }
    }
}

void ViewerWindow::ApplySubItemStep(const SubItemStep& step)
{
    if (step.resetScroll) {
        resetScroll = true;
    }
    if (step.refreshMenu) {
        RefreshMenuState();
    }
}

// Closing steps shared by Navigate and Reload. The check for a running animation is needed because
// GifAnime toggles and would stop it.
void ViewerWindow::CommonTail()
{
    if (p_.picture.AnimationReady() && settings.AutoAnime && !p_.picture.AnimationRunning()) {
        ExecuteCommand(cmd::GifAnime, 0);
        RefreshMenuState();
    }
    if (settings.CgOnlyMode && PictureShown()) {
        FitWindowToPicture(true);
    }
}

// Moves one file without wrapping round. With five files Next works from index 0 to 3 and does
// nothing at 4; Prev does nothing at 0. Returning early leaves result untouched, so no rebuild
// follows.
void ViewerWindow::Navigate(int command, CommandResult& result)
{
    const bool next = command == cmd::Next;
    if (lastFileIndex < 1 || (next && fileIndex == lastFileIndex) || (!next && fileIndex == 0)) {
        return;
    }
    p_.picture.StopAnimation();
    fileIndex += next ? 1 : -1;
    p_.picture.ResetSubItems();
    p_.picture.ReleasePicture();
    LoadCurrent(next ? 1 : -1);
    // Passes the same direction to the file manager, provided key sending is still on.
    if (keySendActive && p_.filer != nullptr) {
        p_.filer->SendFilerKey(next, settings);
    }
    result.pictureChanged = true;
    resetScroll = true;
    lastChangeTick = p_.window.TickCount();
    // OnSize reads this flag to decide whether to load the file again, so it has to follow the
    // current file.
    settings.FontFile = IsFontPath(CurrentPath());
    CommonTail();
}

void ViewerWindow::ScaleScrollForZoom(int oldZoom, int newZoom)
{
    // Without a positive old zoom there is no ratio to scale by, and zero would mean a division by
    // zero.
    if (oldZoom <= 0) {
        return;
    }
    const double factor = static_cast<double>(newZoom) / oldZoom;
    if (!settings.FitWidth) {
        for (ScrollBar* bar : {&vscroll, &hscroll}) {
            bar->maximum = settings.FitOut ? 0 : static_cast<int>(bar->maximum * factor + 0.5);
            // Keeps the middle of the view fixed. Position 100 with page 200 has its middle at
            // 200; at factor 2 that moves to 400, and taking off half a page gives 300. Without
            // BaseCentral the top or left edge is scaled instead, giving 200.
            if (settings.BaseCentral) {
                const int half = bar->page / 2;
                bar->position = static_cast<int>((bar->position + half) * factor) - half;
            } else {
                bar->position = static_cast<int>(bar->position * factor + 0.5);
            }
        }
    }
    ClampScroll(vscroll);
    ClampScroll(hscroll);
}

// Callers pass the current zoom when a step would pass a limit; the factor is then 1 and the
// scroll maximum is left unscaled unless FitOut sets it to 0. The old zoom has to be read before
// it is overwritten.
void ViewerWindow::Zoom(int newZoom)
{
    const int oldZoom = settings.ZoomPercent;
    settings.ZoomPercent = newZoom;
    ScaleScrollForZoom(oldZoom, newZoom);
    p_.window.Invalidate();
    RefreshMenuState();
    if (settings.CgOnlyMode && PictureShown()) {
        FitWindowToPicture(false);
    }
}

void ViewerWindow::Sort(int command)
{
    // Taken before sorting, because afterwards fileIndex may point at another file. The search
    // below moves the index to wherever this path has gone.
    const std::u16string current = CurrentPath();
    if (command == cmd::SortRev) {
        settings.SortDescending = !settings.SortDescending;
    } else {
        // The sort command ids lie ten apart, so SortName gives method 1, SortName + 10 gives 2,
        // and so on. New sort commands must keep that spacing.
        settings.SortMethod = (command - cmd::SortName) / 10 + 1;
    }
    p_.folder.SortFileList(fileList, settings);
    if (!current.empty()) {
        fileIndex = std::max(0, p_.folder.FindFileIndex(fileList, current));
    }
    RefreshMenuState();
    SlideShowOff();
}

void ViewerWindow::ToggleCgOnly()
{
    settings.CgOnlyMode = !settings.CgOnlyMode;
    ApplyPictureOnlyFrame();
    RefreshMenuState();
}

// Runs after a delete or move, whether or not a file actually left the list. If one did, the index
// now points at its successor; if none did, the same file is loaded again.
void ViewerWindow::AfterRemoval(CommandResult& result)
{
    p_.picture.ReleasePicture();
    if (lastFileIndex == -1) {
        // With no file left the record becomes a 1 by 1 blank, so sizes calculated from it do not
        // start from zero.
        record = PictureRecord{};
        record.width = 1;
        record.height = 1;
    } else {
        // After deleting the last of five files the index is 4 but lastFileIndex is 3, so it
        // becomes 3. The branch above matters here, as clamp needs an upper bound that is not
        // below 0.
        fileIndex = std::clamp(fileIndex, 0, lastFileIndex);
        p_.picture.ResetSubItems();
        p_.picture.LoadPicture(CurrentPath(), settings, 1, record);
    }
    resetScroll = true;
    result.pictureChanged = true;
}

// Carries out one command and reports whether the display image must be rebuilt. It neither
// rebuilds nor requests the general repaint, which is left to OnCommand; a direct caller has to
// see to that itself.
ViewerWindow::CommandResult ViewerWindow::ExecuteCommand(int command, int param)
{
    CommandResult result;
    auto prepareFolder = [&] {
        // The last target folder is kept only with MemorizeFolder on; otherwise each copy, move or
        // save starts from the current file's folder.
        if (moveCopyFolder.empty() || !settings.MemorizeFolder) {
            moveCopyFolder = std::u16string(PathFolder(CurrentPath()));
        }
    };
    switch (command) {
    case cmd::Next:
    case cmd::Prev:
        Navigate(command, result);
        break;
    case cmd::ArcNext:
        if (lastFileIndex == -1) {
            break;
        }
        if (settings.SuperLumo) {
            // Zooms up or down with equal chance, then turns left in 1 of 16 cases. The right turn
            // uses a second draw, made only if the first failed, so its chance is 15 in 256. The
            // nested results can be ignored because pictureChanged is set below anyway.
            ExecuteCommand(random_() % 2 == 0 ? cmd::ZoomUp : cmd::ZoomDown, 0);
            if (random_() % 16 == 0) {
                ExecuteCommand(cmd::RotateL, 0);
            } else if (random_() % 16 == 1) {
                ExecuteCommand(cmd::RotateR, 0);
            }
        }
        ApplySubItemStep(p_.picture.StepSubItem(1, param == 1, settings, record));
        result.pictureChanged = true;
        break;
    case cmd::ArcPrev:
        // Stepping back is refused while an animation runs; stepping forward is not.
        if (lastFileIndex < 0 || p_.picture.AnimationRunning()) {
            break;
        }
        ApplySubItemStep(p_.picture.StepSubItem(-1, false, settings, record));
        result.pictureChanged = true;
        break;
    case cmd::GifAnime:
        // This command toggles, so automatic starts must first make sure that nothing is running.
        if (lastFileIndex == -1 || !settings.Anime || !p_.picture.AnimationReady()) {
            break;
        }
        if (p_.picture.AnimationRunning()) {
            p_.picture.StopAnimation();
        } else {
            p_.picture.StartAnimation();
        }
        RefreshMenuState();
        break;
    case cmd::Exit:
        p_.picture.StopAnimation();
        OnClose(false);
        break;
    case cmd::Reload:
        // Follows the steps of Navigate with the index unchanged, and sends no key.
        if (lastFileIndex == -1) {
            break;
        }
        p_.picture.StopAnimation();
        p_.picture.ResetSubItems();
        p_.picture.ReleasePicture();
        LoadCurrent(1);
        result.pictureChanged = true;
        resetScroll = true;
        lastChangeTick = p_.window.TickCount();
        CommonTail();
        break;
    case cmd::Window:
        // The rectangle has to be stored before the mode changes, as ApplyWindowMode may alter the
        // window.
        RememberWindowRect(p_.window, settings);
        settings.WindowMode = !settings.WindowMode;
        frame_ = ApplyWindowMode(p_.window, settings);
        resetScroll = true;
        RefreshMenuState();
        break;
    case cmd::FitOut:
        settings.FitOut = !settings.FitOut;
        resetScroll = true;
        RefreshMenuState();
        break;
    case cmd::FitIn:
        settings.FitIn = !settings.FitIn;
        resetScroll = true;
        RefreshMenuState();
        break;
    case cmd::FitWidth:
        settings.FitWidth = !settings.FitWidth;
        resetScroll = true;
        RefreshMenuState();
        break;
    case cmd::ZoomDown: {
        const int zoom = settings.ZoomPercent - settings.ZoomStep;
        // A step that would reach zero or less is not taken: zoom 10 with step 10 stays at 10.
        Zoom(zoom > 0 ? zoom : settings.ZoomPercent);
        break;
    }
    case cmd::ZoomUp: {
        const int zoom = settings.ZoomPercent + settings.ZoomStep;
        // A step past the limit is dropped, not shortened: 4995 with step 10 stays at 4995.
        Zoom(zoom <= kMaxZoom ? zoom : settings.ZoomPercent);
        break;
    }
    case cmd::ZoomReset:
        // Does not go through Zoom, since the scroll position is reset rather than scaled.
        settings.ZoomPercent = 100;
        resetScroll = true;
        RefreshMenuState();
        if (settings.CgOnlyMode && PictureShown()) {
            FitWindowToPicture(false);
        }
        break;
    case cmd::RotateL:
    case cmd::RotateR:
        if (command == cmd::RotateL) {
            // Angles move in quarter turns and wrap: left from 0 gives 270, right from 270 gives
            // 0.
            settings.Rotation = settings.Rotation == 0 ? 270 : settings.Rotation - 90;
        } else {
            settings.Rotation = settings.Rotation == 270 ? 0 : settings.Rotation + 90;
        }
        // A turn by hand ends the Exif setting, so the angle is now the user's own.
        settings.Exif = false;
        resetScroll = true;
        RefreshMenuState();
        result.pictureChanged = true;
        break;
    case cmd::CopyImage:
        if (PictureShown() && p_.picture.DisplayBitmap() != nullptr) {
            p_.window.CopyImageToClipboard(*p_.picture.DisplayBitmap());
        }
        break;
    case cmd::Print:
        if (PictureShown()) {
            SlideShowOff();
            if (p_.fileOps != nullptr) {
                p_.fileOps->Print(*this);
            }
        }
        break;
    case cmd::TopMost:
        settings.AlwaysOnTop = !settings.AlwaysOnTop;
        frame_ = ApplyWindowMode(p_.window, settings);
        RefreshMenuState();
        break;
    case cmd::Delete:
    case cmd::Move:
        if (lastFileIndex != -1) {
            // The show ends before the file operation starts; AfterRemoval then brings the index
            // and picture in line with the list.
            SlideShowOff();
            if (command == cmd::Move) {
                prepareFolder();
            }
            if (p_.fileOps != nullptr) {
                if (command == cmd::Delete) {
                    p_.fileOps->DeleteCurrentFile(*this);
                } else {
                    p_.fileOps->MoveCurrentFile(*this);
                }
            }
            AfterRemoval(result);
        }
        break;
    case cmd::Copy:
        if (lastFileIndex != -1) {
            SlideShowOff();
            prepareFolder();
            if (p_.fileOps != nullptr) {
                p_.fileOps->CopyCurrentFile(*this);
            }
        }
        break;
    case cmd::SaveImage:
        if (PictureShown()) {
            SlideShowOff();
            prepareFolder();
            if (p_.fileOps != nullptr) {
                p_.fileOps->SaveImage(*this);
            }
            RefreshMenuState();
        }
        break;
    case cmd::Linear:
        settings.Linear = !settings.Linear;
        RefreshMenuState();
        break;
    case cmd::Exif:
        settings.Exif = !settings.Exif;
        if (settings.Exif) {
            p_.picture.ApplyExif(CurrentPath(), settings);
        } else {
            // Switching the setting off returns to the unrotated picture instead of keeping the
            // angle in use.
            settings.Rotation = 0;
        }
        RefreshMenuState();
        resetScroll = true;
        result.pictureChanged = true;
        break;
    case cmd::ScrollDown:
    case cmd::ScrollUp:
    case cmd::PageDown:
    case cmd::PageUp:
    case cmd::ScrollBottom:
    case cmd::ScrollTop:
    case cmd::ScrollRight:
    case cmd::ScrollLeft:
    case cmd::PageRight:
    case cmd::PageLeft:
    case cmd::ScrollRightmost:
    case cmd::ScrollLeftmost: {
        // Relies on the command ids: the vertical ones come first, up to ScrollTop, and each group
        // is spaced by ten in the order line, line back, page, page back, end, start. ScrollDown +
        // 20 therefore gives case 2, one page down.
        const bool vertical = command <= cmd::ScrollTop;
        ScrollBar& bar = vertical ? vscroll : hscroll;
        switch ((command - (vertical ? cmd::ScrollDown : cmd::ScrollRight)) / 10) {
        case 0:
            bar.position += settings.ScrollDot;
            break;
        case 1:
            bar.position -= settings.ScrollDot;
            break;
        case 2:
            bar.position += bar.page;
            break;
        case 3:
            bar.position -= bar.page;
            break;
        case 4:
            // This can be negative when the page exceeds the range; ClampScroll then brings it
            // back to 0.
            bar.position = bar.maximum - bar.page + 1;
            break;
        default:
            bar.position = 0;
            break;
        }
        ClampScroll(bar);
        break;
    }
    case cmd::SortName:
    case cmd::SortExt:
    case cmd::SortType:
    case cmd::SortSize:
    case cmd::SortCreate:
    case cmd::SortWrite:
    case cmd::SortRev:
        Sort(command);
        break;
    case cmd::MaxZoom:
        settings.MaxTimes = !settings.MaxTimes;
        RefreshMenuState();
        resetScroll = true;
        break;
    case cmd::CgOnly:
        ToggleCgOnly();
        break;
    case cmd::Bg: {
        settings.BgBmp = !settings.BgBmp;
        RefreshMenuState();
        // The picture is loaded again for the new background setting. The nested result is merged
        // so that OnCommand still rebuilds the display.
        const CommandResult reload = ExecuteCommand(cmd::Reload, 0);
        result.pictureChanged = result.pictureChanged || reload.pictureChanged;
        break;
    }
    default:
        break;
    }
    return result;
}

// ---- window messages ------------------------------------------------------------------------

void ViewerWindow::OnTimer(int id)
{
    // The keep-awake timer just sends its pulse; any other id advances the slide show through the
    // ordinary Next command. On reaching the last file the show ends, as Navigate does not wrap.
    if (closed_) {
        return;
    }
    if (id == kKeepAwakeTimer) {
        p_.window.KeepAwakePulse();
        return;
    }
    OnCommand(cmd::Next);
    if (fileIndex == lastFileIndex && settings.SlideShowActive) {
        SlideShowOff();
        StopSlideShowVisuals();
    }
}

void ViewerWindow::OnPaint(const std::function<void()>& draw)
{
    // During a show the timer is halted while a new picture is drawn and started again afterwards,
    // so a slow drawing does not shorten the time the picture is visible. Repaints of the same
    // index leave the timer running.
    const bool newPicture = settings.SlideShowActive && fileIndex != paintedIndex_;
    if (newPicture) {
        p_.window.StopTimer(kSlideShowTimer);
    }
    if (draw) {
        draw();
    }
    // Cleared after drawing, so draw can still see the request and later paints keep the user's
    // scroll position.
    resetScroll = false;
    if (newPicture) {
        p_.window.StartTimer(kSlideShowTimer, settings.SlideShowInterval * 1000);
        paintedIndex_ = fileIndex;
    }
}

void ViewerWindow::OnSize(int clientWidth, int clientHeight, bool minimized)
{
    if (minimized || closed_) {
        return;
    }
    // A repeated message with the same size would otherwise load a font again for nothing.
    if (clientWidth == lastClientWidth_ && clientHeight == lastClientHeight_) {
        return;
    }
    lastClientWidth_ = clientWidth;
    lastClientHeight_ = clientHeight;
    // A font specimen follows the window's size, so it is drawn again.
    if (settings.FontFile && !fileList.empty() && lastFileIndex >= 0 &&
        (!p_.picture.AnimationReady() || !settings.Anime)) {
        // Done directly with all three steps, because a resize does not pass through OnCommand and
        // its rebuild.
        p_.picture.ReleasePicture();
        p_.picture.LoadPicture(CurrentPath(), settings, 1, record);
        p_.picture.RebuildDisplay(settings);
        RefreshMenuState();
    }
    RememberWindowRect(p_.window, settings);
    resetScroll = false;
    p_.window.Invalidate();
}

void ViewerWindow::OnMove()
{
    if (closed_) {
        return;
    }
    RememberWindowRect(p_.window, settings);
}

// Keeps the click that brings the window forward from turning the page. Losing focus sets
// activation to 0 and a click leaves it there; OnLeftUp then merely sets it to 1, and the next
// click navigates.
void ViewerWindow::OnActivate(bool active, bool byClick)
{
    if (!active) {
        activation = 0;
        return;
    }
    if (!byClick) {
        activation = 1;
    }
    ActivationCheck();
}

// Compares the folder with the list when the window becomes active, since sent keys assume both
// still match. Depending on RereadFileList, a difference either rebuilds the list around the same
// file or ends key sending.
void ViewerWindow::ActivationCheck()
{
    if (!keySendActive || lastFileIndex == -1) {
        return;
    }
    if (settings.SuperLumo) {
        random_.seed(static_cast<unsigned>(std::time(nullptr)));
    }
    if (p_.folder.FolderUnchanged(currentFolder, fileList, settings)) {
        return;
    }
    if (settings.RereadFileList) {
        const std::u16string current = CurrentPath();
        fileList = p_.folder.ListFolder(currentFolder, settings);
        p_.folder.SortFileList(fileList, settings);
        lastFileIndex = static_cast<int>(fileList.size()) - 1;
        // The empty list is handled apart because clamp must not get an upper bound below 0. If
        // the former file is gone, a negative result becomes the first entry.
        fileIndex =
            lastFileIndex < 0 ? 0 : std::clamp(p_.folder.FindFileIndex(fileList, current), 0, lastFileIndex);
        p_.window.Invalidate();
        p_.window.RepaintNow();
        return;
    }
    // Cleared before the message, so an activation caused by closing the message box returns at
    // the first test.
    keySendActive = false;
    p_.window.ShowMessage(settings.English ? u"File structure was changed, so stop key sending."
                                           : u"ファイル構成に変更があっため、キー送信を中止します。",
                          MessageIcon::Warning);
    if (!settings.AssociatedIcon) {
        p_.window.SetIcons(IconSet::Crossed);
    }
}

void ViewerWindow::OnMenuOpened()
{
    // Submenus open inside menus, so only the outermost one stops the timer. Opening a menu and a
    // submenu counts 0, 1, 2, and the timer starts again when the count falls from 1 to 0.
    if (settings.SlideShowActive && menuNesting_ == 0) {
        p_.window.StopTimer(kSlideShowTimer);
    }
    ++menuNesting_;
}

void ViewerWindow::OnMenuClosed()
{
    // A close without a matching open is ignored, which keeps the count from going negative.
    if (menuNesting_ == 0) {
        return;
    }
    if (settings.SlideShowActive && menuNesting_ == 1) {
        p_.window.StartTimer(kSlideShowTimer, settings.SlideShowInterval * 1000);
    }
    --menuNesting_;
}

void ViewerWindow::OnScroll(bool vertical, ScrollCode code, int thumbPosition)
{
    ScrollBar& bar = vertical ? vscroll : hscroll;
    switch (code) {
    case ScrollCode::LineUp:
        bar.position -= settings.ScrollDot;
        break;
    case ScrollCode::LineDown:
        bar.position += settings.ScrollDot;
        break;
    case ScrollCode::PageUp:
        bar.position -= bar.page;
        break;
    case ScrollCode::PageDown:
        bar.position += bar.page;
        break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack:
        bar.position = thumbPosition;
        break;
    case ScrollCode::Other:
        break;
    }
    ClampScroll(bar);
    p_.window.Invalidate();
}

// With the left button held, a drag moves the window in picture-only mode and pans the picture
// otherwise. Without a picture only the window can be dragged.
void ViewerWindow::OnMouseMove(const MouseEvent& e)
{
    if (!e.state.left || !(PictureShown() || settings.CgOnlyMode)) {
        if (!e.state.left || !settings.CgOnlyMode) {
            p_.window.SetCursor(CursorShape::Arrow);
        }
        return;
    }
    // After a wheel zoom with the button held, movement is ignored until release; otherwise the
    // old scroll snapshot would overwrite the zoomed position.
    if (suppressLeftUp_ || e.screen == down_.screen) {
        return;
    }
    // Measured from the press, not from the last event, so rounding and clamping do not add up. A
    // move from (100, 100) to (110, 95) gives 10 and -5, and a vertical position of 50 becomes 55.
    // Screen coordinates are needed because client ones shift with a moving window.
    const int dx = e.screen.x - down_.screen.x;
    const int dy = e.screen.y - down_.screen.y;
    p_.window.SetCursor(CursorShape::Move);
    p_.window.CaptureMouse(true);
    if (settings.CgOnlyMode) {
        p_.window.MoveWindow({down_.window.x + dx, down_.window.y + dy});
        return;
    }
    panning_ = true;
    if (vscroll.visible) {
        vscroll.position = down_.v.position - dy;
        ClampScroll(vscroll);
    }
    if (hscroll.visible) {
        hscroll.position = down_.h.position - dx;
        ClampScroll(hscroll);
    }
    p_.window.Invalidate();
}

// Takes the snapshot from which OnMouseMove works out the whole drag and OnLeftUp tells a click
// from a drag.
void ViewerWindow::OnLeftDown(const MouseEvent& e)
{
    down_.screen = e.screen;
    down_.v = vscroll;
    down_.h = hscroll;
    down_.window = p_.window.WindowRect();
}

void ViewerWindow::OnLeftUp(const MouseEvent& e)
{
    if (suppressLeftUp_) {
        suppressLeftUp_ = false;
        return;
    }
    // Has to be cleared before the commands below, which OnCommand would otherwise drop.
    panning_ = false;
    p_.window.CaptureMouse(false);
    p_.window.SetCursor(CursorShape::Arrow);
    // The button was part of a left and right chord that OnRightUp has already answered with
    // FitOut.
    if (leftArmed_ == 0) {
        leftArmed_ = 1;
        return;
    }
    // Only a release at the very point of the press is a click. With the right button held it goes
    // back, and rightChord_ stops the coming right release from opening the menu.
    if (e.screen == down_.screen) {
        if (activation == 1) {
            if (e.state.right) {
                rightChord_ = 0;
                OnCommand(cmd::Prev);
            } else {
                OnCommand(cmd::Next);
            }
        }
        activation = 1;
    }
}

void ViewerWindow::OnLeftDoubleClick(const MouseEvent& e)
{
    if (settings.ExitByDoubleClick) {
        OnClose(false);
        return;
    }
    // Counts as a second press, so quick clicks each turn a page and the release is compared with
    // the right point.
    OnLeftDown(e);
}

void ViewerWindow::OnRightUp(const MouseEvent& e)
{
    // The right button served as a modifier for another action, so its release is used up without
    // opening the menu.
    if (rightChord_ == 0) {
        rightChord_ = 1;
        return;
    }
    if (e.state.left) {
        leftArmed_ = 0;
        OnCommand(cmd::FitOut);
        return;
    }
    p_.window.ShowContextMenu(e.screen);
}

void ViewerWindow::OnMiddleDown(const MouseEvent& e)
{
    // The right button is now a modifier for the middle one; its own release must not open the
    // menu.
    if (e.state.right) {
        rightChord_ = 0;
    }
}

void ViewerWindow::OnMiddleUp(const MouseEvent& e)
{
    OnCommand(e.state.right ? cmd::ArcPrev : cmd::ArcNext);
}

void ViewerWindow::OnWheel(int delta, const MouseEvent& e)
{
    if (panning_ || closed_) {
        return;
    }
    const bool forward = delta >= 0;
    const MouseState& m = e.state;
    if (settings.MouseNextPrev) {
        const bool modified = m.shift || m.right;
        // Setting and modifier act as a switch: with MouseNextPrevShift off, a plain turn changes
        // files and Shift or the right button steps through sub-items; with it on, the two are
        // swapped.
        if (modified != settings.MouseNextPrevShift) {
            if (m.right) {
                rightChord_ = 0;
            }
            OnCommand(forward ? cmd::ArcPrev : cmd::ArcNext);
        } else {
            OnCommand(forward ? cmd::Prev : cmd::Next);
        }
        return;
    }
    if (m.left || m.ctrl) {
        // Only a held left button has a release to swallow; a Ctrl turn leaves the next click alone.
        if (m.left) {
            suppressLeftUp_ = true;
        }
        const int oldZoom = settings.ZoomPercent;
        int newZoom = oldZoom;
        // A step outside 10 to 5000 is not taken, so zoom 15 with step 10 stays at 15 on the way
        // down.
        if (forward && oldZoom + settings.ZoomStep <= kMaxZoom) {
            newZoom = oldZoom + settings.ZoomStep;
        } else if (!forward && oldZoom - settings.ZoomStep >= kMinWheelZoom) {
            newZoom = oldZoom - settings.ZoomStep;
        }
        settings.ZoomPercent = newZoom;
        RefreshMenuState();
        const double factor = oldZoom > 0 ? static_cast<double>(newZoom) / oldZoom : 1.0;
        for (ScrollBar* bar : {&vscroll, &hscroll}) {
            bar->maximum = settings.FitOut ? 0 : static_cast<int>(bar->maximum * factor + 0.5);
        }
        if (vscroll.visible) {
            // Keeps the picture point under the mouse in place. Position 100 with the mouse at 50
            // marks point 150; at factor 2 it lies at 300, so the position becomes 250.
            vscroll.position = static_cast<int>(factor * (vscroll.position + e.client.y)) - e.client.y;
            ClampScroll(vscroll);
        }
        if (hscroll.visible) {
            hscroll.position = static_cast<int>(factor * (hscroll.position + e.client.x)) - e.client.x;
            ClampScroll(hscroll);
        }
        if (settings.CgOnlyMode && PictureShown()) {
            FitWindowToPicture(false);
            return;
        }
    } else if (m.shift || m.right) {
        if (hscroll.visible) {
            // Marked only if the turn really scrolls; without a horizontal bar, releasing the
            // right button still opens the menu.
            if (m.right) {
                rightChord_ = 0;
            }
            hscroll.position += forward ? -settings.ScrollDot : settings.ScrollDot;
            ClampScroll(hscroll);
        }
    } else if (vscroll.visible) {
        vscroll.position += forward ? -settings.ScrollDot : settings.ScrollDot;
        ClampScroll(vscroll);
    }
    p_.window.Invalidate();
}

} // namespace lumo
