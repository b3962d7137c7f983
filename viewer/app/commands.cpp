// The window's logic, commands: each command number carried out, and the steps they share.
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

void ViewerWindow::OnCommand(int command, int param)
{
    if (panning_ || closed_) {
        return;
    }
    // Commands act on the picture opened; closing needs no picture and never waits for one.
    if (command == cmd::Exit) {
        pendingLoad_ = nullptr;
    }
    CompletePendingLoad();
    if (closed_) {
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
    const CommandResult result = ExecuteCommand(command, param);
    if (closed_) {
        return;
    }
    FinishCommand(command, result);
}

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
    return true;
}

void ViewerWindow::CompletePendingLoad()
{
    if (!pendingLoad_) {
        return;
    }
    const std::function<void()> finish = std::move(pendingLoad_);
    pendingLoad_ = nullptr;
    finish();
    p_.window.Invalidate();
}

void ViewerWindow::ReadAround(int direction)
{
    p_.picture.ReadAhead(CurrentPath(), fileList.Neighbours(direction), settings);
}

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
        ExecuteCommand(cmd::GifAnime, 0);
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
                                                fileList.Neighbours(step, target), settings)) {
        opening_ = target;
        return;
    }
    opening_ = -1;
    StepTo(target, result);
}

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
        if (p_.picture.PictureDecoded(CurrentPath())) {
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
                             settings);
    }
    if (!closed_) {
        FinishCommand(step > 0 ? cmd::Next : cmd::Prev, result);
    }
}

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
    const std::u16string current = CurrentPath();
    if (command == cmd::SortRev) {
        settings.SortDescending = !settings.SortDescending;
    } else {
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

ViewerWindow::CommandResult ViewerWindow::ExecuteCommand(int command, int param)
{
    CommandResult result;
    auto prepareFolder = [&] {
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
        if (fileList.lastIndex == -1) {
            break;
        }
        if (settings.SuperLumo) {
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
        if (fileList.lastIndex < 0 || p_.picture.AnimationRunning()) {
            break;
        }
        ApplySubItemStep(p_.picture.StepSubItem(-1, false, settings, record));
        result.pictureChanged = true;
        break;
    case cmd::GifAnime:
        if (fileList.lastIndex == -1 || !settings.Anime || !p_.picture.AnimationReady()) {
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
        if (fileList.lastIndex == -1) {
            break;
        }
        p_.picture.StopAnimation();
        // A file that changed is decoded again off this thread; the picture shown stays until then.
        if (!LoadLater([this] {
                CommandResult reloaded;
                Reload(reloaded);
                FinishCommand(cmd::Reload, reloaded);
            })) {
            Reload(result);
        }
        break;
    case cmd::Window:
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
        Zoom(zoom > 0 ? zoom : settings.ZoomPercent);
        break;
    }
    case cmd::ZoomUp: {
        const int zoom = settings.ZoomPercent + settings.ZoomStep;
        Zoom(zoom <= kMaxZoom ? zoom : settings.ZoomPercent);
        break;
    }
    case cmd::ZoomReset:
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
            settings.Rotation = settings.Rotation == 0 ? 270 : settings.Rotation - 90;
        } else {
            settings.Rotation = settings.Rotation == 270 ? 0 : settings.Rotation + 90;
        }
        settings.Exif = false;
        resetScroll = true;
        RefreshMenuState();
        result.pictureChanged = true;
        break;
    case cmd::CopyImage:
        if (PictureShown() && WholePictureAtHand() && p_.picture.DisplayBitmap() != nullptr) {
            p_.window.CopyImageToClipboard(*p_.picture.DisplayBitmap());
        }
        break;
    case cmd::Print:
        if (PictureShown() && WholePictureAtHand()) {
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
        if (fileList.lastIndex != -1) {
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
            AfterRemoval(command, result);
        }
        break;
    case cmd::Copy:
        if (fileList.lastIndex != -1) {
            SlideShowOff();
            prepareFolder();
            if (p_.fileOps != nullptr) {
                p_.fileOps->CopyCurrentFile(*this);
            }
        }
        break;
    case cmd::SaveImage:
        if (PictureShown() && WholePictureAtHand()) {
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
        const bool vertical = command <= cmd::ScrollTop;
        ScrollBar& bar = vertical ? vscroll : hscroll;
        switch ((command - (vertical ? cmd::ScrollDown : cmd::ScrollRight)) / 10) {
        case 0:
            bar.position += ScrollStep();
            break;
        case 1:
            bar.position -= ScrollStep();
            break;
        case 2:
            bar.position += bar.page;
            break;
        case 3:
            bar.position -= bar.page;
            break;
        case 4:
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
        const CommandResult reload = ExecuteCommand(cmd::Reload, 0);
        result.pictureChanged = result.pictureChanged || reload.pictureChanged;
        break;
    }
    default:
        break;
    }
    return result;
}

} // namespace lumo
