// Our own reader of the icon directory: one image is picked and handed to the decoders alone.
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo {
namespace codec {

bool LooksLikeIco(Bytes file)
{
    const auto reserved = ByteReader(file).U16LE(0), type = ByteReader(file).U16LE(2),
               count = ByteReader(file).U16LE(4);
    return reserved == 0 && type == 1 && count && *count > 0;
}

// Image 0, which is what a single-frame decoder shows of an icon.
std::optional<Bitmap> DecodeIco(Bytes file)
{
    if (!LooksLikeIco(file))
        return std::nullopt;
    const auto size = ByteReader(file).U32LE(6 + 8), offset = ByteReader(file).U32LE(6 + 12);
    if (!size || !offset)
        return std::nullopt;
    const auto image = ByteReader(file).Bytes(*offset, *size);
    if (!image)
        return std::nullopt;
    if (LooksLikePng(*image))
        return DecodePng(*image);
    return DecodeIconDib(*image);
}

} // namespace codec

std::optional<Bitmap> PickIconImage(Bytes bytes, int& subIndex, int& depth, int& lastSubIndex)
{
    using namespace codec;
    const auto count = ByteReader(bytes).U16LE(4);
    if (!count || *count == 0)
        return std::nullopt;
    lastSubIndex = *count == 1 ? -1 : *count - 1;
    if (subIndex == -1)
        subIndex = *count - 1;
    else if (subIndex == *count)
        subIndex = 0;
    if (subIndex < 0 || subIndex >= *count)
        return std::nullopt;
    const size_t entry = 6 + 16 * static_cast<size_t>(subIndex);
    const auto dirEntry = ByteReader(bytes).Bytes(entry, 16);
    const auto size = ByteReader(bytes).U32LE(entry + 8), offset = ByteReader(bytes).U32LE(entry + 12);
    if (!dirEntry || !size || !offset)
        return std::nullopt;
    const auto image = ByteReader(bytes).Bytes(*offset, *size);
    if (!image)
        return std::nullopt;
    if (ByteReader(*image).U32LE(0) == 40u) {
        depth = ByteReader(*image).U16LE(14).value_or(0);
        // A one-image icon: the file's first four bytes, count 1, this entry pointing at 22.
        std::vector<uint8_t> icon;
        try {
            icon.reserve(22 + image->size());
            icon.insert(icon.end(), bytes.begin(), bytes.begin() + 4);
            icon.push_back(1);
            icon.push_back(0);
            icon.insert(icon.end(), dirEntry->begin(), dirEntry->begin() + 12);
            icon.insert(icon.end(), {22, 0, 0, 0});
            icon.insert(icon.end(), image->begin(), image->end());
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        return DecodeBytes(Bytes(icon));
    }
    depth = PngSourceDepth(*image);
    return DecodeBytes(*image);
}

} // namespace lumo
