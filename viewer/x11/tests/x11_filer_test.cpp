// Key sending against a real X server (run under Xvfb). A window of a separate X connection
// stands in for the file manager and records the keys it gets; another one is the viewer.
#include "viewer/x11/x11_filer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "viewer/app/tests/fake_ports.h"
#include "viewer/app/viewer_window.h"
#include "viewer/core/command_ids.h"

// Last: Xlib's macros (None, Bool, Status...) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace lumo {
namespace {

// Xvfb under load refuses a connection now and then; a moment later it takes it.
Display* OpenDisplay()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) {
            return display;
        }
        ::usleep(20000);
    }
    return nullptr;
}

// One X client with one mapped window.
class Client {
  public:
    explicit Client(bool markAsThisProcess, Window parent = None)
    {
        display_ = OpenDisplay();
        if (display_ == nullptr) {
            return;
        }
        const Window root = DefaultRootWindow(display_);
        window_ = XCreateSimpleWindow(display_, parent != None ? parent : root, 0, 0, 100, 100, 0, 0, 0);
        if (markAsThisProcess) {
            const unsigned long pid = static_cast<unsigned long>(::getpid());
            XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        }
        XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(display_, window_);
        for (XEvent e; XWindowEvent(display_, window_, StructureNotifyMask, &e), e.type != MapNotify;) {
        }
        XSync(display_, False);
    }
    ~Client()
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool ok() const { return display_ != nullptr; }
    // WM_CLASS: the instance and the class name.
    void SetClass(const char* instance, const char* windowClass)
    {
        XClassHint hint{const_cast<char*>(instance), const_cast<char*>(windowClass)};
        XSetClassHint(display_, window_, &hint);
        XSync(display_, False);
    }
    void SetAtoms(const char* property, std::vector<const char*> names)
    {
        std::vector<Atom> atoms;
        for (const char* name : names) {
            atoms.push_back(XInternAtom(display_, name, False));
        }
        XChangeProperty(display_, window_, XInternAtom(display_, property, False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                        static_cast<int>(atoms.size()));
        XSync(display_, False);
    }
    // What a window manager puts on the windows it manages.
    void MarkManaged()
    {
        const Atom wmState = XInternAtom(display_, "WM_STATE", False);
        const long state[2] = {NormalState, None};
        XChangeProperty(display_, window_, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state), 2);
        XSync(display_, False);
    }
    void SetOverrideRedirect()
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XChangeWindowAttributes(display_, window_, CWOverrideRedirect, &attributes);
        XSync(display_, False);
    }
    Display* display() const { return display_; }
    Window window() const { return window_; }
    void Focus() const
    {
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
    }
    void Destroy()
    {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }
    // The keys received so far, as "+Down" for a press and "-Down" for a release.
    std::vector<std::string> Keys()
    {
        XSync(display_, False);
        std::vector<std::string> keys;
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == KeyPress || e.type == KeyRelease) {
                const char* name = XKeysymToString(XLookupKeysym(&e.xkey, 0));
                keys.push_back((e.type == KeyPress ? "+" : "-") + std::string(name != nullptr ? name : "?"));
            }
        }
        return keys;
    }

  private:
    Display* display_ = nullptr;
    Window window_ = None;
};

Window FocusNow(const Client& client)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(client.display(), &focus, &revert);
    return focus;
}

using Keys = std::vector<std::string>;

class X11FilerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(viewerWindow.ok() && filerWindow.ok()) << "no X display";
        filerWindow.SetClass("pcmanfm", "Pcmanfm");
        filer = X11Filer::Open([this] { return viewerWindow.window(); }, {"pcmanfm", "Thunar"});
        ASSERT_NE(filer, nullptr);
        session.initial.English = true;
        for (const char16_t* name : {u"/pics/a.png", u"/pics/b.png", u"/pics/c.png"}) {
            folder.files.insert(name);
        }
    }
    // Started from the file manager: it has the focus when the viewer opens the file.
    Client viewerWindow{true};
    Client filerWindow{false};
    std::unique_ptr<X11Filer> filer;
    fakes::FakeWindow win;
    fakes::FakeFolder folder;
    fakes::FakePicture picture;
    fakes::FakeSession session;
};

// Which window a capture takes when `focus` has the keyboard: none for a window that is no file
// manager's.
struct CaptureCase {
    const char* what;
    Window focus;
    Window filerFocus;
    Window filerWindow;
};

template <size_t N> void ExpectCaptures(Display* display, X11Filer& filer, const CaptureCase (&cases)[N])
{
    for (const CaptureCase& c : cases) {
        XSetInputFocus(display, c.focus, RevertToParent, CurrentTime);
        XSync(display, False);
        EXPECT_EQ(filer.CaptureFiler(), c.filerFocus != 0) << c.what;
        EXPECT_EQ(filer.filerFocus(), c.filerFocus) << c.what;
        EXPECT_EQ(filer.filerWindow(), c.filerWindow) << c.what;
    }
}

TEST_F(X11FilerTest, CapturesTheFocusedWindowOfAFileManagerOnly)
{
    Client dialog(true); // another window of this process, as a message box would be
    dialog.SetClass("pcmanfm", "Pcmanfm");
    Client inside(false, viewerWindow.window());
    Client control(false, filerWindow.window()); // a control of the file manager's own
    Client terminal(false);
    terminal.SetClass("xterm", "XTerm");
    Client unnamed(false);
    Client byInstance(false);
    byInstance.SetClass("THUNAR", "Other");
    Client byClass(false);
    byClass.SetClass("other", "PCMANFM");
    Client desktop(false); // the desktop that a file manager draws
    desktop.SetClass("pcmanfm", "Pcmanfm");
    desktop.SetAtoms("_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
    Client dock(false);
    dock.SetClass("pcmanfm", "Pcmanfm");
    dock.SetAtoms("_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_NORMAL"});
    Client extendedNormal(false); // a type of a desktop's own ahead of the standard one
    extendedNormal.SetClass("pcmanfm", "Pcmanfm");
    extendedNormal.SetAtoms("_NET_WM_WINDOW_TYPE",
                            {"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL"});
    Client menu(false);
    menu.SetClass("pcmanfm", "Pcmanfm");
    menu.SetOverrideRedirect();
    const Window none = 0;
    const CaptureCase cases[] = {
        {"file manager", filerWindow.window(), filerWindow.window(), filerWindow.window()},
        {"its control", control.window(), control.window(), filerWindow.window()},
        {"instance name, other case", byInstance.window(), byInstance.window(), byInstance.window()},
        {"class name, other case", byClass.window(), byClass.window(), byClass.window()},
        {"normal type after another", extendedNormal.window(), extendedNormal.window(),
         extendedNormal.window()},
        {"viewer", viewerWindow.window(), none, none},
        {"inside the viewer", inside.window(), none, none},
        {"dialog of this process", dialog.window(), none, none},
        {"terminal", terminal.window(), none, none},
        {"no class", unnamed.window(), none, none},
        {"desktop", desktop.window(), none, none},
        {"dock", dock.window(), none, none},
        {"override-redirect", menu.window(), none, none},
        {"pointer root", PointerRoot, none, none},
        {"root", DefaultRootWindow(filerWindow.display()), none, none},
    };
    ExpectCaptures(filerWindow.display(), *filer, cases);
}

// A window manager announces itself on the root window; from then on only the windows it manages
// (marked with WM_STATE) are programs' windows, and its own window is never one.
TEST_F(X11FilerTest, UnderAWindowManagerOnlyItsClientsCount)
{
    Display* d = filerWindow.display();
    const Window root = DefaultRootWindow(d);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Client manager(false); // the window manager's own window, holding the focus when nothing else does
    manager.SetClass("pcmanfm", "Pcmanfm");
    manager.MarkManaged();
    Client frame(false); // a frame around a managed file manager
    Client managed(false, frame.window());
    managed.SetClass("pcmanfm", "Pcmanfm");
    managed.MarkManaged();
    const auto announce = [&](Window target) {
        const Window value = manager.window();
        XChangeProperty(d, target, check, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(d, False);
    };
    struct Retire {
        Display* d;
        Window root;
        Atom check;
        ~Retire()
        {
            XDeleteProperty(d, root, check);
            XSync(d, False);
        }
    } retire{d, root, check};
    announce(root);
    announce(manager.window());

    const Window none = 0;
    const CaptureCase cases[] = {
        {"managed window", managed.window(), managed.window(), managed.window()},
        {"its frame", frame.window(), managed.window(), managed.window()},
        {"window manager's own", manager.window(), none, none},
        {"unmanaged window", filerWindow.window(), none, none},
    };
    ExpectCaptures(d, *filer, cases);

    // A window manager that ended leaves the root's property behind, its window no longer
    // pointing to itself: the windows are unmanaged again.
    XDeleteProperty(d, manager.window(), check);
    XSync(d, False);
    filerWindow.Focus();
    EXPECT_TRUE(filer->CaptureFiler());
    EXPECT_EQ(filer->filerWindow(), filerWindow.window());
}

TEST_F(X11FilerTest, StepsTypeTheConfiguredKeysIntoTheFileManager)
{
    ViewerWindow viewer{{win, win, folder, picture, session, filer.get(), nullptr}};
    filerWindow.Focus();
    viewer.StartUp(u"/pics/b.png");
    ASSERT_EQ(filer->filerFocus(), filerWindow.window());
    viewerWindow.Focus();
    viewer.OnActivate(true, false);
    ASSERT_TRUE(viewer.keySendActive);

    viewer.OnCommand(cmd::Next);
    EXPECT_EQ(filerWindow.Keys(), (Keys{"+Down", "-Down"}));
    EXPECT_EQ(FocusNow(viewerWindow), viewerWindow.window()); // the viewer has the keyboard back
    viewer.OnCommand(cmd::Prev);
    viewer.OnCommand(cmd::Prev);
    EXPECT_EQ(filerWindow.Keys(), (Keys{"+Up", "-Up", "+Up", "-Up"}));
    viewer.OnCommand(cmd::Prev); // on the first file: no step, no key
    EXPECT_EQ(filerWindow.Keys(), Keys{});

    viewer.settings.FilerNext = {16, 40}; // SHIFT+DOWN
    viewer.OnCommand(cmd::Next);
    EXPECT_EQ(filerWindow.Keys(), (Keys{"+Shift_L", "+Down", "-Down", "-Shift_L"}));

    // The folder changed while the viewer was in the background: key sending stops.
    folder.changed = true;
    viewer.OnActivate(true, false);
    EXPECT_EQ(win.messages.back(), u"File structure was changed, so stop key sending.");
    viewer.OnCommand(cmd::Next);
    EXPECT_EQ(filerWindow.Keys(), Keys{});
    EXPECT_EQ(viewer.fileList.index, 2);

    viewer.OnClose(true);
    EXPECT_EQ(FocusNow(viewerWindow), filerWindow.window()); // the file manager gets the focus at close
}

TEST_F(X11FilerTest, WithoutActiveFilerTheFocusGoesBackWhereItWas)
{
    Client elsewhere(false);
    filerWindow.Focus();
    ASSERT_TRUE(filer->CaptureFiler());
    elsewhere.Focus();
    ViewerSettings settings;
    settings.ActiveFiler = false;
    filer->SendFilerKey(false, settings);
    EXPECT_EQ(filerWindow.Keys(), (Keys{"+Up", "-Up"}));
    EXPECT_EQ(elsewhere.Keys(), Keys{});
    EXPECT_EQ(FocusNow(viewerWindow), elsewhere.window());
}

TEST_F(X11FilerTest, NothingIsTypedWithoutAFileManager)
{
    ViewerSettings settings;
    viewerWindow.Focus();
    ASSERT_FALSE(filer->CaptureFiler()); // the viewer's own window had the focus
    filer->SendFilerKey(true, settings);
    EXPECT_EQ(viewerWindow.Keys(), Keys{});

    // A file manager that closed in the meantime.
    filerWindow.Focus();
    ASSERT_TRUE(filer->CaptureFiler());
    viewerWindow.Focus();
    filerWindow.Destroy();
    filer->SendFilerKey(true, settings);
    filer->FocusFiler();
    EXPECT_EQ(viewerWindow.Keys(), Keys{});
    EXPECT_EQ(FocusNow(viewerWindow), viewerWindow.window());
}

} // namespace
} // namespace lumo
