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

// A tick of the keep-awake timer just sends its pulse; an id other than that is taken as a
// slide-show tick and steps forward through the same Next command a user would give.
void ViewerWindow::OnTimer(int id)
{
    if (closed_) {
        return;
    }
    if (id == kKeepAwakeTimer) {
        p_.window.KeepAwakePulse();
        return;
    }
    // The flag is up only while OnCommand runs, which tells a step made by the timer from a user's
    // own Next.
    slideShowStep_ = true;
    OnCommand(cmd::Next);
    slideShowStep_ = false;
    // Compared after the step, so the show ends on arriving at the last entry: with five files
    // lastIndex is 4, and the tick that moves from 3 to 4 stops it.
    if (fileList.index == fileList.lastIndex && settings.SlideShowActive) {
        SlideShowOff();
        StopSlideShowVisuals();
    }
}

void ViewerWindow::OnPaint(const std::function<void()>& draw)
{
    // The timer is held while a new entry is drawn and started afresh afterwards, so a slow
    // drawing doesn't eat into the display time. A repaint of the same entry leaves the running
    // interval alone.
    const bool newPicture = settings.SlideShowActive && fileList.index != paintedIndex_;
    if (newPicture) {
        p_.window.StopTimer(kSlideShowTimer);
    }
    if (draw) {
        draw();
    }
    // Cleared only after drawing, so a requested scroll reset lasts through one paint.
    resetScroll = false;
    if (newPicture) {
        p_.window.StartTimer(kSlideShowTimer, settings.SlideShowInterval * 1000);
        paintedIndex_ = fileList.index;
    }
}

PaintResult ViewerWindow::PaintView(Size fullClient, int barExtent, FramePainterPort& painter)
{
    bool shown = fileList.lastIndex >= 0 && p_.picture.Display() != nullptr;
    if (shown) {
        // A reduced decode covers the screen at the fit sizes; zoomed past its pixels, the whole
        // picture takes over (the client without scroll bars is the largest the view can be).
        const DisplayBitmap& display = *p_.picture.Display();
        const Size largest = ComputeDisplaySize(display.width(), display.height(), fullClient.width,
                                                fullClient.height, settings);
        if (p_.picture.NeedsWholeFor(largest)) {
            p_.picture.UseWholePicture();
            shown = p_.picture.Display() != nullptr;
        }
    }
    // While a step waits for its picture, the one shown stays and the texts name the entry coming.
    const bool opening = openingIndex() >= 0;
    const std::u16string status = shown && !opening ? FormatPictureStatus(record, settings, true, true) : u"";
    PaintRequest request;
    request.settings = &settings;
    request.fullClient = fullClient;
    request.bars = {barExtent, barExtent};
    request.display = shown ? p_.picture.Display() : nullptr;
    request.hasAlpha = p_.picture.HasAlpha();
    request.resetScroll = resetScroll;
    std::u16string path, member;
    request.list = ShownPosition(path, member);
    request.picture = record;
    request.pictureStatus = status;

    if (!shown) {
        // Bars left from the last picture would scroll nothing over a status message.
        vscroll.visible = false;
        hscroll.visible = false;
    }
    p_.picture.SetView(settings, request.fullClient, request.bars);
    std::optional<ScaledBlock> block;
    if (shown) {
        block = p_.picture.TakeScaledBlock();
    }
    const PaintedView painted = painter.PaintFrame(request, std::move(block), {vscroll, hscroll});
    vscroll = painted.scroll.vertical;
    hscroll = painted.scroll.horizontal;
    p_.picture.ShownNow();
    return painted.result;
}

void ViewerWindow::OnViewResized(Size deviceSize)
{
    p_.picture.SetViewSize(deviceSize);
}

void ViewerWindow::OnSize(int clientWidth, int clientHeight, bool minimized)
{
    if (minimized || closed_) {
        return;
    }
    // The remembered size starts at -1 x -1, so the first real size message gets past this test.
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
    // A click leaves the value as it was, 0 since the deactivation.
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
    // Only the outermost menu stops the timer; nested ones just raise the count that OnMenuClosed
    // works down.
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
    // With a submenu open the count is 2: its closing leaves the timer stopped, and the closing of
    // the outer menu starts a full new interval.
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
