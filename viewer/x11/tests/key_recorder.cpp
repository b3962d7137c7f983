// Stands in for a file manager: a window named "filer" of the window class given as the argument
// ("pcmanfm" without one) that takes the keyboard focus and writes every key it gets to standard
// output, one line each ("+Down" pressed, "-Down" released).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    // Xvfb under load turns a connection away now and then.
    Display* display = nullptr;
    for (int attempt = 0; attempt < 100 && display == nullptr; ++attempt, ::usleep(20000)) {
        display = XOpenDisplay(nullptr);
    }
    if (display == nullptr) {
        std::fprintf(stderr, "key_recorder: no display\n");
        return 1;
    }
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 700, 0, 200, 200, 0, 0, 0xFFFFFF);
    XStoreName(display, window, "filer");
    char* windowClass = const_cast<char*>(argc > 1 ? argv[1] : "pcmanfm");
    XClassHint hint{windowClass, windowClass};
    XSetClassHint(display, window, &hint);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            std::printf("ready\n");
        } else if (event.type == KeyPress || event.type == KeyRelease) {
            const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
            std::printf("%c%s\n", event.type == KeyPress ? '+' : '-', name != nullptr ? name : "?");
        }
        std::fflush(stdout);
    }
}
