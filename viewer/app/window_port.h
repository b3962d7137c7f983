// The window itself as the window's logic needs it: painting, menus, dialogs, timers, placement,
// icons, tooltip. The Qt layer implements it; the tests fake it, so every gesture, command and mode
// can be checked without a display. The other ports have a header each; message boxes are the
// desktop port's (render_port.h), which the painter and the outputs share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/core/picture_record.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/render/render_port.h"
#include "viewer/render/view_geometry.h"

namespace lumo {

// Point, Rect (x, y, width, height), ScrollBar and MessageIcon are the view's own types.

enum class IconSet { Normal, Crossed, SlideShow };
enum class CursorShape { Arrow, Move };
enum class OpenTrigger { StartUp, Drop, OpenDialog, Forwarded };

// Window decoration as the modes combine it.
struct WindowFrame {
    bool popup = false;  // borderless (full screen)
    bool caption = true; // title bar and sizing frame
    bool menuBar = true;
    bool topMost = false;
    bool operator==(const WindowFrame&) const = default;
};

// Buttons and modifier keys at the time of a mouse message.
struct MouseState {
    bool left = false;
    bool right = false;
    bool middle = false;
    bool shift = false;
    bool ctrl = false;
};

struct MouseEvent {
    Point client; // position in the client area, in device pixels
    Point screen; // the same position on the screen, in desktop units
    MouseState state;
};

// Window timers of the main window.
inline constexpr int kSlideShowTimer = 1;
inline constexpr int kKeepAwakeTimer = 2;
inline constexpr int kKeepAwakeIntervalMs = 59000;

class WindowPort {
  public:
    virtual ~WindowPort() = default;

    // Painting: Invalidate queues a paint; RepaintNow paints before returning.
    virtual void Invalidate() = 0;
    virtual void RepaintNow() = 0;

    // Menus. Titles of the menu bar by position; items (both menus) by command number.
    virtual void SetMenuTitle(int position, const std::u16string& text) = 0;
    virtual void SetMenuItemText(int command, const std::u16string& text) = 0;
    virtual void EnableMenuItem(int command, bool enabled) = 0;
    virtual void CheckMenuItem(int command, bool checked) = 0;
    virtual void ShowContextMenu(Point screen) = 0;

    // The Open dialog; nothing when cancelled.
    virtual std::optional<std::u16string> AskOpenFile() = 0;

    virtual void StartTimer(int id, int milliseconds) = 0;
    virtual void StopTimer(int id) = 0;

    virtual void SetCursor(CursorShape shape) = 0;
    virtual void CaptureMouse(bool capture) = 0;

    // Device pixels per desktop unit (2 on a 2x screen, 1.25 or 1.5 on fractional ones). The
    // client area works in device pixels (its size, mouse positions in it, scroll positions), so
    // a picture at 100 % puts one of its pixels on one of the screen's; window rectangles, screen
    // positions and client sizes asked of ResizeClient are in desktop units.
    virtual double DevicePixelRatio() = 0;

    // Placement. Rectangles are outer window rectangles in screen coordinates.
    virtual Rect WindowRect() = 0;
    virtual bool IsMaximized() = 0;
    virtual Rect PrimaryScreen() = 0;
    // The primary screen without the panels the desktop reserves.
    virtual Rect WorkArea() = 0;
    virtual void SetFrame(const WindowFrame& frame) = 0;
    virtual void SetWindowRect(const Rect& rect) = 0;
    virtual void MoveWindow(Point topLeft) = 0;
    // Resizes the client area, keeping the window's position.
    virtual void ResizeClient(int width, int height) = 0;

    virtual void SetIcons(IconSet icons) = 0;
    // The file type's icon of `path` as the window icon.
    virtual void SetFileIcon(const std::u16string& path) = 0;

    // Tooltip over the client area; `delayMs` before showing, `durationMs` 0 = platform default.
    virtual void SetToolTip(const std::u16string& text, int delayMs, int durationMs) = 0;
    virtual void ActivateToolTip(bool active) = 0;

    // Keep-awake while a slide show runs.
    virtual void InhibitScreenSaver(bool inhibit) = 0;
    virtual void KeepAwakePulse() = 0;

    virtual void FocusWindow() = 0;
    // Ends the window's life (after the shell has done its close sequence).
    virtual void DestroyWindow() = 0;
    // Milliseconds since some fixed point.
    virtual uint64_t TickCount() = 0;
};

} // namespace lumo
