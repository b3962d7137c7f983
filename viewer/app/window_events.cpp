// The window's logic, window messages: timers, paint, size, move, activation, menus, scroll bars.
#include "viewer/app/viewer_window.h"

#include <algorithm>
#include <ctime>

#include "platform/platform.h"
#include "viewer/app/status_texts.h"
#include "viewer/app/window_modes.h"
#include "viewer/core/command_ids.h"
#include "viewer/render/paint.h"

namespace lumo {

void ViewerWindow::OnTimer(int id)
{
    if (closed_) {
        return;
    }
    if (id == kKeepAwakeTimer) {
        p_.window.KeepAwakePulse();
        return;
    }
    slideShowStep_ = true;
    OnCommand(cmd::Next);
    slideShowStep_ = false;
    if (fileList.index == fileList.lastIndex && settings.SlideShowActive) {
        SlideShowOff();
        StopSlideShowVisuals();
    }
}

void ViewerWindow::OnPaint(const std::function<void()>& draw)
{
    const bool newPicture = settings.SlideShowActive && fileList.index != paintedIndex_;
    if (newPicture) {
        p_.window.StopTimer(kSlideShowTimer);
    }
    if (draw) {
        draw();
    }
    resetScroll = false;
    if (newPicture) {
        p_.window.StartTimer(kSlideShowTimer, settings.SlideShowInterval * 1000);
        paintedIndex_ = fileList.index;
    }
}

void ViewerWindow::OnSize(int clientWidth, int clientHeight, bool minimized)
{
    if (minimized || closed_) {
        return;
    }
    if (clientWidth == lastClientWidth_ && clientHeight == lastClientHeight_) {
        return;
    }
    lastClientWidth_ = clientWidth;
    lastClientHeight_ = clientHeight;
    // A font specimen follows the window's size, so it is drawn again.
    if (settings.FontFile && !fileList.paths.empty() && fileList.lastIndex >= 0 &&
        (!p_.picture.AnimationReady() || !settings.Anime)) {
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

void ViewerWindow::ActivationCheck()
{
    if (!keySendActive || fileList.lastIndex == -1) {
        return;
    }
    if (settings.SuperLumo) {
        random_.seed(static_cast<unsigned>(std::time(nullptr)));
    }
    if (p_.folder.FolderUnchanged(currentFolder, fileList.paths, settings)) {
        return;
    }
    if (settings.RereadFileList) {
        DropOpening();
        const std::u16string current = CurrentPath();
        PathList paths = p_.folder.ListFolder(currentFolder, settings);
        p_.folder.SortFileList(paths, settings);
        const int index = p_.folder.FindFileIndex(paths, current);
        fileList.Assign(std::move(paths), index);
        p_.window.Invalidate();
        p_.window.RepaintNow();
        return;
    }
    keySendActive = false;
    ShowMessage(settings.English ? u"File structure was changed, so stop key sending."
                                 : u"ファイル構成に変更があっため、キー送信を中止します。",
                MessageIcon::Warning);
    if (!settings.AssociatedIcon) {
        p_.window.SetIcons(IconSet::Crossed);
    }
}

void ViewerWindow::OnMenuOpened()
{
    if (settings.SlideShowActive && menuNesting_ == 0) {
        p_.window.StopTimer(kSlideShowTimer);
    }
    ++menuNesting_;
}

void ViewerWindow::OnMenuClosed()
{
    if (menuNesting_ == 0) {
        return;
    }
    if (settings.SlideShowActive && menuNesting_ == 1) {
        p_.window.StartTimer(kSlideShowTimer, settings.SlideShowInterval * 1000);
    }
    --menuNesting_;
    // A step whose picture came while the menu was open is carried out now.
    if (menuNesting_ == 0) {
        OnPictureDecoded();
    }
}

void ViewerWindow::OnScroll(bool vertical, ScrollCode code, int thumbPosition)
{
    ScrollBar& bar = vertical ? vscroll : hscroll;
    switch (code) {
    case ScrollCode::LineUp:
        bar.position -= ScrollStep();
        break;
    case ScrollCode::LineDown:
        bar.position += ScrollStep();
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

} // namespace lumo
