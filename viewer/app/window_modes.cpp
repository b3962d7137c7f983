/*
 * Switches the window between its framed and full-screen forms, keeps the framed rectangle in the
 * settings, and works out usable screen space and fitting zooms. ApplyWindowMode reads the
 * rectangle that RememberWindowRect stored, which is how the window returns to its old place after
 * full screen. The two calculations at the end use nothing but their arguments.
 */
#include "viewer/app/window_modes.h"

#include <algorithm>
#include <cmath>

namespace lumo {

WindowFrame ApplyWindowMode(WindowPort& port, const ViewerSettings& s)
{
    WindowFrame frame;
    if (s.WindowMode) {
        frame.popup = false;
        frame.caption = true;
        frame.topMost = s.AlwaysOnTop;
        frame.menuBar = s.ShowMenuBar;
        port.SetFrame(frame);
        port.SetWindowRect({s.WindowLeft, s.WindowTop, s.WindowWidth, s.WindowHeight});
    } else {
        frame.popup = true;
        frame.caption = false;
        frame.topMost = true;
        frame.menuBar = false;
        port.SetFrame(frame);
        const Rect screen = port.PrimaryScreen();
        port.SetWindowRect({0, 0, screen.width, screen.height});
    }
    port.RepaintNow();
    return frame;
}

void RememberWindowRect(WindowPort& port, ViewerSettings& s)
{
    // The full-screen rectangle must not overwrite the one that window mode will restore.
    if (!s.WindowMode) {
        return;
    }
    if (port.IsMaximized()) {
        const Rect screen = port.PrimaryScreen();
        s.WindowLeft = 0;
        s.WindowTop = 0;
        s.WindowWidth = screen.width;
        s.WindowHeight = screen.height;
        return;
    }
    const Rect r = port.WindowRect();
    s.WindowLeft = r.x;
    s.WindowTop = r.y;
    s.WindowWidth = r.width;
    s.WindowHeight = r.height;
}

// A panel spanning the full height cuts the left or right side, otherwise the top or bottom. On a
// 1920 x 1080 screen a panel at y 1040, 40 high, leaves 1920 x 1040; one covering the whole screen
// changes nothing.
Rect WorkAreaBesidePanel(const Rect& screen, const Rect& panel)
{
    int left = screen.x, top = screen.y;
    int right = screen.x + screen.width, bottom = screen.y + screen.height;
    const int pRight = panel.x + panel.width, pBottom = panel.y + panel.height;
    if (panel.y == top && pBottom == bottom) {
        if (pRight == right) {
            if (panel.x != left) {
                right = panel.x;
            }
        } else {
            left = pRight;
        }
    } else if (panel.y == top) {
        top = pBottom;
    } else {
        bottom = panel.y;
    }
    return {left, top, right - left, bottom - top};
}

int FitToScreenZoom(int width, int height, int step, const Rect& area)
{
    if (width <= 0 || height <= 0) {
        return 100;
    }
    // The tighter side decides: 4000 x 3000 in 1920 x 1040 gives 34 percent, which step 10 rounds
    // down to 30.
    const double ratio =
        std::min(static_cast<double>(area.width) / width, static_cast<double>(area.height) / height);
    const double percentage = std::floor(ratio * 100.0);
    int zoom = 0;
    if (step > 0) {
        zoom = step * static_cast<int>(std::floor(percentage / step));
    }
    // Also taken for a step of 0 or less. With step 50 those 34 percent round down to 0, so 34
    // itself is used.
    if (zoom <= 0) {
        zoom = std::max(1, static_cast<int>(std::min(percentage, 100.0)));
    }
    return std::min(zoom, 100);
}

} // namespace lumo
