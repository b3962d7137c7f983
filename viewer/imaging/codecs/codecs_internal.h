// The single-format decoders behind DecodeWithWic. Each takes the whole file (or embedded image)
// and gives straight-alpha BGRA or nothing; none of them reads outside the bytes given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/codecs/byte_reader.h"
#include "viewer/imaging/codecs/codecs.h"

namespace lumo::codec {

std::optional<Bitmap> DecodeBmp(Bytes file);
// A DIB as stored in an icon: header, palette, colour bits of half the header's height, then
// the 1-bit AND mask that makes masked pixels transparent.
std::optional<Bitmap> DecodeIconDib(Bytes dib);
// With `shown`, shrunk by the decoder as far as the size it names allows.
std::optional<Bitmap> DecodeJpeg(Bytes file, const ShownSize* shown = nullptr);
std::optional<Bitmap> DecodePng(Bytes file);
std::optional<Bitmap> DecodeGif(Bytes file);
std::optional<Bitmap> DecodeTiff(Bytes file);
// The same from the file itself, read strip by strip instead of whole.
std::optional<Bitmap> DecodeTiffFile(const std::string& path);
std::optional<Bitmap> DecodeJxr(Bytes file);
std::optional<Bitmap> DecodeIco(Bytes file);

bool LooksLikeBmp(Bytes file);
bool LooksLikeJpeg(Bytes file);
bool LooksLikePng(Bytes file);
bool LooksLikeGif(Bytes file);
bool LooksLikeTiff(Bytes file);
bool LooksLikeJxr(Bytes file);
bool LooksLikeIco(Bytes file);

} // namespace lumo::codec
