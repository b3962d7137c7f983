// Writes a bitmap as an uncompressed Windows bitmap file: 14-byte file header, 40-byte info
// header, 32 bits per pixel without a palette, rows bottom-up.
#pragma once

#include <string_view>

#include "viewer/imaging/bitmap.h"

namespace lumo {

// The file replaces any file of that name only once it is completely written, so a full disk or
// a failed write never leaves a truncated picture where a good file was. False on failure.
bool WriteBmpFile(const Bitmap& bitmap, std::u16string_view path);

} // namespace lumo
