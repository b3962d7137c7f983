// The codec layer's whole picture of a file, laid upright when it carries a turn of its own (the
// background tile, the whole picture behind a reduced one), as the loader lays every picture.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/codec_port.h"

namespace lumo {

std::optional<Bitmap> UprightWhole(const CodecPort& codecs, const std::string& path,
                                   const std::atomic<bool>* cancel = nullptr);

} // namespace lumo
