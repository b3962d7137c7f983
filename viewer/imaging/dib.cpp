/*
 * Turns a device-independent bitmap held in memory, its header block and its pixel bytes passed
 * separately, into a top-down BGRA bitmap. The header is checked first, then the palette or
 * channel masks are settled, then the pixel bytes are measured against the size the header claims.
 * The row loop indexes the source without further checks, so it depends on all of these having
 * passed. Input that fails a check gives an empty result, not a partial picture.
 */
#include "viewer/imaging/dib.h"

#include <cstring>

#include "platform/byte_reader.h"
#include "plugin_api/plugin_api.h"
#include "viewer/imaging/codecs/dib_channel.h"

namespace lumo {
namespace {

constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;

} // namespace

std::optional<DibPicture> BitmapFromDib(const uint8_t* info, size_t infoSize, const uint8_t* bits,
                                        size_t bitsSize)
{
    if (!info || !bits || infoSize < sizeof(BitmapInfoHeader))
        return std::nullopt;
    BitmapInfoHeader h;
    // Copied out because `info` may have no particular alignment.
    std::memcpy(&h, info, sizeof h);
    // The upper bound also keeps `infoSize - h.biSize` below from wrapping round.
    if (h.biSize < sizeof(BitmapInfoHeader) || h.biSize > infoSize)
        return std::nullopt;
    const int bitCount = h.biBitCount;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return std::nullopt;
    // INT32_MIN has no positive counterpart in 32 bits, so negating it below would overflow.
    if (h.biWidth < 1 || h.biHeight == 0 || h.biHeight == INT32_MIN)
        return std::nullopt;
    const bool bottomUp = h.biHeight > 0;
    const int width = h.biWidth;
    const int height = bottomUp ? h.biHeight : -h.biHeight;

    // Colour table (8 bits or fewer): biClrUsed entries, 0 meaning all that the depth can address.
    const RgbQuad* palette = nullptr;
    size_t paletteSize = 0;
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F}; // 16-bit 5-5-5 without bit fields
    if (bitCount == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (bitCount <= 8) {
        if (h.biCompression != kRgb)
            return std::nullopt;
        const size_t addressable = size_t{1} << bitCount;
        paletteSize = h.biClrUsed == 0 ? addressable : h.biClrUsed;
        // Dividing the room left after the header avoids a product that could overflow on a huge
        // biClrUsed.
        if (paletteSize > (infoSize - h.biSize) / sizeof(RgbQuad))
            return std::nullopt;
        palette = reinterpret_cast<const RgbQuad*>(info + h.biSize);
    } else if (h.biCompression == kBitFields && (bitCount == 16 || bitCount == 32)) {
        // The three masks follow a 40-byte header, and sit inside the longer ones at the same place.
        const ByteReader header({info, infoSize});
        for (int i = 0; i < 3; ++i) {
            const std::optional<uint32_t> mask = header.U32LE(40 + 4 * i);
            if (!mask)
                return std::nullopt;
            masks[i] = *mask;
        }
    } else if (h.biCompression != kRgb) {
        // Run-length and embedded JPEG or PNG data end here, as do bit fields at 24 bits.
        return std::nullopt;
    }

    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes.
    const uint64_t rowBytes = ((uint64_t{static_cast<uint32_t>(width)} * bitCount + 31) / 32) * 4;
    // Checked before the bitmap is created, so a header claiming more rows than the data holds
    // costs no allocation.
    if (rowBytes == 0 || uint64_t{static_cast<uint32_t>(height)} > bitsSize / rowBytes)
        return std::nullopt;

    std::optional<Bitmap> bitmap = Bitmap::Create(width, height);
    if (!bitmap)
        return std::nullopt;
    const codec::DibChannel red(masks[0]), green(masks[1]), blue(masks[2]);
    for (int y = 0; y < height; ++y) {
        // A positive height stores the last row first, so y = 0 reads row height - 1.
        const uint8_t* src = bits + rowBytes * static_cast<uint64_t>(bottomUp ? height - 1 - y : y);
        const ByteReader row({src, static_cast<size_t>(rowBytes)});
        uint8_t* dst = bitmap->row(y);
        for (int x = 0; x < width; ++x, dst += 4) {
            if (bitCount <= 8) {
                const int perByte = 8 / bitCount;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const int shift = 8 - bitCount * (1 + x % perByte);
                const size_t index = (src[x / perByte] >> shift) & ((1u << bitCount) - 1);
                if (index < paletteSize) {
                    dst[0] = palette[index].blue;
                    dst[1] = palette[index].green;
                    dst[2] = palette[index].red;
                } // an index past the table paints black
                dst[3] = 255;
            } else if (bitCount == 24) {
                std::memcpy(dst, src + 3 * static_cast<size_t>(x), 3);
                dst[3] = 255;
            } else if (bitCount == 32 && h.biCompression == kRgb) {
                // The fourth byte is kept as stored, whereas the other depths and the masked route
                // set alpha to 255.
                std::memcpy(dst, src + 4 * static_cast<size_t>(x), 4);
            } else {
                // Inside the row: its size was checked against the width above.
                const uint32_t pixel = bitCount == 16 ? row.U16LE(2 * uint64_t(x)).value_or(0)
                                                      : row.U32LE(4 * uint64_t(x)).value_or(0);
                dst[0] = blue.Get(pixel);
                dst[1] = green.Get(pixel);
                dst[2] = red.Get(pixel);
                dst[3] = 255;
            }
        }
    }
    return DibPicture{std::move(*bitmap), bitCount};
}

} // namespace lumo
