// A plug-in's device-independent bitmap (information block + pixel block) as our Bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "viewer/imaging/bitmap.h"

namespace lumo {

struct DibPicture {
    Bitmap bitmap;
    int bitCount = 0; // of the header, for the status texts
};

// Takes BITMAPINFOHEADER (or a longer header of the same family) with its colour table, and rows of
// 1, 4, 8, 16, 24 or 32 bits, uncompressed or with bit-field masks (16 and 32 bits), bottom-up for
// a positive height and top-down for a negative one. Nothing is read outside the two blocks: a
// header that claims more colours or rows than its blocks hold gives nothing. Pixels without an
// alpha channel come out opaque; 32-bit pixels keep their fourth byte.
std::optional<DibPicture> BitmapFromDib(const uint8_t* info, size_t infoSize, const uint8_t* bits,
                                        size_t bitsSize);

} // namespace lumo
