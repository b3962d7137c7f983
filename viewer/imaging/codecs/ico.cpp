// Our own reader of the icon directory: one image is picked and handed to the decoders alone.
#include <algorithm>

#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo {
namespace codec {

// A file too short for one of the fields leaves an empty optional, which equals neither 0 nor 1,
// so it is refused without a separate length check.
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
    // The directory entries follow a 6-byte header, so image 0 has its byte count at 14 and its
    // data offset at 18.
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

int IconImageCount(Bytes bytes)
{
    // A file too short to hold a count has 0 images, which makes PickIconImage refuse every index.
    return ByteReader(bytes).U16LE(4).value_or(0);
}

std::optional<DecodedFrame> PickIconImage(Bytes bytes, int index)
{
    using namespace codec;
    const int count = IconImageCount(bytes);
    if (index < 0 || index >= count)
        return std::nullopt;
    DecodedFrame out;
    out.frameCount = count;
    // Entries are 16 bytes each: index 2 starts at 6 + 32 = 38.
    const size_t entry = 6 + 16 * static_cast<size_t>(index);
    const auto dirEntry = ByteReader(bytes).Bytes(entry, 16);
    const auto size = ByteReader(bytes).U32LE(entry + 8), offset = ByteReader(bytes).U32LE(entry + 12);
    if (!dirEntry || !size || !offset)
        return std::nullopt;
    const auto image = ByteReader(bytes).Bytes(*offset, *size);
    if (!image)
        return std::nullopt;
    // A DIB opens with its header size, 40, while a PNG opens with its signature. The DIB has no
    // file header and its height also counts the mask rows, so it is wrapped as an icon again.
    if (ByteReader(*image).U32LE(0) == 40u) {
        out.depth = ByteReader(*image).U16LE(14).value_or(0);
        // A one-image icon: the file's first four bytes, count 1, this entry pointing at 22.
        std::vector<uint8_t> icon;
        try {
            icon.reserve(22 + image->size());
            // These bytes exist: a count above index was read from offset 4, so the file has at
            // least 6.
            icon.insert(icon.end(), bytes.begin(), bytes.begin() + 4);
            icon.push_back(1);
            icon.push_back(0);
            // The entry's last four bytes, its old data offset, are left out; the new offset is 6
            // + 16 = 22, written little-endian.
            icon.insert(icon.end(), dirEntry->begin(), dirEntry->begin() + 12);
            icon.insert(icon.end(), {22, 0, 0, 0});
            icon.insert(icon.end(), image->begin(), image->end());
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        std::optional<Bitmap> bitmap = DecodeBytes(Bytes(icon));
        if (!bitmap)
            return std::nullopt;
        out.bitmap = std::move(*bitmap);
        return out;
    }
    out.depth = PngSourceDepth(*image);
    std::optional<Bitmap> bitmap = DecodeBytes(*image);
    if (!bitmap)
        return std::nullopt;
    out.bitmap = std::move(*bitmap);
    return out;
}

} // namespace lumo

namespace lumo::codec {
namespace {

class IcoDecoder final : public BytesDecoder {
  public:
    explicit IcoDecoder(SharedBytes file) : BytesDecoder(std::move(file)) {}

  private:
    int CountFrames() override { return IconImageCount(bytes()); }

    std::optional<DecodedFrame> DecodeFrame(int index, const DecodeOptions&) override
    {
        std::optional<DecodedFrame> image = PickIconImage(bytes(), index);
        if (image) {
            // The size comes from the decoded pixels, as a directory entry has one byte per side
            // and writes 256 as 0.
            image->info.width = image->bitmap.width();
            image->info.height = image->bitmap.height();
            image->hasAlpha = true; // an icon's mask or alpha always counts
        }
        return image;
    }
};

} // namespace

std::unique_ptr<Decoder> CreateIcoDecoder(SharedBytes file)
{
    return std::make_unique<IcoDecoder>(std::move(file));
}

} // namespace lumo::codec
