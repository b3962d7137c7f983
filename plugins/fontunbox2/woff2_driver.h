// WOFF2 fonts: the header fields the listing needs, and the conversion into the member's block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "plugins/archive_framework/archive_framework.h"

namespace lumo::fontunbox2 {

// "wOF2" in any letter case, then the flavor 0x00010000 or "OTTO" (collections are refused).
bool IsWoff2Signature(const uint8_t head[8]);

// totalSfntSize, the member's listed size; 0 when the bytes are too short to hold it.
uint32_t ReadWoff2DeclaredSize(std::span<const uint8_t> woff2);

// True when the flavor (bytes 4-7) reads "OTTO" in any letter case.
bool HasCffFlavor(std::span<const uint8_t> woff2);

// Decodes the whole file into a new block of min(declared size, kMaxFontBytes) bytes, the font
// at its start and zeros after it, or of the font's size when that is larger.
// ResultUnsupported when the decoder refuses the file.
int ConvertWoff2(std::span<const uint8_t> woff2, LocalBlock& member);

} // namespace lumo::fontunbox2
