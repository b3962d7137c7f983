// Key sending to the file manager on X11: the window that had the keyboard focus when a file
// arrived is remembered, and after each step through the folder it is given the focus for the
// moment it takes to type the configured key into it (XTest), so its selection follows the viewer.
#pragma once

#include <functional>
#include <memory>

#include "viewer/shell/window_port.h"

namespace lumo {

class X11Filer : public FilerPort {
  public:
    // The viewer's top-level X window as it is now (a toolkit may replace it when its frame changes).
    using WindowSource = std::function<unsigned long()>;

    // A connection to the X server of $DISPLAY, or nothing when there is none. Focus inside the
    // viewer's window is never taken for a file manager's.
    static std::unique_ptr<X11Filer> Open(WindowSource viewerWindow);
    ~X11Filer() override;
    X11Filer(const X11Filer&) = delete;
    X11Filer& operator=(const X11Filer&) = delete;

    bool CaptureFiler() override;
    void ClearFiler() override;
    void SendFilerKey(bool next, const ViewerSettings& settings) override;
    void FocusFiler() override;

    unsigned long filerFocus() const { return filerFocus_; }

  private:
    struct Connection;
    X11Filer(std::unique_ptr<Connection> connection, WindowSource viewerWindow);
    bool IsOwnWindow(unsigned long window) const;
    bool Focus(unsigned long window);
    void SetAbove(bool above);
    void TypeKey(int code, bool press);

    std::unique_ptr<Connection> x_;
    WindowSource viewer_;
    unsigned long filerFocus_ = 0;
};

// The X keysym for a virtual-key code of the key settings, 0 when the key has none.
unsigned long KeysymForVirtualKey(int code);

// A shell folder window's view mode; no such window exists on this platform.
inline int QueryFilerViewMode(unsigned long)
{
    return -1;
}

} // namespace lumo
