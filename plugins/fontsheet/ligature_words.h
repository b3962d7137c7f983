// The ligatures of a GSUB table as sequences of glyph indices, read with bounds checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lumo::fontsheet {

// Component glyph sequences of the ligature substitutions (directly or through extension lookups),
// in lookup order, at most `limit`.
std::vector<std::vector<uint16_t>> LigatureSequences(std::span<const uint8_t> gsub, size_t limit);

} // namespace lumo::fontsheet
