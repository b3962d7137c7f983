// Key sending to the file manager on X11: the file manager's window that had the keyboard focus
// when a file arrived is remembered, and after each step through the folder it is given the focus
// for the moment it takes to type the configured key into it (XTest), so its selection follows the
// viewer. Only a normal top-level window of another program whose window class names a file
// manager counts: the same keys typed into a terminal, a panel or the window manager itself would
// run commands there or get lost.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/app/filer_port.h"

namespace lumo {

class X11Filer : public FilerPort {
  public:
    // The viewer's top-level X window as it is now (a toolkit may replace it when its frame changes).
    using WindowSource = std::function<unsigned long()>;

    // A connection to the X server of $DISPLAY, or nothing when there is none. `filerClasses` are
    // the WM_CLASS names (instance or class, A to Z folded) of the programs taken for a file
    // manager. Focus inside the viewer's window is never taken for a file manager's.
    static std::unique_ptr<X11Filer> Open(WindowSource viewerWindow, std::vector<std::string> filerClasses);
    ~X11Filer() override;
    X11Filer(const X11Filer&) = delete;
    X11Filer& operator=(const X11Filer&) = delete;

    bool CaptureFiler() override;
    void ClearFiler() override;
    void SendFilerKey(bool next, const ViewerSettings& settings) override;
    void FocusFiler() override;

    // The focused window captured (the file manager's top-level window or one inside it) and that
    // top-level window; 0 when none was captured.
    unsigned long filerFocus() const { return filerFocus_; }
    unsigned long filerWindow() const { return filerWindow_; }

  private:
    struct Connection;
    X11Filer(std::unique_ptr<Connection> connection, WindowSource viewerWindow,
             std::vector<std::string> classes);
    bool IsOwnWindow(unsigned long window) const;
    unsigned long WindowManager() const;
    unsigned long ClientOf(unsigned long window, bool managed) const;
    bool IsFileManager(unsigned long client) const;
    unsigned long FocusNow() const;
    bool HasFocusInside(unsigned long window) const;
    bool WaitForFocusInside(unsigned long window) const;
    unsigned long ServerTime();
    void RequestActivation(unsigned long client);
    bool Focus(unsigned long window, unsigned long client);
    void SetAbove(bool above);
    void TypeKey(int code, bool press);

    std::unique_ptr<Connection> x_;
    WindowSource viewer_;
    std::vector<std::string> classes_;
    unsigned long filerWindow_ = 0;
    unsigned long filerFocus_ = 0;
};

// The X keysym for a virtual-key code of the key settings, 0 when the key has none.
unsigned long KeysymForVirtualKey(int code);

} // namespace lumo
