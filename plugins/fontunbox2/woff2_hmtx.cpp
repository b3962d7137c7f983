// The transformed hmtx table back to its TrueType form. The transform drops left side bearings
// that equal the glyph's xMin; they come back from the rebuilt glyf.
#include "plugins/fontunbox2/woff2_cursor.h"
#include "plugins/fontunbox2/woff2_transforms.h"

namespace lumo::fontunbox2 {
namespace {

// A set bit means the bearings of that group were left out: the first numberOfHMetrics glyphs for
// this one, the remaining glyphs for the next.
constexpr uint8_t kNoProportionalLsb = 0x01;
constexpr uint8_t kNoMonospacedLsb = 0x02;

} // namespace

// Walks loca in step with the glyphs. An entry's end is the next one's start, so numGlyphs + 1
// offsets are needed and a shorter loca gives nothing.
std::optional<std::vector<int16_t>> GlyphXMins(std::span<const uint8_t> glyf, std::span<const uint8_t> loca,
                                               int16_t indexToLocFormat, uint16_t numGlyphs)
{
    Cursor offsets(loca);
    auto next = [&]() -> std::optional<uint32_t> {
        if (indexToLocFormat == 0) {
            const auto v = offsets.U16();
            return v ? std::optional<uint32_t>(uint32_t{*v} * 2) : std::nullopt;
        }
        return offsets.U32();
    };
    std::vector<int16_t> xMins(numGlyphs);
    auto start = next();
    const ByteReader records(glyf);
    for (uint16_t g = 0; g < numGlyphs; ++g) {
        const auto end = next();
        if (!start || !end || *end < *start || *end > glyf.size())
            return std::nullopt;
        if (*end > *start) {
            // A glyph record opens with a 16-bit contour count, so xMin sits 2 bytes in. The count
            // and the four box values take 10 bytes, the least a record that isn't empty may have.
            const auto xMin = records.U16BE(uint64_t{*start} + 2);
            if (!xMin || *end - *start < 10)
                return std::nullopt;
            xMins[g] = static_cast<int16_t>(*xMin);
        }
        start = end;
    }
    return xMins;
}

std::optional<std::vector<uint8_t>> ReconstructHmtx(std::span<const uint8_t> transformed, uint16_t numGlyphs,
                                                    uint16_t numberOfHMetrics, std::span<const int16_t> xMins)
{
    Cursor in(transformed);
    const auto flags = in.U8();
    // Reserved bits set, or a transform that drops nothing, is no valid transform.
    if (!flags || (*flags & 0xFC) || !(*flags & 3))
        return std::nullopt;
    if (numberOfHMetrics == 0 || numberOfHMetrics > numGlyphs || xMins.size() < numGlyphs)
        return std::nullopt;
    const uint64_t monospaced = numGlyphs - numberOfHMetrics;
    // With 5 glyphs, 3 metrics and flags 1 this is 1 + 6 + 0 + 4 = 11: the flag byte, three
    // advances, no proportional bearings and two monospaced ones. The exact match is what lets the
    // loop below dereference its reads unchecked.
    const uint64_t expected = 1 + 2 * uint64_t{numberOfHMetrics} +
                              ((*flags & kNoProportionalLsb) ? 0 : 2 * uint64_t{numberOfHMetrics}) +
                              ((*flags & kNoMonospacedLsb) ? 0 : 2 * monospaced);
    if (transformed.size() != expected)
        return std::nullopt;

    // An advance and a bearing take 4 bytes for a glyph with its own metric, a bearing alone 2 for
    // the others: 3 and 2 such glyphs give 16 bytes.
    std::vector<uint8_t> out(4 * uint64_t{numberOfHMetrics} + 2 * monospaced);
    const uint64_t lsbStart = 1 + 2 * uint64_t{numberOfHMetrics};
    Cursor proportionalLsb(transformed, lsbStart);
    // When the proportional bearings are omitted both cursors start at the same place, but the
    // loop then never reads the first.
    Cursor monospacedLsb(transformed,
                         lsbStart + ((*flags & kNoProportionalLsb) ? 0 : 2 * uint64_t{numberOfHMetrics}));
    for (uint32_t g = 0; g < numGlyphs; ++g) {
        const bool proportional = g < numberOfHMetrics;
        uint8_t* at =
            out.data() + (proportional ? 4 * g : 4 * uint64_t{numberOfHMetrics} + 2 * (g - numberOfHMetrics));
        if (proportional)
            PutU16BE(at, *in.U16());
        const bool omitted = (*flags & (proportional ? kNoProportionalLsb : kNoMonospacedLsb)) != 0;
        const uint16_t lsb = omitted ? static_cast<uint16_t>(xMins[g])
                                     : *(proportional ? proportionalLsb : monospacedLsb).U16();
        PutU16BE(at + (proportional ? 2 : 0), lsb);
    }
    return out;
}

} // namespace lumo::fontunbox2
