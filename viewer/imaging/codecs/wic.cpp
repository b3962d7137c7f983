// The stand-in for the platform imaging component: the format is told by the first bytes and the
// matching decoder gives frame 0 as straight-alpha BGRA.
#include "platform/file_read.h"
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo {

namespace {

std::optional<Bitmap> Decode(Bytes bytes)
{
    using namespace codec;
    if (LooksLikeJpeg(bytes))
        return DecodeJpeg(bytes);
    if (LooksLikePng(bytes))
        return DecodePng(bytes);
    if (LooksLikeGif(bytes))
        return DecodeGif(bytes);
    if (LooksLikeBmp(bytes))
        return DecodeBmp(bytes);
    if (LooksLikeTiff(bytes))
        return DecodeTiff(bytes);
    if (LooksLikeJxr(bytes))
        return DecodeJxr(bytes);
    if (LooksLikeIco(bytes))
        return DecodeIco(bytes);
    if (LooksLikeAvif(bytes))
        return DecodeAvif(bytes);
    if (LooksLikeHeif(bytes))
        return DecodeHeif(bytes);
    if (LooksLikeJxl(bytes))
        return DecodeJxl(bytes);
    if (IsWebPStill(bytes))
        return DecodeWebPStill(bytes, nullptr);
    return std::nullopt;
}

} // namespace

std::optional<Bitmap> DecodeWithWic(Bytes bytes)
{
    return Decode(bytes);
}

std::optional<Bitmap> DecodeWithWic(Bytes bytes, ColourDescription& colour)
{
    std::optional<Bitmap> bitmap = Decode(bytes);
    if (bitmap && bitmap->colour())
        colour = *bitmap->colour();
    return bitmap;
}

std::optional<Bitmap> DecodeWithWic(const std::string& path)
{
    // An uncompressed TIFF is as large as its pixels: reading it whole first would cost as much
    // as decoding it, so libtiff reads it a strip at a time.
    if (const auto head = ReadFileHead(path, 4); head && codec::LooksLikeTiff(Bytes(*head)))
        return codec::DecodeTiffFile(path);
    const auto file = ReadWholeFile(path);
    if (!file)
        return std::nullopt;
    return DecodeWithWic(Bytes(*file));
}

std::optional<Bitmap> DecodeWithWic(const std::string& path, const ShownSize& shown)
{
    const auto head = ReadFileHead(path, 12);
    const bool jpeg = head && codec::LooksLikeJpeg(Bytes(*head));
    const bool png = head && codec::LooksLikePng(Bytes(*head));
    const bool webp = head && codec::LooksLikeWebP(Bytes(*head));
    if (!jpeg && !png && !webp)
        return DecodeWithWic(path);
    const auto file = ReadWholeFile(path);
    if (!file)
        return std::nullopt;
    if (webp)
        return codec::DecodeWebPStill(Bytes(*file), &shown);
    return jpeg ? codec::DecodeJpeg(Bytes(*file), &shown) : codec::DecodePng(Bytes(*file), &shown);
}

} // namespace lumo
