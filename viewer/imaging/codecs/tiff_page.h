// One directory of an open TIFF to straight-alpha BGRA through libtiff's strip and tile reads and
// our own sample conversion. Kept apart from the file handling in tiff.cpp.
#pragma once

#include <optional>

#include <tiffio.h>

#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/decode_options.h"

namespace lumo::codec {

// No strip or tile may need a buffer larger than this (a 16-bit RGBA strip 32768 pixels wide and
// 1024 rows high), and libtiff gets no single allocation beyond it either.
inline constexpr uint64_t kMaxTiffRegionBytes = uint64_t{256} << 20;

// The current directory of `tif` as coded, its Orientation tag in Bitmap::orientation. Nothing for a layout
// we do not read, a size beyond the pixel budget or data that fails to decode. `fileSize` bounds the buffers
// of uncompressed data, which cannot be larger than the file.
std::optional<Bitmap> DecodeTiffDirectory(TIFF* tif, uint64_t fileSize, const DecodeOptions& options);

// Bits per pixel of the current directory as the status line shows it (every sample counted).
int TiffDirectoryDepth(TIFF* tif);

} // namespace lumo::codec
