#include "viewer/x11/x11_screen.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace lumo {

std::optional<Size> X11ScreenSize()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return std::nullopt;
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        return std::nullopt;
    }
    const int screen = DefaultScreen(display);
    const Size size{DisplayWidth(display, screen), DisplayHeight(display, screen)};
    XCloseDisplay(display);
    return size;
}

} // namespace lumo
