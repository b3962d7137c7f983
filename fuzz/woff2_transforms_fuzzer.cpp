// The reversed WOFF2 table transforms over any bytes, without the Brotli layer in front that
// keeps most mutations of whole files from reaching them. Bytes 0-3 give the glyph count and
// numberOfHMetrics for hmtx; the rest is taken as a transformed glyf and as a transformed hmtx.
// A glyf we rebuild must always be readable again through its own loca.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/byte_reader.h"
#include "plugins/fontunbox2/woff2_transforms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lumo::fontunbox2;
    if (size < 4)
        return 0;
    const lumo::ByteReader head({data, size});
    const uint16_t numGlyphs = head.U16BE(0).value_or(0);
    const uint16_t numberOfHMetrics = head.U16BE(2).value_or(0);
    const std::span<const uint8_t> rest(data + 4, size - 4);

    std::vector<int16_t> xMins(numGlyphs, 0);
    if (const auto rebuilt = ReconstructGlyf(rest, 4u << 20)) {
        const size_t entry = rebuilt->indexFormat ? 4 : 2;
        if (rebuilt->loca.size() % entry || rebuilt->loca.size() < entry)
            std::abort();
        const auto glyphs = static_cast<uint16_t>(rebuilt->loca.size() / entry - 1);
        const auto own =
            GlyphXMins(rebuilt->glyf, rebuilt->loca, static_cast<int16_t>(rebuilt->indexFormat), glyphs);
        if (!own)
            std::abort();
        for (size_t g = 0; g < own->size() && g < xMins.size(); ++g)
            xMins[g] = (*own)[g];
    }
    ReconstructHmtx(rest, numGlyphs, numberOfHMetrics, xMins);
    return 0;
}
