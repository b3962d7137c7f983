// Collection face extraction: any bytes measure and write every face without reading outside the
// input or writing past the measured size.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "plugins/fontsplit/collection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    for (uint32_t index = 0; index < 12; ++index) {
        const auto measured = lumo::fontsplit::ExtractFace(bytes, index, nullptr);
        if (measured.status != lumo::fontsplit::FaceResult::Ok)
            continue;
        // Exactly the measured size, so ASan sees any write past it.
        std::vector<uint8_t> member(measured.size);
        const auto written = lumo::fontsplit::ExtractFace(bytes, index, member.data());
        if (written.status != measured.status || written.size != measured.size)
            std::abort();
    }
    return 0;
}
