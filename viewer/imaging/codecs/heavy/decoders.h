// The decoders over libavif, libheif and libjxl, built into the module the codec layer loads when
// the first such file comes (heavy_module.h), so that a worker showing only JPEGs and PNGs never
// maps those libraries or runs their initialisers. The rest of the program reaches them through the
// table the module exports (heavy_module.h); the fuzzers link them directly.
#pragma once

#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo::codec::heavy {

// Frame 0 (a HEIF's primary image) upright and cut to its clean aperture, as the file says it is
// to be shown.
std::optional<Bitmap> DecodeAvif(Bytes file);
std::optional<Bitmap> DecodeHeif(Bytes file);
std::optional<Bitmap> DecodeJxl(Bytes file);
std::unique_ptr<FrameSequence> OpenAvifSequence(Bytes file);
std::unique_ptr<FrameSequence> OpenJxlAnimation(Bytes file);
// A JPEG XL whose basic info, within `head`, says it is animated.
bool LooksLikeJxlAnimation(Bytes head);

std::unique_ptr<Decoder> CreateAvifDecoder(SharedBytes file);
std::unique_ptr<Decoder> CreateHeifDecoder(SharedBytes file);
std::unique_ptr<Decoder> CreateJxlDecoder(SharedBytes file);

} // namespace lumo::codec::heavy
