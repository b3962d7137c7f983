// The reversed WOFF2 table transforms: glyf and loca from the transformed glyf stream, hmtx from
// its transformed form and the glyphs' xMin. Each returns nothing when the input breaks a rule
// the format sets for decoders.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumo::fontunbox2 {

struct GlyfAndLoca {
    std::vector<uint8_t> glyf;
    std::vector<uint8_t> loca;
    uint16_t indexFormat = 0; // loca's offset size: 0 short (halved), 1 long
};

// Rebuilds the glyph records (each padded to 4 bytes) and their offsets; the rebuilt glyf is at
// most `maxBytes` long.
std::optional<GlyfAndLoca> ReconstructGlyf(std::span<const uint8_t> transformed, uint64_t maxBytes);

// xMin of each of the first `numGlyphs` glyphs of a glyf table found through its loca (0 for an
// empty glyph).
std::optional<std::vector<int16_t>> GlyphXMins(std::span<const uint8_t> glyf, std::span<const uint8_t> loca,
                                               int16_t indexToLocFormat, uint16_t numGlyphs);

// Rebuilds hmtx from its transformed form, taking the left side bearings it omits from `xMins`.
std::optional<std::vector<uint8_t>> ReconstructHmtx(std::span<const uint8_t> transformed, uint16_t numGlyphs,
                                                    uint16_t numberOfHMetrics,
                                                    std::span<const int16_t> xMins);

} // namespace lumo::fontunbox2
