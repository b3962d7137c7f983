#include "viewer/qt/instance_channel.h"

#include <QSocketNotifier>

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "viewer/app/single_instance.h"

namespace lumo {

namespace {

// The reply that tells a second instance its file has been opened.
constexpr char kDone = 'K';
// How long a second instance waits for each step before it gives up on the first.
constexpr int kConnectMs = 1000;
constexpr int kOpenMs = 10000;
// What one wake-up of the window reads of a client, so a client that keeps sending cannot hold the
// window's thread.
constexpr size_t kReadChunk = 512;
// A real hand-over is a few hundred bytes; a client that sends far more is not a second instance.
constexpr size_t kClientByteLimit = 64 * 1024;
// Connections that wait while the window is busy, as when a file manager starts several at once.
constexpr int kBacklog = 50;

std::optional<sockaddr_un> SocketAddress(const std::string& path)
{
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// A listening socket at `path` that only this user can connect to. It is bound in a private
// folder beside `path`, narrowed there, and renamed into place, so it never shows at `path` with
// wider rights, even for a moment.
UniqueFd ListenPrivately(const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::string pattern =
        (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    const std::string folder = pattern;
    const std::string bound = folder + "/s";
    const std::optional<sockaddr_un> address = SocketAddress(bound);
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    bool good = address && socket;
    good = good && ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    good = good && ::listen(socket.get(), kBacklog) == 0;
    good = good && ::chmod(bound.c_str(), S_IRWXU) == 0;
    good = good && SocketAddress(path) && ::rename(bound.c_str(), path.c_str()) == 0;
    if (!good) {
        ::unlink(bound.c_str());
        socket.Close();
    }
    ::rmdir(folder.c_str());
    return socket;
}

} // namespace

struct InstanceServer::Client {
    UniqueFd fd;
    std::unique_ptr<QSocketNotifier> notifier;
    ForwardReceiver receiver;
    size_t received = 0;
};

InstanceServer::InstanceServer(ViewerWindow& shell) : shell_(shell) {}

InstanceServer::~InstanceServer()
{
    if (listener_) {
        ::unlink(path_.c_str());
    }
}

bool InstanceServer::Listen(const std::string& socketPath)
{
    if (socketPath.empty()) {
        return false;
    }
    UniqueFd listener = ListenPrivately(socketPath);
    if (!listener) {
        // Nobody answered on it (we were asked to start), so it is a leftover.
        ::unlink(socketPath.c_str());
        listener = ListenPrivately(socketPath);
        if (!listener) {
            return false;
        }
    }
    listenerNotifier_.reset();
    listener_ = std::move(listener);
    path_ = socketPath;
    listenerNotifier_ = std::make_unique<QSocketNotifier>(listener_.get(), QSocketNotifier::Read);
    QObject::connect(listenerNotifier_.get(), &QSocketNotifier::activated, listenerNotifier_.get(),
                     [this] { Accept(); });
    return true;
}

void InstanceServer::Accept()
{
    dropped_.clear();
    while (true) {
        const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return; // EAGAIN: all taken
        }
        auto client = std::make_unique<Client>();
        client->fd = UniqueFd(fd);
        client->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        Client* const raw = client.get();
        QObject::connect(raw->notifier.get(), &QSocketNotifier::activated, raw->notifier.get(),
                         [this, raw] { Read(*raw); });
        clients_.push_back(std::move(client));
    }
}

void InstanceServer::Read(Client& client)
{
    dropped_.clear();
    uint8_t bytes[kReadChunk];
    const ssize_t n = ::recv(client.fd.get(), bytes, sizeof bytes, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    if (n <= 0) {
        Drop(client); // gone, or a read error
        return;
    }
    client.received += static_cast<size_t>(n);
    std::vector<ForwardReceiver::Request> requests;
    const bool good = client.receiver.Feed(bytes, static_cast<size_t>(n), requests);
    // Opening a file may run a nested event loop (a message box); this client waits until it is done.
    client.notifier->setEnabled(false);
    for (const ForwardReceiver::Request& request : requests) {
        if (!request.open) {
            forwardBuffer_ = request.text;
            continue;
        }
        shell_.OnForwarded(forwardBuffer_);
        // A client that left meanwhile is not told; no signal for writing to a closed socket.
        (void)::send(client.fd.get(), &kDone, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    if (!good || client.received > kClientByteLimit) {
        Drop(client);
        return;
    }
    client.notifier->setEnabled(true);
}

void InstanceServer::Drop(Client& client)
{
    client.notifier->setEnabled(false);
    client.fd.Close();
    const auto it = std::find_if(clients_.begin(), clients_.end(),
                                 [&client](const std::unique_ptr<Client>& c) { return c.get() == &client; });
    if (it != clients_.end()) {
        dropped_.push_back(std::move(*it));
        clients_.erase(it);
    }
}

bool ForwardToRunningInstance(const std::string& socketPath, const std::string& text)
{
    const std::optional<sockaddr_un> address = SocketAddress(socketPath);
    if (!address) {
        return false;
    }
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        return false;
    }
    // A first instance whose queue of waiting connections is full holds connect() and send() up to
    // this long, then the second starts on its own.
    const timeval limit{kConnectMs / 1000, (kConnectMs % 1000) * 1000};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return false;
    }
    const std::vector<uint8_t> wire = EncodeForward(text);
    size_t sent = 0;
    while (sent < wire.size()) {
        const ssize_t n = ::send(socket.get(), wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false; // the first instance went away: this one opens the file itself
        }
        sent += static_cast<size_t>(n);
    }
    // The first instance answers once it has opened the file; a slow open still counts as handed over.
    pollfd reply{socket.get(), POLLIN, 0};
    (void)::poll(&reply, 1, kOpenMs);
    return true;
}

} // namespace lumo
