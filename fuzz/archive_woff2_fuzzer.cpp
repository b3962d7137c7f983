// WOFF2 listing and conversion: the header fields the listing reads, then our decoder through
// the driver into a local-memory block.
#include <cstdint>
#include <cstdlib>

#include "plugins/fontunbox2/woff2_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const uint32_t declared = lumo::fontunbox2::ReadWoff2DeclaredSize(bytes);
    if (size < 20 && declared != 0)
        std::abort();
    lumo::fontunbox2::HasCffFlavor(bytes);
    // Large declared sizes only make the buffer bigger (up to the 30 MiB ceiling); keeping them
    // small keeps the fuzzer fast without hiding a code path.
    if (declared > (4u << 20))
        return 0;
    lumo::LocalBlock member;
    const int result = lumo::fontunbox2::ConvertWoff2(bytes, member);
    if (result == ResultOk && member.size() < declared)
        std::abort();
    return 0;
}
