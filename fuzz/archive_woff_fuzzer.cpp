// WOFF conversion: any bytes are measured and, when they pass, rebuilt into exactly the measured
// size; a failed inflate is the only failure left once the measure passed.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "plugins/fontunbox1/woff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using lumo::fontunbox1::WoffResult;
    const std::span<const uint8_t> bytes(data, size);
    lumo::fontunbox1::HasCffFlavor(bytes);
    const WoffResult measured = lumo::fontunbox1::ConvertWoff(bytes, nullptr);
    if (measured.status != WoffResult::Ok)
        return 0;
    std::vector<uint8_t> font(measured.size);
    const WoffResult written = lumo::fontunbox1::ConvertWoff(bytes, font.data());
    if (written.status == WoffResult::Damaged ||
        (written.status == WoffResult::Ok && written.size != font.size()))
        std::abort();
    return 0;
}
