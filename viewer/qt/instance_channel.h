// The per-user local socket through which a second start hands its file to the running window.
#pragma once

#include <QLocalServer>

#include <memory>
#include <string>

#include "viewer/app/viewer_window.h"

namespace lumo {

class InstanceServer {
  public:
    explicit InstanceServer(ViewerWindow& shell) : shell_(shell) {}
    // Starts answering on `socketPath`; a socket left behind by a crashed run is replaced.
    bool Listen(const std::string& socketPath);
    // The last text a second instance handed over.
    const std::string& forwardBuffer() const { return forwardBuffer_; }

  private:
    ViewerWindow& shell_;
    std::unique_ptr<QLocalServer> server_;
    std::string forwardBuffer_;
};

// Hands `text` to the instance listening on `socketPath` and waits until it has opened the file.
// False when no instance answers.
bool ForwardToRunningInstance(const std::string& socketPath, const std::string& text);

} // namespace lumo
