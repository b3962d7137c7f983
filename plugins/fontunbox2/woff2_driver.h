// WOFF2 fonts: the header fields the listing needs, and the conversion through the woff2 decoder.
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

// The decoder's output ceiling, which also bounds the buffer a declared size can make us take.
size_t MaxFontBytes();

// Decodes the whole file into a new block holding min(declared size, ceiling) bytes, or more
// when the decoder writes past that. ResultUnsupported when the decoder refuses the file.
int ConvertWoff2(std::span<const uint8_t> woff2, LocalBlock& member);

} // namespace lumo::fontunbox2
