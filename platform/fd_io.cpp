/*
 * Loops over read() and write() until the asked count is met, resuming each time behind the bytes
 * already moved.
 */
#include "platform/fd_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace lumo {

ssize_t ReadFully(int fd, void* out, size_t n)
{
    auto* p = static_cast<uint8_t*>(out);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        // An error drops the partial count: the caller gets -1 even when earlier rounds had filled
        // part of `out`.
        if (r < 0)
            return -1;
        // Zero from read() is the end of the file, so the smaller count is returned.
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

bool WriteFully(int fd, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A write that takes nothing would be asked again forever.
            if (w == 0)
                errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace lumo
