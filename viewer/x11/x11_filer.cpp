#include "viewer/x11/x11_filer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

namespace lumo {

struct X11Filer::Connection {
    Display* display = nullptr;
    Atom netWmPid = None;
    Atom netWmState = None;
    Atom netWmStateAbove = None;
    ~Connection()
    {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

namespace {

// Windows come and go behind our back; a request about one that is gone must not end the
// program (Xlib's default), only fail. The viewer runs on one thread, so a plain flag will do.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display) : display_(display)
    {
        XSync(display_, False);
        failed_ = false;
        previous_ = XSetErrorHandler(&ErrorTrap::Handle);
    }
    ~ErrorTrap()
    {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // True when a request since the trap was set failed.
    bool Failed()
    {
        XSync(display_, False);
        return failed_;
    }

  private:
    static int Handle(Display*, XErrorEvent*)
    {
        failed_ = true;
        return 0;
    }
    static inline bool failed_ = false;
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

bool Viewable(Display* display, Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

} // namespace

unsigned long KeysymForVirtualKey(int code)
{
    if (code >= 'A' && code <= 'Z') {
        return XK_a + static_cast<unsigned long>(code - 'A');
    }
    if (code >= '0' && code <= '9') {
        return XK_0 + static_cast<unsigned long>(code - '0');
    }
    if (code >= 0x60 && code <= 0x69) {
        return XK_KP_0 + static_cast<unsigned long>(code - 0x60);
    }
    if (code >= 0x70 && code <= 0x87) {
        return XK_F1 + static_cast<unsigned long>(code - 0x70);
    }
    static constexpr struct {
        int code;
        unsigned long keysym;
    } kKeys[] = {
        {0x08, XK_BackSpace},    {0x09, XK_Tab},         {0x0C, XK_Clear},       {0x0D, XK_Return},
        {0x10, XK_Shift_L},      {0x11, XK_Control_L},   {0x12, XK_Alt_L},       {0x13, XK_Pause},
        {0x14, XK_Caps_Lock},    {0x1B, XK_Escape},      {0x20, XK_space},       {0x21, XK_Prior},
        {0x22, XK_Next},         {0x23, XK_End},         {0x24, XK_Home},        {0x25, XK_Left},
        {0x26, XK_Up},           {0x27, XK_Right},       {0x28, XK_Down},        {0x2C, XK_Print},
        {0x2D, XK_Insert},       {0x2E, XK_Delete},      {0x5B, XK_Super_L},     {0x5C, XK_Super_R},
        {0x5D, XK_Menu},         {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},      {0x6C, XK_KP_Separator},
        {0x6D, XK_KP_Subtract},  {0x6E, XK_KP_Decimal},  {0x6F, XK_KP_Divide},   {0x90, XK_Num_Lock},
        {0x91, XK_Scroll_Lock},  {0xA0, XK_Shift_L},     {0xA1, XK_Shift_R},     {0xA2, XK_Control_L},
        {0xA3, XK_Control_R},    {0xA4, XK_Alt_L},       {0xA5, XK_Alt_R},       {0xBA, XK_semicolon},
        {0xBB, XK_equal},        {0xBC, XK_comma},       {0xBD, XK_minus},       {0xBE, XK_period},
        {0xBF, XK_slash},        {0xC0, XK_grave},       {0xDB, XK_bracketleft}, {0xDC, XK_backslash},
        {0xDD, XK_bracketright}, {0xDE, XK_apostrophe},
    };
    for (const auto& key : kKeys) {
        if (key.code == code) {
            return key.keysym;
        }
    }
    return 0;
}

std::unique_ptr<X11Filer> X11Filer::Open(WindowSource viewerWindow)
{
    auto connection = std::make_unique<Connection>();
    // A busy server may turn a connection away for a moment; without one there is no key sending
    // for the whole run, so it is worth a few tries.
    for (int attempt = 0; attempt < 5 && connection->display == nullptr; ++attempt) {
        if (attempt > 0) {
            ::usleep(50000);
        }
        connection->display = XOpenDisplay(nullptr);
    }
    if (connection->display == nullptr) {
        return nullptr;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(connection->display, &event, &error, &major, &minor)) {
        return nullptr;
    }
    connection->netWmPid = XInternAtom(connection->display, "_NET_WM_PID", False);
    connection->netWmState = XInternAtom(connection->display, "_NET_WM_STATE", False);
    connection->netWmStateAbove = XInternAtom(connection->display, "_NET_WM_STATE_ABOVE", False);
    return std::unique_ptr<X11Filer>(new X11Filer(std::move(connection), std::move(viewerWindow)));
}

X11Filer::X11Filer(std::unique_ptr<Connection> connection, WindowSource viewerWindow)
    : x_(std::move(connection)), viewer_(std::move(viewerWindow))
{
}

X11Filer::~X11Filer() = default;

// Ours: the viewer's window or anything inside it, or a window of this process (its dialogs).
bool X11Filer::IsOwnWindow(unsigned long window) const
{
    Display* d = x_->display;
    const Window root = DefaultRootWindow(d);
    const Window viewer = viewer_();
    for (Window current = window; current != None && current != root;) {
        if (current == viewer) {
            return true;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, current, x_->netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr) {
            const bool mine =
                format == 32 && count == 1 &&
                *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(::getpid());
            XFree(data);
            if (mine) {
                return true;
            }
        }
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (XQueryTree(d, current, &rootReturn, &parent, &children, &childCount) == 0) {
            break;
        }
        if (children != nullptr) {
            XFree(children);
        }
        current = parent;
    }
    return false;
}

bool X11Filer::CaptureFiler()
{
    filerFocus_ = None;
    Display* d = x_->display;
    ErrorTrap trap(d);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus == None || focus == PointerRoot || IsOwnWindow(focus) || trap.Failed()) {
        return false;
    }
    filerFocus_ = focus;
    return true;
}

void X11Filer::ClearFiler()
{
    filerFocus_ = None;
}

// Gives `window` the keyboard focus; true when it has it now.
bool X11Filer::Focus(unsigned long window)
{
    Display* d = x_->display;
    if (window == None || !Viewable(d, window)) {
        return false;
    }
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus == window;
}

// The viewer above other windows while the file manager has the focus, as window managers may
// raise what gets the focus. Nothing happens without a window manager.
void X11Filer::SetAbove(bool above)
{
    Display* d = x_->display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = viewer_();
    event.xclient.message_type = x_->netWmState;
    event.xclient.format = 32;
    event.xclient.data.l[0] = above ? 1 : 0; // add / remove
    event.xclient.data.l[1] = static_cast<long>(x_->netWmStateAbove);
    event.xclient.data.l[3] = 1; // from an application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void X11Filer::TypeKey(int code, bool press)
{
    const unsigned long keysym = KeysymForVirtualKey(code);
    const KeyCode keycode = keysym != 0 ? XKeysymToKeycode(x_->display, keysym) : 0;
    // A code without a key (0 for "no modifier") types nothing, as it would do nothing either.
    if (keycode != 0) {
        XTestFakeKeyEvent(x_->display, keycode, press ? True : False, CurrentTime);
    }
}

void X11Filer::SendFilerKey(bool next, const ViewerSettings& settings)
{
    if (filerFocus_ == None) {
        return; // no file manager: the keys would only reach the viewer itself
    }
    Display* d = x_->display;
    ErrorTrap trap(d);
    Window before = None;
    int revert = 0;
    XGetInputFocus(d, &before, &revert);
    if (settings.ActiveFiler) {
        SetAbove(true);
    }
    if (Focus(filerFocus_) && !trap.Failed()) {
        // No folder window here reports a view mode (QueryFilerViewMode is -1): the configured
        // keys are always the ones.
        const KeyPair keys = next ? settings.FilerNext : settings.FilerPrev;
        TypeKey(keys.modifier, true);
        TypeKey(keys.key, true);
        TypeKey(keys.key, false);
        TypeKey(keys.modifier, false);
        // The server has routed each key to the focused window before the focus moves on.
        XSync(d, False);
    }
    if (settings.ActiveFiler) {
        if (settings.WindowMode && !settings.AlwaysOnTop) {
            SetAbove(false);
        }
        Focus(viewer_());
    } else if (before != None && before != PointerRoot) {
        Focus(before);
    }
    XSync(d, False);
}

void X11Filer::FocusFiler()
{
    if (filerFocus_ == None) {
        return;
    }
    ErrorTrap trap(x_->display);
    Focus(filerFocus_);
    XFlush(x_->display);
}

} // namespace lumo
