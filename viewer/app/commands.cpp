// The window's logic, commands: how a command starts and ends, and the steps commands share.
#include "viewer/app/viewer_window.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"
#include "viewer/app/status_texts.h"
#include "viewer/app/window_modes.h"
#include "viewer/core/command_ids.h"
#include "viewer/render/paint.h"

namespace lumo {

bool ViewerWindow::BeginCommand(int command)
{
    if (panning_ || closed_) {
        return false;
    }
    // Commands act on the picture opened; closing needs no picture and never waits for one, and a
    // step leaves a picture not there yet behind as if it had failed to open (its decode is
    // cancelled as the step asks for another).
    const bool step =
        command == cmd::Next || command == cmd::Prev || command == cmd::ArcNext || command == cmd::ArcPrev;
    if (command == cmd::Exit || (step && pendingLoad_ && !PendingReady())) {
        pendingLoad_ = nullptr;
    }
    CompletePendingLoad();
    return !closed_;
}

void ViewerWindow::OnCommand(int command)
{
    if (!BeginCommand(command)) {
        return;
    }
    if (command == cmd::SlideShow) {
        if (fileList.lastIndex >= 1) {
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
    if (command == cmd::Open) {
        SlideShowOff();
        StopSlideShowVisuals();
        OnOpenDialog();
        activation = 1;
        return;
    }
    if (command != cmd::Next && command != cmd::Prev) {
        DropOpening();
    }
    resetScroll = false;
    const CommandResult result = ExecuteCommand(command);
    if (closed_) {
        return;
    }
    FinishCommand(command, result);
}

void ViewerWindow::OnAnimationTick()
{
    // The frame step ends as a member step does, the tooltip left as it is.
    if (!BeginCommand(cmd::ArcNext)) {
        return;
    }
    DropOpening();
    resetScroll = false;
    CommandResult result;
    StepInMember(true, result);
    if (closed_) {
        return;
    }
    FinishCommand(cmd::ArcNext, result);
}

// The closing steps of a command. Loads that finish later call it themselves with their own
// result, because OnCommand has by then long returned with the result of the deferral.
void ViewerWindow::FinishCommand(int command, const CommandResult& result)
{
    if (!settings.SlideShowActive) {
        StopSlideShowVisuals();
    }
    if (result.pictureChanged) {
        p_.picture.RebuildDisplay(settings);
    }
    if (toolTip_ && command != cmd::ArcNext) {
        RefreshToolTip();
    }
    p_.window.Invalidate();
    activation = 1;
}

bool ViewerWindow::LoadLater(std::function<void()> finish)
{
    if (!p_.picture.OpenLater(CurrentPath(), fileList.Neighbours(1), settings)) {
        return false;
    }
    pendingLoad_ = std::move(finish);
    pendingIsStep_ = false;
    return true;
}

bool ViewerWindow::StepLater(int direction)
{
    if (!p_.picture.StepSubItemLater(direction, settings)) {
        return false;
    }
    pendingLoad_ = [this, direction] {
        CommandResult stepped;
        ApplySubItemStep(p_.picture.StepSubItem(direction, false, settings, record));
        stepped.pictureChanged = true;
        FinishCommand(direction > 0 ? cmd::ArcNext : cmd::ArcPrev, stepped);
    };
    pendingIsStep_ = true;
    return true;
}

bool ViewerWindow::PendingReady() const
{
    return pendingIsStep_ ? p_.picture.SubItemReady() : p_.picture.PictureDecoded(CurrentPath());
}

void ViewerWindow::CompletePendingLoad()
{
    if (!pendingLoad_) {
        return;
    }
    // The member is emptied before the call, so code run by `finish` sees no pending load and
    // cannot start it twice. The explicit nullptr is needed because a moved-from std::function has
    // no specified state.
    const std::function<void()> finish = std::move(pendingLoad_);
    pendingLoad_ = nullptr;
    finish();
    p_.window.Invalidate();
}

void ViewerWindow::ReadAround(int direction)
{
    p_.picture.ReadAhead(CurrentPath(), fileList.Neighbours(direction), settings);
}

// The read-ahead is requested before the load itself. Animation, menu and icon are brought up to
// date only when the load succeeds, so after a failure they keep what they had.
void ViewerWindow::LoadCurrent(int direction)
{
    ReadAround(direction);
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

void ViewerWindow::CommonTail()
{
    if (p_.picture.AnimationReady() && settings.AutoAnime && !p_.picture.AnimationRunning()) {
        ExecuteCommand(cmd::GifAnime);
        RefreshMenuState();
    }
    if (settings.CgOnlyMode && PictureShown()) {
        FitWindowToPicture(true);
    }
}

void ViewerWindow::Navigate(int command, CommandResult& result)
{
    const int step = command == cmd::Next ? 1 : -1;
    const int target = (opening_ >= 0 ? opening_ : fileList.index) + step;
    if (fileList.lastIndex < 1 || target < 0 || target > fileList.lastIndex) {
        return;
    }
    if (target == fileList.index) {
        // Back onto the picture still shown: the step away was never carried out.
        DropOpening();
        return;
    }
    // Keys faster than decoding move on without waiting; the slide show keeps its own pace.
    if (!slideShowStep_ && p_.picture.OpenLater(fileList.paths[static_cast<size_t>(target)],
                                                fileList.Neighbours(step, target), settings, step)) {
        opening_ = target;
        return;
    }
    opening_ = -1;
    StepTo(target, result);
}

// Makes `target` the current entry and loads it at once. It may lie several entries away: from 3
// to 6 `passed` is 3, so the file manager gets three keys. The index is changed before
// LoadCurrent, which works on the current path, and CommonTail comes last because it needs the
// loaded picture.
void ViewerWindow::StepTo(int target, CommandResult& result)
{
    const bool next = target > fileList.index;
    const int passed = std::abs(target - fileList.index);
    p_.picture.StopAnimation();
    fileList.index = target;
    p_.picture.ResetSubItems();
    p_.picture.ReleasePicture();
    LoadCurrent(next ? 1 : -1);
    if (keySendActive && p_.filer != nullptr) {
        // The file manager's selection follows every key, the entries skipped over included.
        for (int i = 0; i < passed; ++i) {
            p_.filer->SendFilerKey(next, settings);
        }
    }
    result.pictureChanged = true;
    resetScroll = true;
    lastChangeTick = p_.window.TickCount();
    settings.FontFile = IsFontPath(CurrentPath());
    CommonTail();
}

void ViewerWindow::OnPictureDecoded()
{
    // Not under an open menu, whose items describe the picture shown.
    if (closed_ || panning_ || menuNesting_ > 0) {
        return;
    }
    if (pendingLoad_) {
        if (PendingReady()) {
            CompletePendingLoad();
        }
        return;
    }
    if (opening_ < 0) {
        return;
    }
    // The target when its picture is there, else the farthest one on the way that is: held keys
    // still show pictures go by, each for the cost of one decode.
    const int step = opening_ > fileList.index ? 1 : -1;
    int shown = opening_;
    while (shown != fileList.index &&
           !p_.picture.PictureDecoded(fileList.paths[static_cast<size_t>(shown)])) {
        shown -= step;
    }
    if (shown == fileList.index) {
        return;
    }
    const int target = opening_;
    opening_ = -1;
    CommandResult result;
    StepTo(shown, result);
    if (shown != target && !closed_) {
        // Still on the way: its decode is asked for again, first, and its news comes later.
        opening_ = target;
        p_.picture.OpenLater(fileList.paths[static_cast<size_t>(target)], fileList.Neighbours(step, target),
                             settings, step);
    }
    if (!closed_) {
        FinishCommand(step > 0 ? cmd::Next : cmd::Prev, result);
    }
}

// Decoded pictures are dropped in any case. The one on show is reloaded only when nothing else is
// being opened and it has no sub items or running animation, because Reload would reset the sub
// item and stop the animation.
void ViewerWindow::OnDisplayColoursChanged()
{
    p_.picture.ForgetDecoded();
    if (!closed_ && !pendingLoad_ && opening_ < 0 && PictureShown() && p_.picture.LastSubIndex() < 0 &&
        !p_.picture.AnimationRunning()) {
        OnCommand(cmd::Reload);
    }
}

void ViewerWindow::DropOpening()
{
    if (opening_ < 0) {
        return;
    }
    opening_ = -1;
    // The read-ahead goes back to the entries around the one shown.
    ReadAround(1);
}

// Keeps the same part of the picture in view across a zoom. From 100 to 200 with page 400 and
// position 100, BaseCentral keeps the centre: (100 + 200) * 2 - 200 = 400. Without it the top left
// corner is kept, at 200. With FitWidth nothing is scaled, but both bars are still clamped.
void ViewerWindow::ScaleScrollForZoom(int oldZoom, int newZoom)
{
    if (oldZoom <= 0) {
        return;
    }
    const double factor = static_cast<double>(newZoom) / oldZoom;
    if (!settings.FitWidth) {
        for (ScrollBar* bar : {&vscroll, &hscroll}) {
            bar->maximum = settings.FitOut ? 0 : static_cast<int>(bar->maximum * factor + 0.5);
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

void ViewerWindow::Zoom(int newZoom)
{
    // The old value has to be taken before it is overwritten, as the scroll bars are scaled by the
    // ratio of the two. At a zoom limit both are equal and the factor is 1.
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
    // A copy of the path, because sorting moves the entries and the old index would then name
    // another file. If the path is not found again, a negative answer becomes entry 0.
    const std::u16string current = CurrentPath();
    if (command == cmd::SortRev) {
        settings.SortDescending = !settings.SortDescending;
    } else {
        // Turns the command number into a method counted from 1: SortName gives 1, a command 20
        // above it gives 3.
        settings.SortMethod = (command - cmd::SortName) / 10 + 1;
    }
    p_.folder.SortFileList(fileList.paths, settings);
    if (!current.empty()) {
        fileList.index = std::max(0, p_.folder.FindFileIndex(fileList.paths, current));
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

// Called after Delete and Move, whatever these did to the list. An empty list leaves a 1 by 1
// record and loads nothing. Otherwise the index is clamped, so that index 9 becomes 8 when the
// last of ten entries has gone, and the entry now there is loaded.
void ViewerWindow::AfterRemoval(int command, CommandResult& result)
{
    p_.picture.ReleasePicture();
    resetScroll = true;
    result.pictureChanged = true;
    if (fileList.lastIndex == -1) {
        record = PictureRecord{};
        record.width = 1;
        record.height = 1;
        return;
    }
    fileList.index = std::clamp(fileList.index, 0, fileList.lastIndex);
    p_.picture.ResetSubItems();
    // The entry that takes the removed one's place is usually read ahead already; if not, the
    // window names it over an empty view until its picture is there.
    if (LoadLater([this, command] {
            CommandResult loaded;
            p_.picture.LoadPicture(CurrentPath(), settings, 1, record);
            resetScroll = true;
            loaded.pictureChanged = true;
            FinishCommand(command, loaded);
        })) {
        return;
    }
    ReadAround(1);
    p_.picture.LoadPicture(CurrentPath(), settings, 1, record);
}

// Loads the current entry again from its first sub item. It does not stop a running animation, so
// the caller does that first; CommonTail may start it anew.
void ViewerWindow::Reload(CommandResult& result)
{
    p_.picture.ResetSubItems();
    p_.picture.ReleasePicture();
    LoadCurrent(1);
    result.pictureChanged = true;
    resetScroll = true;
    lastChangeTick = p_.window.TickCount();
    CommonTail();
}

} // namespace lumo
