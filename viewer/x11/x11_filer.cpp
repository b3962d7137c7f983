#include "viewer/x11/x11_filer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace lumo {

struct X11Filer::Connection {
    Display* display = nullptr;
    // An unmapped window of our own whose property changes give the server's time.
    Window stampWindow = None;
    Atom netWmPid = None;
    Atom netWmState = None;
    Atom netWmStateAbove = None;
    Atom netActiveWindow = None;
    Atom netSupportingWmCheck = None;
    Atom netWmWindowType = None;
    Atom netWmWindowTypeNormal = None;
    Atom wmState = None;
    Atom stamp = None;
    // The window types of the window manager's specification: the first of these a window lists
    // is its type (others are extensions it may put first).
    std::vector<Atom> standardTypes;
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

struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};

// The 32-bit items of a property of `type` (Xlib hands them out as longs); empty when missing.
std::vector<unsigned long> Items32(Display* display, Window window, Atom property, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, property, 0, 64, False, type, &actual, &format, &count, &after,
                           &raw) != Success) {
        return items;
    }
    const std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    if (data != nullptr && actual == type && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data.get());
        items.assign(values, values + count);
    }
    return items;
}

bool HasProperty(Display* display, Window window, Atom property)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &actual, &format, &count,
                           &after, &raw) != Success) {
        return false;
    }
    const std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    return actual != None;
}

// The parent of `window` (None for the root or a window that is gone) and its children.
struct Tree {
    Window parent = None;
    std::vector<Window> children; // bottom to top
};

Tree QueryTree(Display* display, Window window)
{
    Tree tree;
    Window root = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &tree.parent, &children, &count) == 0) {
        return {};
    }
    const std::unique_ptr<Window, XFreeDeleter> owned(children);
    if (children != nullptr) {
        tree.children.assign(children, children + count);
    }
    return tree;
}

// Whether `window` is `ancestor` or lies inside it.
bool IsInside(Display* display, Window window, Window ancestor)
{
    const Window root = DefaultRootWindow(display);
    for (Window current = window; current != None && current != root;
         current = QueryTree(display, current).parent) {
        if (current == ancestor) {
            return true;
        }
    }
    return false;
}

bool Viewable(Display* display, Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

bool SameNameFoldAZ(std::string_view a, std::string_view b)
{
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return fold(x) == fold(y); });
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

std::unique_ptr<X11Filer> X11Filer::Open(WindowSource viewerWindow, std::vector<std::string> filerClasses)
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
    Display* d = connection->display;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        return nullptr;
    }
    static const char* const kNames[] = {
        "_NET_WM_PID",
        "_NET_WM_STATE",
        "_NET_WM_STATE_ABOVE",
        "_NET_ACTIVE_WINDOW",
        "_NET_SUPPORTING_WM_CHECK",
        "_NET_WM_WINDOW_TYPE",
        "WM_STATE",
        "_LUMO_TIME_STAMP",
        "_NET_WM_WINDOW_TYPE_NORMAL", // the standard types from here on
        "_NET_WM_WINDOW_TYPE_DESKTOP",
        "_NET_WM_WINDOW_TYPE_DOCK",
        "_NET_WM_WINDOW_TYPE_TOOLBAR",
        "_NET_WM_WINDOW_TYPE_MENU",
        "_NET_WM_WINDOW_TYPE_UTILITY",
        "_NET_WM_WINDOW_TYPE_SPLASH",
        "_NET_WM_WINDOW_TYPE_DIALOG",
        "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
        "_NET_WM_WINDOW_TYPE_POPUP_MENU",
        "_NET_WM_WINDOW_TYPE_TOOLTIP",
        "_NET_WM_WINDOW_TYPE_NOTIFICATION",
        "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_WINDOW_TYPE_DND",
    };
    constexpr int kCount = static_cast<int>(std::size(kNames));
    constexpr int kFirstType = 8;
    Atom atoms[kCount] = {};
    if (XInternAtoms(d, const_cast<char**>(kNames), kCount, False, atoms) == 0) {
        return nullptr;
    }
    connection->netWmPid = atoms[0];
    connection->netWmState = atoms[1];
    connection->netWmStateAbove = atoms[2];
    connection->netActiveWindow = atoms[3];
    connection->netSupportingWmCheck = atoms[4];
    connection->netWmWindowType = atoms[5];
    connection->wmState = atoms[6];
    connection->stamp = atoms[7];
    connection->netWmWindowTypeNormal = atoms[kFirstType];
    connection->standardTypes.assign(atoms + kFirstType, atoms + kCount);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    connection->stampWindow = XCreateWindow(d, DefaultRootWindow(d), -1, -1, 1, 1, 0, 0, InputOnly,
                                            CopyFromParent, CWEventMask, &attributes);
    return std::unique_ptr<X11Filer>(
        new X11Filer(std::move(connection), std::move(viewerWindow), std::move(filerClasses)));
}

X11Filer::X11Filer(std::unique_ptr<Connection> connection, WindowSource viewerWindow,
                   std::vector<std::string> classes)
    : x_(std::move(connection)), viewer_(std::move(viewerWindow)), classes_(std::move(classes))
{
}

X11Filer::~X11Filer() = default;

// Ours: the viewer's window or anything inside it, or a window of this process (its dialogs).
bool X11Filer::IsOwnWindow(unsigned long window) const
{
    Display* d = x_->display;
    const Window root = DefaultRootWindow(d);
    const Window viewer = viewer_();
    for (Window current = window; current != None && current != root;
         current = QueryTree(d, current).parent) {
        if (current == viewer) {
            return true;
        }
        const std::vector<unsigned long> pid = Items32(d, current, x_->netWmPid, XA_CARDINAL);
        if (pid.size() == 1 && pid[0] == static_cast<unsigned long>(::getpid())) {
            return true;
        }
    }
    return false;
}

// The running window manager's check window, None without one. A window manager that ended
// leaves the root's property behind; its window is gone then or no longer points to itself.
unsigned long X11Filer::WindowManager() const
{
    Display* d = x_->display;
    const std::vector<unsigned long> check =
        Items32(d, DefaultRootWindow(d), x_->netSupportingWmCheck, XA_WINDOW);
    if (check.size() != 1) {
        return None;
    }
    const std::vector<unsigned long> self = Items32(d, check[0], x_->netSupportingWmCheck, XA_WINDOW);
    return self.size() == 1 && self[0] == check[0] ? check[0] : None;
}

// The top-level client window that holds `window`: the nearest one up from it with WM_STATE, which
// a window manager puts on each window it manages, or the one below the frame when the focus sits
// on the frame. Without a window manager (`managed` false) no window has WM_STATE and the top-level
// window itself is the client. None when there is no client, as for the window manager's own windows.
unsigned long X11Filer::ClientOf(unsigned long window, bool managed) const
{
    Display* d = x_->display;
    const Window root = DefaultRootWindow(d);
    Window top = None;
    for (Window current = window; current != None && current != root;
         current = QueryTree(d, current).parent) {
        if (HasProperty(d, current, x_->wmState)) {
            return current;
        }
        top = current;
    }
    if (top == None) {
        return None;
    }
    // A frame holds its client a level or two down, next to the decoration's own windows.
    std::vector<Window> level = QueryTree(d, top).children;
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<Window> below;
        for (auto it = level.rbegin(); it != level.rend(); ++it) {
            if (HasProperty(d, *it, x_->wmState)) {
                return *it;
            }
            const std::vector<Window> children = QueryTree(d, *it).children;
            below.insert(below.end(), children.begin(), children.end());
        }
        level = std::move(below);
    }
    return managed ? None : top;
}

// A file manager's main window: mapped, seen by the window manager (no override-redirect menu or
// tooltip), of the normal type (not a dock, panel, desktop or dialog) and of a listed class.
bool X11Filer::IsFileManager(unsigned long client) const
{
    Display* d = x_->display;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, client, &attributes) == 0 || attributes.override_redirect ||
        attributes.map_state != IsViewable) {
        return false;
    }
    for (unsigned long type : Items32(d, client, x_->netWmWindowType, XA_ATOM)) {
        const auto& standard = x_->standardTypes;
        if (std::find(standard.begin(), standard.end(), type) != standard.end()) {
            if (type != x_->netWmWindowTypeNormal) {
                return false;
            }
            break;
        }
    }
    XClassHint hint{};
    if (XGetClassHint(d, client, &hint) == 0) {
        return false;
    }
    const std::unique_ptr<char, XFreeDeleter> name(hint.res_name);
    const std::unique_ptr<char, XFreeDeleter> windowClass(hint.res_class);
    return std::any_of(classes_.begin(), classes_.end(), [&](const std::string& listed) {
        return (name != nullptr && SameNameFoldAZ(name.get(), listed)) ||
               (windowClass != nullptr && SameNameFoldAZ(windowClass.get(), listed));
    });
}

bool X11Filer::CaptureFiler()
{
    filerWindow_ = None;
    filerFocus_ = None;
    Display* d = x_->display;
    ErrorTrap trap(d);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(d) || IsOwnWindow(focus)) {
        return false;
    }
    const Window manager = WindowManager();
    // With nothing else focused, the window manager holds the focus in a window of its own.
    if (manager != None && IsInside(d, focus, manager)) {
        return false;
    }
    const Window client = ClientOf(focus, manager != None);
    if (client == None || client == manager || IsOwnWindow(client) || !IsFileManager(client) ||
        trap.Failed()) {
        return false;
    }
    filerWindow_ = client;
    // The control that had the focus inside it gets the keys; the frame around it is no control.
    filerFocus_ = IsInside(d, focus, client) ? focus : client;
    return true;
}

void X11Filer::ClearFiler()
{
    filerWindow_ = None;
    filerFocus_ = None;
}

unsigned long X11Filer::FocusNow() const
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x_->display, &focus, &revert);
    return focus;
}

bool X11Filer::HasFocusInside(unsigned long window) const
{
    const Window focus = FocusNow();
    return focus != None && focus != PointerRoot && IsInside(x_->display, focus, window);
}

// A window manager moves the focus on its own time, and one that declines never says so: the wait
// is bounded, long enough for a busy one, short enough that a refusal costs a step little.
bool X11Filer::WaitForFocusInside(unsigned long window) const
{
    constexpr int kPolls = 200;
    constexpr useconds_t kPollMicroseconds = 5000;
    for (int poll = 0;; ++poll) {
        if (HasFocusInside(window)) {
            return true;
        }
        if (poll == kPolls) {
            return false;
        }
        ::usleep(kPollMicroseconds);
    }
}

// The server's time now. A window manager weighs a focus request's time against the user's last
// input, and a stale one (or none) may be refused as focus stealing.
unsigned long X11Filer::ServerTime()
{
    Display* d = x_->display;
    static const unsigned char kNothing = 0;
    XChangeProperty(d, x_->stampWindow, x_->stamp, XA_INTEGER, 8, PropModeAppend, &kNothing, 0);
    XEvent event{};
    XWindowEvent(d, x_->stampWindow, PropertyChangeMask, &event);
    return event.xproperty.time;
}

// Asks the window manager to activate `client`, as an application asking for itself would: with
// a window manager running, focus set behind its back is undone, and a full-screen window given the
// focus that way loses it again at the next change.
void X11Filer::RequestActivation(unsigned long client)
{
    Display* d = x_->display;
    const Window manager = WindowManager();
    const Window focus = FocusNow();
    const Window active = focus != None && focus != PointerRoot ? ClientOf(focus, manager != None) : None;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = client;
    event.xclient.message_type = x_->netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // from an application
    event.xclient.data.l[1] = static_cast<long>(ServerTime());
    event.xclient.data.l[2] = static_cast<long>(active);
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);
}

// Gives `window`, which lies inside the top-level client window `client`, the keyboard focus;
// true once it has it, so that no key is typed into another window.
bool X11Filer::Focus(unsigned long window, unsigned long client)
{
    Display* d = x_->display;
    if (window == None || !Viewable(d, window)) {
        return false;
    }
    if (WindowManager() != None && client != None) {
        if (!HasFocusInside(client)) {
            RequestActivation(client);
            if (!WaitForFocusInside(client)) {
                return false;
            }
        }
        if (window == client || HasFocusInside(window)) {
            return true;
        }
        // The window manager focused the top-level window; the control inside it that had the
        // focus when the file arrived gets it back.
    }
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    return FocusNow() == window;
}

// The viewer above other windows while the file manager has the focus, as window managers raise
// the window they activate.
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
    const Window before = FocusNow();
    if (settings.ActiveFiler) {
        SetAbove(true);
    }
    if (Focus(filerFocus_, filerWindow_) && !trap.Failed()) {
        // No file manager here reports its view mode, so the configured keys are always the ones.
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
        Focus(viewer_(), viewer_());
    } else if (before != None && before != PointerRoot) {
        Focus(before, ClientOf(before, WindowManager() != None));
    }
    XSync(d, False);
}

void X11Filer::FocusFiler()
{
    if (filerFocus_ == None) {
        return;
    }
    ErrorTrap trap(x_->display);
    Focus(filerFocus_, filerWindow_);
    XFlush(x_->display);
}

} // namespace lumo
