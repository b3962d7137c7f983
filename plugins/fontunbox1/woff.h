// WOFF 1.0 files back to the sfnt fonts they wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumo::fontunbox1 {

// "wOFF" in any letter case, then the flavor 0x00010000 or "OTTO".
bool IsWoffSignature(const uint8_t head[8]);

struct WoffResult {
    enum Status { Ok, Damaged, InflateFailed } status;
    uint64_t size; // totalSfntSize when Ok
};

// Checks the header and table directory of `woff` and returns the rebuilt font's size; when
// `out` is given (holding that many bytes) also rebuilds the font there: header, records in
// ascending tag order, each table copied or inflated and zero-padded to 4 bytes. Damaged: a
// directory or table outside the bytes, a table that cannot be what it claims (compressed
// length above the original length, or more than deflate can expand), or a totalSfntSize other
// than the size of the rebuilt font. InflateFailed: a compressed table does not inflate to
// exactly its original length (only found while writing).
WoffResult ConvertWoff(std::span<const uint8_t> woff, uint8_t* out);

// True when the flavor (bytes 4-7) reads "OTTO" in any letter case.
bool HasCffFlavor(std::span<const uint8_t> woff);

} // namespace lumo::fontunbox1
