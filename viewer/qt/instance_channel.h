// The per-user local socket through which a second start hands its file to the running window.
// A plain Unix stream socket, watched by the window's event loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "viewer/app/viewer_window.h"

class QSocketNotifier;

namespace lumo {

class InstanceServer {
  public:
    explicit InstanceServer(ViewerWindow& shell);
    // Stops answering and removes the socket file, so the next start does not find a dead one.
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Starts answering on `socketPath`; a socket left behind by a crashed run is replaced.
    bool Listen(const std::string& socketPath);
    // The last text a second instance handed over.
    const std::string& forwardBuffer() const { return forwardBuffer_; }

  private:
    struct Client;
    void Accept();
    void Read(Client& client);
    void Drop(Client& client);

    ViewerWindow& shell_;
    std::string path_;
    UniqueFd listener_;
    std::unique_ptr<QSocketNotifier> listenerNotifier_;
    std::vector<std::unique_ptr<Client>> clients_;
    // Clients dropped from inside their own notifier's signal; freed on the next entry, once that
    // signal has returned.
    std::vector<std::unique_ptr<Client>> dropped_;
    std::string forwardBuffer_;
};

// Hands `text` to the instance listening on `socketPath` and waits until it has opened the file.
// False when no instance answers or the text could not be sent.
bool ForwardToRunningInstance(const std::string& socketPath, const std::string& text);

} // namespace lumo
