/*
 * Reads the default screen's pixel size and its ICC profile, each over a short-lived connection
 * that closes on return; a failed lookup gives an empty result.
 */
#include "viewer/x11/x11_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace lumo {
namespace {

// unique_ptr skips the deleter for null, so a failed XOpenDisplay never reaches XCloseDisplay.
struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

DisplayPtr OpenDefaultDisplay()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return nullptr;
    }
    return DisplayPtr(XOpenDisplay(name));
}

// A profile larger than this is no display's (real ones are a few kilobytes; those with large
// lookup tables a few hundred).
constexpr long kMaxProfileBytes = 16L << 20;

} // namespace

std::optional<Size> X11ScreenSize()
{
    const DisplayPtr display = OpenDefaultDisplay();
    if (!display) {
        return std::nullopt;
    }
    const int screen = DefaultScreen(display.get());
    return Size{DisplayWidth(display.get(), screen), DisplayHeight(display.get(), screen)};
}

std::vector<uint8_t> X11DisplayProfile()
{
    const DisplayPtr display = OpenDefaultDisplay();
    if (!display) {
        return {};
    }
    const int screen = DefaultScreen(display.get());
    // Screen 0 uses the bare name; screen 1 reads _ICC_PROFILE_1.
    const std::string name = screen == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(screen);
    // True looks the atom up without creating it: None means the name is unknown to the server, so
    // no window can have the property.
    const Atom atom = XInternAtom(display.get(), name.c_str(), True);
    if (atom == None) {
        return {};
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units whatever the format.
    const int status =
        XGetWindowProperty(display.get(), RootWindow(display.get(), screen), atom, 0, kMaxProfileBytes / 4,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data);
    // Owned before the checks below, so the early return frees Xlib's buffer too.
    const std::unique_ptr<unsigned char, decltype(&XFree)> owned(data, &XFree);
    // Format 8 makes `count` a byte count; a nonzero `after` means the profile exceeds the limit,
    // and a truncated one is dropped whole.
    if (status != Success || data == nullptr || type != XA_CARDINAL || format != 8 || after != 0) {
        return {};
    }
    return std::vector<uint8_t>(data, data + count);
}

} // namespace lumo
