// The IsSupported head test of the three archive plug-ins, from a head buffer and from a file
// descriptor; both must agree.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plugins/archive_framework/archive_framework.h"

namespace lumo::archive {
const FormatHook& FontsplitHook();
const FormatHook& Fontunbox1Hook();
const FormatHook& Fontunbox2Hook();
} // namespace lumo::archive

namespace {

// An address with bits 16-31 clear would be taken for a descriptor; of two addresses 64 KiB
// apart, at least one has a bit set there.
alignas(16) uint8_t g_space[0x10000 + PLUGIN_HEAD_SIZE];

uint8_t* HeadBuffer()
{
    return LUMO_HEAD_IS_HANDLE(g_space) ? g_space + 0x10000 : g_space;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* head = HeadBuffer();
    std::memset(head, 0, PLUGIN_HEAD_SIZE);
    std::memcpy(head, data, size < PLUGIN_HEAD_SIZE ? size : PLUGIN_HEAD_SIZE);
    const int fd = memfd_create("head", MFD_CLOEXEC);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size))
        std::abort();
    int accepted = 0;
    for (const auto* hook : {&lumo::archive::FontsplitHook(), &lumo::archive::Fontunbox1Hook(),
                             &lumo::archive::Fontunbox2Hook()}) {
        const int fromBuffer = lumo::archive::IsSupported(*hook, head);
        lseek(fd, 0, SEEK_SET);
        const int fromFile =
            lumo::archive::IsSupported(*hook, reinterpret_cast<void*>(static_cast<uintptr_t>(fd)));
        // A short file cannot pass through the descriptor, but its zero-filled buffer can.
        if (fromFile != fromBuffer && !(size < 8 && fromFile == 0))
            std::abort();
        accepted += fromBuffer;
    }
    close(fd);
    if (accepted > 1) // no file is two kinds at once
        std::abort();
    return 0;
}
