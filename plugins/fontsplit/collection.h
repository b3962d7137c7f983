// TrueType Collection faces as standalone sfnt fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumo::fontsplit {

// "ttcf" in any letter case, then version 1.0 or 2.0.
bool IsCollectionSignature(const uint8_t head[8]);

struct FaceResult {
    enum Status { Ok, NoSuchFace, Damaged } status;
    uint64_t size; // the member's size when Ok
};

// Measures face `index` of `collection` and, when `out` is given (holding at least the measured
// size), writes it there as a standalone font: the face's header and records, each table copied
// and zero-padded to 4 bytes, checksums recomputed, offsets pointing at the new places. A face
// whose directory or tables reach outside the bytes, or whose font would not fit 31 bits, is
// Damaged; an index at or past numFonts is NoSuchFace.
FaceResult ExtractFace(std::span<const uint8_t> collection, uint32_t index, uint8_t* out);

} // namespace lumo::fontsplit
