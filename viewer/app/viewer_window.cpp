/*
 * Holds the helpers that opening, commands and painting build on: what is shown, the title, menu
 * and tool tip state, and the size of the window. They work on the public state (settings,
 * fileList, record) and reach everything outside through the ports in p_. In picture-only mode
 * ApplyOpenStyle sets the frame, has the window fitted to the picture and then repaints; the zoom
 * and size found on the way are written back to settings.
 */
#include "viewer/app/viewer_window.h"

#include "viewer/render/paint.h"

#include <algorithm>
#include <ctime>

#include "platform/platform.h"
#include "viewer/app/status_texts.h"
#include "viewer/app/window_modes.h"
#include "viewer/core/command_ids.h"

namespace lumo {

namespace {

// Smallest window the user may drag to outside picture-only mode.
constexpr Point kMinTrackSize{320, 240};

} // namespace

std::u16string ForwardedPath(const std::string& forwardBuffer)
{
    if (forwardBuffer.empty()) {
        return {};
    }
    // The hand-over text is the path in double quotes; whatever the first and last characters
    // are, they go. A one-character text leaves nothing.
    if (forwardBuffer.size() < 2) {
        return {};
    }
    // "/pics/b.png" in its quotes is 13 characters, of which the 11 in the middle are kept. A text
    // of just two characters gives an empty path.
    return AnsiToWide(std::string_view(forwardBuffer).substr(1, forwardBuffer.size() - 2));
}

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

std::u16string ViewerWindow::CurrentPath() const
{
    return fileList.Current();
}

bool ViewerWindow::PictureShown() const
{
    // Both are needed: a picture still held does not count once the list is empty.
    return fileList.lastIndex >= 0 && p_.picture.HasPicture();
}

bool ViewerWindow::WholePictureAtHand()
{
    const WholePicture whole = p_.picture.UseWholePicture();
    if (whole != WholePicture::Ready) {
        // Every answer but Ready is reported here, so a caller only has to give up on false.
        ShowMessage(WholePictureMissingText(whole, settings.English), MessageIcon::Error);
    }
    return whole == WholePicture::Ready;
}

ListPosition ViewerWindow::ShownPosition(std::u16string& path, std::u16string& member) const
{
    ListPosition list;
    // Removing the only entry leaves it in the list, past the last index: no file is open.
    list.listEmpty = fileList.paths.empty() || fileList.lastIndex < 0;
    const bool opening = opening_ >= 0;
    path = opening ? fileList.paths[static_cast<size_t>(opening_)] : CurrentPath();
    member = opening ? std::u16string() : p_.picture.MemberName();
    list.currentPath = path;
    list.fileIndex = opening ? opening_ : fileList.index;
    list.lastFileIndex = fileList.lastIndex;
    list.subIndex = opening ? 0 : p_.picture.SubIndex();
    // The members of an entry still waiting are not known yet, and those of the picture layer
    // belong to the entry before it.
    list.lastSubIndex = opening ? -1 : p_.picture.LastSubIndex();
    list.memberName = member;
    return list;
}

std::u16string ViewerWindow::Title() const
{
    // The position refers to these two strings, so they must live until the title is built.
    std::u16string path, member;
    return BuildViewTitle(ShownPosition(path, member), settings);
}

Point ViewerWindow::MinimumTrackSize() const
{
    return settings.CgOnlyMode ? Point{0, 0} : kMinTrackSize;
}

void ViewerWindow::ClampScroll(ScrollBar& bar) const
{
    // The last position that still fills a page: maximum 1000 and page 300 give 701, so 800 is
    // pulled back to 701.
    const int upper = bar.maximum - bar.page + 1;
    if (upper >= 0 && bar.position > upper) {
        bar.position = upper;
    }
    if (bar.position < 0) {
        bar.position = 0;
    }
}

int ViewerWindow::ScrollStep() const
{
    // Adding 0.5 rounds to the nearest pixel: 25 at a ratio of 1.5 is 37.5 and gives 38.
    return static_cast<int>(settings.ScrollDot * p_.window.DevicePixelRatio() + 0.5);
}

void ViewerWindow::ShowMessage(std::u16string_view text, MessageIcon icon)
{
    p_.desktop.ShowMessage(text, u"Lumo64", icon);
}

void ViewerWindow::RefreshMenuState()
{
    UpdateMenuState(p_.window, settings,
                    {PictureShown(), &record, fileList.lastIndex, p_.picture.AnimationRunning()});
}

void ViewerWindow::RefreshToolTip()
{
    if (!toolTip_) {
        return;
    }
    // Switched off first, so that the early return for a missing file leaves no tip about the file
    // before.
    p_.window.ActivateToolTip(false);
    const std::u16string path = CurrentPath();
    if (path.empty() || !p_.folder.FileExists(path)) {
        return;
    }
    FileFacts facts;
    ReadFileFacts(path, facts);
    facts.typeName = p_.folder.TypeName(path);
    const int delay = static_cast<int>(settings.ShowToolTip * 1000.0);
    const int duration =
        settings.HideToolTip != 0.0
            ? static_cast<int>(static_cast<uint16_t>(static_cast<int>(settings.HideToolTip * 1000.0)))
            : 0;
    p_.window.SetToolTip(BuildInfoText(path, PictureShown(), record, facts, settings), delay, duration);
    p_.window.ActivateToolTip(true);
}

void ViewerWindow::StopSlideShowVisuals()
{
    p_.window.CheckMenuItem(cmd::SlideShow, false);
    p_.window.SetIcons(IconSet::Normal);
    p_.window.StopTimer(kSlideShowTimer);
    p_.window.StopTimer(kKeepAwakeTimer);
    p_.window.InhibitScreenSaver(false);
}

// Clears the flag only. The timers, menu mark, icon and screen saver are left to
// StopSlideShowVisuals, so ending a show fully takes both.
void ViewerWindow::SlideShowOff()
{
    settings.SlideShowActive = false;
}

void ViewerWindow::FitWindowToPicture(bool fitZoom)
{
    // The picture's pixels are device pixels; the window is placed in desktop units.
    const double ratio = p_.window.DevicePixelRatio();
    if (fitZoom) {
        Rect area = p_.window.WorkArea();
        // A work area of 1920 x 1040 at a ratio of 2 is 3840 x 2080 device pixels, the unit of the
        // picture's size.
        area.width = static_cast<int>(area.width * ratio);
        area.height = static_cast<int>(area.height * ratio);
        settings.ZoomPercent = FitToScreenZoom(record.width, record.height, settings.ZoomStep, area);
    }
    // Undoes that ratio for the window: 4000 pixels at 25% are 1000 units wide at a ratio of 1,
    // and 500 at 2.
    const double scale = settings.ZoomPercent / 100.0 / ratio;
    // At 1% a picture 30 pixels wide would round to 0, so the client keeps at least one unit.
    const int width = std::max(1, static_cast<int>(record.width * scale + 0.5));
    const int height = std::max(1, static_cast<int>(record.height * scale + 0.5));
    p_.window.ResizeClient(width, height);
    settings.WindowWidth = width;
    settings.WindowHeight = height;
}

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
        // Outside window mode the menu bar and caption stay as they are in frame_, so leaving
        // picture-only mode does not bring them into full screen.
        if (settings.WindowMode) {
            frame_.menuBar = true;
            frame_.caption = true;
        }
        p_.window.SetFrame(frame_);
    }
}

void ViewerWindow::ApplyOpenStyle()
{
    // Comes before the repaint because it may resize the client, and the paint should show the
    // final size.
    ApplyPictureOnlyFrame();
    p_.window.Invalidate();
    p_.window.RepaintNow();
}

} // namespace lumo
