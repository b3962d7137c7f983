// The window's logic, the mouse: clicks, chords, drags and the wheel turned into commands.
#include "viewer/app/viewer_window.h"

#include <algorithm>
#include <ctime>

#include "platform/platform.h"
#include "viewer/app/status_texts.h"
#include "viewer/app/window_modes.h"
#include "viewer/core/command_ids.h"
#include "viewer/render/paint.h"

namespace lumo {

void ViewerWindow::OnMouseMove(const MouseEvent& e)
{
    if (!e.state.left || !(PictureShown() || settings.CgOnlyMode)) {
        if (!e.state.left || !settings.CgOnlyMode) {
            p_.window.SetCursor(CursorShape::Arrow);
        }
        return;
    }
    if (suppressLeftUp_ || e.screen == down_.screen) {
        return;
    }
    p_.window.SetCursor(CursorShape::Move);
    p_.window.CaptureMouse(true);
    if (settings.CgOnlyMode) {
        p_.window.MoveWindow(
            {down_.window.x + e.screen.x - down_.screen.x, down_.window.y + e.screen.y - down_.screen.y});
        return;
    }
    // The window stays put while the picture is dragged, so the pointer's way over the client,
    // in device pixels, is the way the picture moves: it stays under the pointer at every scale.
    const int dx = e.client.x - down_.client.x;
    const int dy = e.client.y - down_.client.y;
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

void ViewerWindow::OnLeftDown(const MouseEvent& e)
{
    down_.screen = e.screen;
    down_.client = e.client;
    down_.v = vscroll;
    down_.h = hscroll;
    down_.window = p_.window.WindowRect();
}

// Two flags can use up a release before it counts as a click: suppressLeftUp_ after a wheel zoom,
// and leftArmed_ at 0 after the right button was let go during the press. Each swallows one
// release and resets itself.
void ViewerWindow::OnLeftUp(const MouseEvent& e)
{
    if (suppressLeftUp_) {
        suppressLeftUp_ = false;
        return;
    }
    panning_ = false;
    p_.window.CaptureMouse(false);
    p_.window.SetCursor(CursorShape::Arrow);
    if (leftArmed_ == 0) {
        leftArmed_ = 1;
        return;
    }
    if (e.screen == down_.screen) {
        // With activation at anything but 1, the click runs no command and only sets it back to 1,
        // so the next click counts.
        if (activation == 1) {
            if (e.state.right) {
                // The right button is still down; clearing rightChord_ keeps its release from
                // opening the context menu.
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
    // Treated as an ordinary press, so that the release that follows is compared with this point
    // and not with an older one.
    OnLeftDown(e);
}

void ViewerWindow::OnRightUp(const MouseEvent& e)
{
    if (rightChord_ == 0) {
        rightChord_ = 1;
        return;
    }
    if (e.state.left) {
        // The left button is still down, and its release must not also step to the next file.
        leftArmed_ = 0;
        OnCommand(cmd::FitOut);
        return;
    }
    p_.window.ShowContextMenu(e.screen);
}

void ViewerWindow::OnMiddleDown(const MouseEvent& e)
{
    if (e.state.right) {
        // Marked at the press already, since the right button may be let go before the middle one.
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
            if (m.right) {
                rightChord_ = 0;
            }
            hscroll.position += forward ? -ScrollStep() : ScrollStep();
            ClampScroll(hscroll);
        }
    } else if (vscroll.visible) {
        vscroll.position += forward ? -ScrollStep() : ScrollStep();
        ClampScroll(vscroll);
    }
    p_.window.Invalidate();
}

} // namespace lumo
