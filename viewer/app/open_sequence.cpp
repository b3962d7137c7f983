// The window's logic, opening: start-up, drop, the Open dialog, a forwarded file, and close.
#include "viewer/app/viewer_window.h"

#include <algorithm>

#include "platform/platform.h"
#include "viewer/app/window_modes.h"
#include "viewer/core/command_ids.h"

namespace lumo {

void ViewerWindow::StartUp(const std::u16string& path)
{
    keySendActive = true;
    OpenFile(OpenTrigger::StartUp, path);
}

void ViewerWindow::OpenFile(OpenTrigger trigger, const std::u16string& path)
{
    const bool startUp = trigger == OpenTrigger::StartUp;
    opening_ = -1;
    pendingLoad_ = nullptr;
    p_.picture.ResetSubItems();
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
    if (trigger == OpenTrigger::OpenDialog) {
        if (p_.filer != nullptr) {
            p_.filer->ClearFiler();
        }
    } else if (p_.filer != nullptr) {
        filerFound = p_.filer->CaptureFiler();
    }
    p_.picture.StopAnimation();
    keySendActive = startUp || trigger == OpenTrigger::Drop;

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
        PathList paths = p_.folder.ListFolder(currentFolder, settings);
        p_.folder.SortFileList(paths, settings);
        const int current = folderGiven ? 0 : p_.folder.FindFileIndex(paths, path);
        fileList.Assign(std::move(paths), current);
        // A folder with no file in it has nothing to show; it is reported as a file would be.
        exists = !(folderGiven && fileList.paths.empty());
    }
    const std::u16string shown = folderGiven && exists ? CurrentPath() : path;
    settings.FontFile = IsFontPath(shown);
    if (!exists) {
        fileList.Assign({}, 0);
        // The picture of the file shown before must not stay on screen under the title "Lumo64".
        p_.picture.ReleasePicture();
        if (!path.empty()) {
            ShowMessage((settings.English ? std::u16string(u"FILE NOT FOUND")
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
        // A picture not decoded yet is waited for off this thread: the window shows, repaints
        // and can be closed meanwhile, and the rest of the open follows when it is there.
        if (fileList.lastIndex >= 0 &&
            LoadLater([this, trigger, filerFound, shown] { FinishOpen(trigger, filerFound, true, shown); })) {
            p_.window.Invalidate();
            return;
        }
        ReadAround(1);
    }
    FinishOpen(trigger, filerFound, exists, shown);
}

void ViewerWindow::FinishOpen(OpenTrigger trigger, bool filerFound, bool exists, const std::u16string& shown)
{
    const bool startUp = trigger == OpenTrigger::StartUp;
    if (exists) {
        if (fileList.lastIndex < 0 || !p_.picture.LoadPicture(CurrentPath(), settings, 1, record)) {
            keySendActive = startUp || trigger == OpenTrigger::Drop;
            return;
        }
        p_.picture.RebuildDisplay(settings);
        if (settings.Anime) {
            p_.picture.PrepareAnimation(settings);
        }
    }
    RefreshMenuState();

    if (settings.AssociatedIcon && exists) {
        p_.window.SetFileIcon(shown);
    } else {
        switch (trigger) {
        case OpenTrigger::StartUp:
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
    if (startUp && settings.ShowToolTip != 0.0) {
        toolTip_ = true;
    }
    if (toolTip_) {
        RefreshToolTip();
    }
    p_.window.SetCursor(CursorShape::Arrow);
    lastChangeTick = p_.window.TickCount();
    ApplyOpenStyle();
    if (p_.picture.AnimationReady() && settings.AutoAnime) {
        ExecuteCommand(cmd::GifAnime);
        RefreshMenuState();
    }
}

void ViewerWindow::OnDrop(const std::vector<std::u16string>& paths)
{
    if (paths.empty()) {
        return;
    }
    OpenFile(OpenTrigger::Drop, paths.front());
    // The file manager the file came from kept the focus through the drag; the viewer takes it.
    p_.window.FocusWindow();
}

void ViewerWindow::OnOpenDialog()
{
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
    if (closed_) {
        return;
    }
    closed_ = true;
    pendingLoad_ = nullptr;
    if (!altF4Held) {
        RememberWindowRect(p_.window, settings);
        p_.session.SaveSettings(settings);
    }
    p_.picture.StopAnimation();
    p_.picture.ReleasePicture();
    fileList.paths.clear();
    fileList.lastIndex = -1;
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

} // namespace lumo
