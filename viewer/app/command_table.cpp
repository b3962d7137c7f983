// The window's logic, the command table: what each command number does.
#include "viewer/app/viewer_window.h"

#include "platform/platform.h"
#include "viewer/app/window_modes.h"
#include "viewer/core/command_ids.h"

namespace lumo {

ViewerWindow::CommandResult ViewerWindow::ExecuteCommand(int command)
{
    CommandResult result;
    if (const CommandEntry* entry = HandlerFor(command)) {
        entry->run(*this, command, result);
    }
    return result;
}

void ViewerWindow::StepInMember(bool fromTimer, CommandResult& result)
{
    if (fileList.lastIndex == -1) {
        return;
    }
    if (settings.SuperLumo) {
        ExecuteCommand(random_() % 2 == 0 ? cmd::ZoomUp : cmd::ZoomDown);
        if (random_() % 16 == 0) {
            ExecuteCommand(cmd::RotateL);
        } else if (random_() % 16 == 1) {
            ExecuteCommand(cmd::RotateR);
        }
    }
    // A member or page that is not there yet is waited for off this thread.
    if (!fromTimer && StepLater(1)) {
        return;
    }
    ApplySubItemStep(p_.picture.StepSubItem(1, fromTimer, settings, record));
    result.pictureChanged = true;
}

void ViewerWindow::ReloadCommand(CommandResult& result)
{
    if (fileList.lastIndex == -1) {
        return;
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
}

void ViewerWindow::PrepareMoveCopyFolder()
{
    if (moveCopyFolder.empty() || !settings.MemorizeFolder) {
        moveCopyFolder = std::u16string(PathFolder(CurrentPath()));
    }
}

void ViewerWindow::RemoveCurrentFile(int command, CommandResult& result)
{
    if (fileList.lastIndex == -1) {
        return;
    }
    SlideShowOff();
    if (command == cmd::Move) {
        PrepareMoveCopyFolder();
    }
    if (p_.fileOps != nullptr) {
        if (command == cmd::Delete) {
            p_.fileOps->DeleteCurrentFile(fileList, settings.English);
        } else {
            p_.fileOps->MoveCurrentFile(fileList, settings.English, moveCopyFolder);
        }
    }
    AfterRemoval(command, result);
}

void ViewerWindow::SaveImageCommand()
{
    if (!PictureShown() || !WholePictureAtHand()) {
        return;
    }
    SlideShowOff();
    PrepareMoveCopyFolder();
    if (p_.fileOps != nullptr) {
        const std::u16string current = CurrentPath();
        p_.fileOps->SaveImage(settings, SaveContext{current, moveCopyFolder, fileList, keySendActive},
                              [this] { ActivationCheck(); });
    }
    RefreshMenuState();
}

void ViewerWindow::Turn(int command, CommandResult& result)
{
    if (command == cmd::RotateL) {
        settings.Rotation = settings.Rotation == 0 ? 270 : settings.Rotation - 90;
    } else {
        settings.Rotation = settings.Rotation == 270 ? 0 : settings.Rotation + 90;
    }
    // A turn of the user's own replaces the one the Exif block gave.
    settings.Exif = false;
    resetScroll = true;
    RefreshMenuState();
    result.pictureChanged = true;
}

void ViewerWindow::ScrollCommand(int command)
{
    const bool vertical = command <= cmd::ScrollTop;
    ScrollBar& bar = vertical ? vscroll : hscroll;
    // Each axis has six commands ten apart: a line on, a line back, a page on, a page back, the
    // end and the start.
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
}

const ViewerWindow::CommandEntry* ViewerWindow::HandlerFor(int command)
{
    using W = ViewerWindow;
    using R = CommandResult;
    // A switch that only changes a setting and asks for a new layout.
    static constexpr auto toggleLayout = [](W& w, bool ViewerSettings::*flag) {
        w.settings.*flag = !(w.settings.*flag);
        w.resetScroll = true;
        w.RefreshMenuState();
    };
    static const CommandEntry table[] = {
        {cmd::Next, [](W& w, int c, R& r) { w.Navigate(c, r); }},
        {cmd::Prev, [](W& w, int c, R& r) { w.Navigate(c, r); }},
        {cmd::ArcNext, [](W& w, int, R& r) { w.StepInMember(false, r); }},
        {cmd::ArcPrev,
         [](W& w, int, R& r) {
             if (w.fileList.lastIndex < 0 || w.p_.picture.AnimationRunning() || w.StepLater(-1)) {
                 return;
             }
             w.ApplySubItemStep(w.p_.picture.StepSubItem(-1, false, w.settings, w.record));
             r.pictureChanged = true;
         }},
        {cmd::GifAnime,
         [](W& w, int, R&) {
             if (w.fileList.lastIndex == -1 || !w.settings.Anime || !w.p_.picture.AnimationReady()) {
                 return;
             }
             if (w.p_.picture.AnimationRunning()) {
                 w.p_.picture.StopAnimation();
             } else {
                 w.p_.picture.StartAnimation();
             }
             w.RefreshMenuState();
         }},
        {cmd::Exit,
         [](W& w, int, R&) {
             w.p_.picture.StopAnimation();
             w.OnClose(false);
         }},
        {cmd::Reload, [](W& w, int, R& r) { w.ReloadCommand(r); }},
        {cmd::Window,
         [](W& w, int, R&) {
             RememberWindowRect(w.p_.window, w.settings);
             w.settings.WindowMode = !w.settings.WindowMode;
             w.frame_ = ApplyWindowMode(w.p_.window, w.settings);
             w.resetScroll = true;
             w.RefreshMenuState();
         }},
        {cmd::FitOut, [](W& w, int, R&) { toggleLayout(w, &ViewerSettings::FitOut); }},
        {cmd::FitIn, [](W& w, int, R&) { toggleLayout(w, &ViewerSettings::FitIn); }},
        {cmd::FitWidth, [](W& w, int, R&) { toggleLayout(w, &ViewerSettings::FitWidth); }},
        {cmd::MaxZoom, [](W& w, int, R&) { toggleLayout(w, &ViewerSettings::MaxTimes); }},
        {cmd::ZoomDown,
         [](W& w, int, R&) {
             const int zoom = w.settings.ZoomPercent - w.settings.ZoomStep;
             w.Zoom(zoom > 0 ? zoom : w.settings.ZoomPercent);
         }},
        {cmd::ZoomUp,
         [](W& w, int, R&) {
             const int zoom = w.settings.ZoomPercent + w.settings.ZoomStep;
             w.Zoom(zoom <= kMaxZoom ? zoom : w.settings.ZoomPercent);
         }},
        {cmd::ZoomReset,
         [](W& w, int, R&) {
             w.settings.ZoomPercent = 100;
             w.resetScroll = true;
             w.RefreshMenuState();
             if (w.settings.CgOnlyMode && w.PictureShown()) {
                 w.FitWindowToPicture(false);
             }
         }},
        {cmd::RotateL, [](W& w, int c, R& r) { w.Turn(c, r); }},
        {cmd::RotateR, [](W& w, int c, R& r) { w.Turn(c, r); }},
        {cmd::CopyImage,
         [](W& w, int, R&) {
             if (w.PictureShown() && w.WholePictureAtHand() && w.p_.picture.DisplayBitmap() != nullptr &&
                 w.p_.fileOps != nullptr) {
                 w.p_.fileOps->CopyImage(w.settings);
             }
         }},
        {cmd::Print,
         [](W& w, int, R&) {
             if (w.PictureShown() && w.WholePictureAtHand()) {
                 w.SlideShowOff();
                 if (w.p_.fileOps != nullptr) {
                     w.p_.fileOps->Print(w.settings, w.CurrentPath());
                 }
             }
         }},
        {cmd::TopMost,
         [](W& w, int, R&) {
             w.settings.AlwaysOnTop = !w.settings.AlwaysOnTop;
             w.frame_ = ApplyWindowMode(w.p_.window, w.settings);
             w.RefreshMenuState();
         }},
        {cmd::Delete, [](W& w, int c, R& r) { w.RemoveCurrentFile(c, r); }},
        {cmd::Move, [](W& w, int c, R& r) { w.RemoveCurrentFile(c, r); }},
        {cmd::Copy,
         [](W& w, int, R&) {
             if (w.fileList.lastIndex == -1) {
                 return;
             }
             w.SlideShowOff();
             w.PrepareMoveCopyFolder();
             if (w.p_.fileOps != nullptr) {
                 w.p_.fileOps->CopyCurrentFile(w.fileList, w.settings.English, w.moveCopyFolder);
             }
         }},
        {cmd::SaveImage, [](W& w, int, R&) { w.SaveImageCommand(); }},
        {cmd::Linear,
         [](W& w, int, R&) {
             w.settings.Linear = !w.settings.Linear;
             w.RefreshMenuState();
         }},
        {cmd::Exif,
         [](W& w, int, R& r) {
             w.settings.Exif = !w.settings.Exif;
             if (w.settings.Exif) {
                 w.p_.picture.ApplyExif(w.CurrentPath(), w.settings);
             } else {
                 w.settings.Rotation = 0;
             }
             w.RefreshMenuState();
             w.resetScroll = true;
             r.pictureChanged = true;
         }},
        {cmd::ScrollDown, [](W& w, int c, R&) { w.ScrollCommand(c); }},
        {cmd::ScrollUp, [](W& w, int c, R&) { w.ScrollCommand(c); }},
        {cmd::PageDown, [](W& w, int c, R&) { w.ScrollCommand(c); }},
        {cmd::PageUp, [](W& w, int c, R&) { w.ScrollCommand(c); }},
        {cmd::ScrollBottom, [](W& w, int c, R&) { w.ScrollCommand(c); }},
        {cmd::ScrollTop, [](W& w, int c, R&) { w.ScrollCommand(c); }},
        {cmd::ScrollRight, [](W& w, int c, R&) { w.ScrollCommand(c); }},
        {cmd::ScrollLeft, [](W& w, int c, R&) { w.ScrollCommand(c); }},
        {cmd::PageRight, [](W& w, int c, R&) { w.ScrollCommand(c); }},
        {cmd::PageLeft, [](W& w, int c, R&) { w.ScrollCommand(c); }},
        {cmd::ScrollRightmost, [](W& w, int c, R&) { w.ScrollCommand(c); }},
        {cmd::ScrollLeftmost, [](W& w, int c, R&) { w.ScrollCommand(c); }},
        {cmd::SortName, [](W& w, int c, R&) { w.Sort(c); }},
        {cmd::SortExt, [](W& w, int c, R&) { w.Sort(c); }},
        {cmd::SortType, [](W& w, int c, R&) { w.Sort(c); }},
        {cmd::SortSize, [](W& w, int c, R&) { w.Sort(c); }},
        {cmd::SortCreate, [](W& w, int c, R&) { w.Sort(c); }},
        {cmd::SortWrite, [](W& w, int c, R&) { w.Sort(c); }},
        {cmd::SortRev, [](W& w, int c, R&) { w.Sort(c); }},
        {cmd::CgOnly, [](W& w, int, R&) { w.ToggleCgOnly(); }},
        {cmd::Bg,
         [](W& w, int, R& r) {
             w.settings.BgBmp = !w.settings.BgBmp;
             w.RefreshMenuState();
             const CommandResult reload = w.ExecuteCommand(cmd::Reload);
             r.pictureChanged = r.pictureChanged || reload.pictureChanged;
         }},
    };
    for (const CommandEntry& entry : table) {
        if (entry.command == command) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace lumo
