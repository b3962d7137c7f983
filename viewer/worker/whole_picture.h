// The codec layer's whole picture of a file, laid upright when it carries a turn of its own (the
// background tile, the whole picture behind a reduced one), as the loader lays every picture.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/shown_decode.h"

namespace lumo {

std::optional<Bitmap> UprightWhole(std::span<const DecoderEntry> decoders, const ColourManagement* colours,
                                   const std::string& path, const std::atomic<bool>* cancel = nullptr);

} // namespace lumo
