// Our WOFF2 decoder: the container (header, table directory, the layout of its blocks, the one
// Brotli stream of table data) and the sfnt font it packs. The reversed table transforms are in
// woff2_transforms.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumo::fontunbox2 {

// No rebuilt font is larger, and no header's totalSfntSize makes the member's block larger:
// 30 MiB, the ceiling the plug-in has always had.
constexpr size_t kMaxFontBytes = 30u * 1024 * 1024;

// The sfnt font (TrueType or CFF flavour) a WOFF2 file packs: tables in the order the file
// stores them, the directory sorted by tag, checksums and the head table's checkSumAdjustment
// recomputed. Nothing when the file breaks a rule the format sets for decoders, is a collection,
// or would rebuild to more than kMaxFontBytes.
std::optional<std::vector<uint8_t>> DecodeWoff2(std::span<const uint8_t> woff2);

} // namespace lumo::fontunbox2
