// Reads and writes on a file descriptor that see a transfer through to its end: a call a signal
// interrupts is made again, and a short transfer goes on from where it stopped.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "platform/platform.h"

namespace lumo {

// Reads until `n` bytes have arrived or the file ends; how many arrived, or -1 with errno set on
// a read error.
LUMO_PLATFORM_API ssize_t ReadFully(int fd, void* out, size_t n);

// Writes all `n` bytes; false with errno set when the file takes no more (EIO when write() takes
// nothing without saying why).
LUMO_PLATFORM_API bool WriteFully(int fd, const void* data, size_t n);

} // namespace lumo
