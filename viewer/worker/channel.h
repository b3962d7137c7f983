// One datagram at a time over the worker's SOCK_SEQPACKET channel, descriptors beside it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/unique_fd.h"

namespace lumo::worker {

// At most this many descriptors ride with one datagram; more are closed on arrival.
inline constexpr size_t kMaxDescriptors = 2;

struct Datagram {
    std::vector<uint8_t> bytes; // empty when the datagram was cut (it then parses as nothing)
    std::vector<UniqueFd> fds;
};

// False when the peer is gone or the datagram is too large for the channel.
bool SendDatagram(int socket, std::span<const uint8_t> bytes, std::span<const int> fds = {});

enum class Received { Datagram, Closed, Error };
// Waits for the next datagram (a signal does not end the wait).
Received ReceiveDatagram(int socket, Datagram& out);

} // namespace lumo::worker
