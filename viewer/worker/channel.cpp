/*
 * Carries one message per system call, with its descriptors as SCM_RIGHTS control data. Sending
 * only borrows the caller's descriptors, while receiving wraps each arriving one in a UniqueFd
 * that the Datagram then owns. Both calls start again when a signal interrupts them.
 */
#include "viewer/worker/channel.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "viewer/worker/protocol.h"

namespace lumo::worker {

bool SendDatagram(int socket, std::span<const uint8_t> bytes, std::span<const int> fds)
{
    // Checked first because the control buffer below has room for kMaxDescriptors only.
    if (fds.size() > kMaxDescriptors)
        return false;
    iovec part{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)] = {};
    if (!fds.empty()) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    }
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE could end the
        // process.
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(bytes.size());
}

Received ReceiveDatagram(int socket, Datagram& out)
{
    out.bytes.assign(kMaxMessageBytes, 0);
    out.fds.clear();
    iovec part{out.bytes.data(), out.bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // Two spare slots let a small surplus arrive uncut: of three descriptors, two are kept, the
    // third is closed and the bytes survive.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * (kMaxDescriptors + 2))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        out.bytes.clear();
        return Received::Error;
    }
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        // cmsg_len includes the header: with a 16-byte header and 4-byte ints, 24 gives (24 - 16)
        // / 4 = 2 descriptors.
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            // Owned before the limit is checked, so a surplus descriptor is closed at the end of
            // this pass.
            UniqueFd owned(fd);
            if (out.fds.size() < kMaxDescriptors)
                out.fds.push_back(std::move(owned));
        }
    }
    // A datagram of no bytes is the peer's end (SOCK_SEQPACKET gives 0 only then).
    if (got == 0 && out.fds.empty()) {
        out.bytes.clear();
        return Received::Closed;
    }
    const bool cut = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    // A cut datagram still returns Datagram, with no bytes but any descriptors that arrived.
    out.bytes.resize(cut ? 0 : static_cast<size_t>(got));
    return Received::Datagram;
}

} // namespace lumo::worker
