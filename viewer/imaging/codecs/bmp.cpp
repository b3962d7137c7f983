// Our own BMP reader: every header generation from the 12-byte core header to the 124-byte one,
// 1 to 64 bits, RLE4/RLE8/RLE24, bit fields, top-down and bottom-up rows, the JPEG or PNG a
// BMP may carry instead of pixels, and the ICC profile a 124-byte header may embed. Also the DIB
// inside icons.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/file_read.h"
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/codecs_internal.h"
#include "viewer/imaging/codecs/dib_channel.h"

namespace lumo {
namespace codec {
namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5,
                   kBiAlphaBitfields = 6;
// OS/2 2.x gives the code 4 to 24-bit run-length data; it is kept apart under a code of our own.
constexpr uint32_t kOs2Rle24 = 0x10004;

struct DibLayout {
    int64_t width = 0;
    int64_t height = 0; // rows of colour bits (an icon's doubled height already halved)
    bool topDown = false;
    int bits = 0;
    uint32_t compression = kBiRgb;
    uint32_t masks[4] = {}; // R, G, B, A
    bool useAlpha = false;
    std::vector<uint8_t> palette; // BGRA entries
    size_t paletteCount = 0;
};

// Reads the header at `h` and the palette after it; `paletteEnd` is where the palette (and the
// icon's colour bits) end.
std::optional<DibLayout> ReadDibHeader(Bytes data, size_t h, bool icon, size_t& paletteEnd)
{
    DibLayout d;
    const auto headerSize = ByteReader(data).U32LE(h);
    if (!headerSize)
        return std::nullopt;
    const uint32_t hs = *headerSize;
    bool os2v2 = false;
    if (hs == 12) {
        const auto w = ByteReader(data).U16LE(h + 4), ht = ByteReader(data).U16LE(h + 6),
                   bc = ByteReader(data).U16LE(h + 10);
        if (!w || !ht || !bc)
            return std::nullopt;
        d.width = *w;
        d.height = *ht;
        d.bits = *bc;
    } else if (hs == 16 || hs == 40 || hs == 52 || hs == 56 || hs == 64 || hs == 108 || hs == 124) {
        os2v2 = hs == 16 || hs == 64;
        const auto w = ByteReader(data).U32LE(h + 4), ht = ByteReader(data).U32LE(h + 8);
        const auto bc = ByteReader(data).U16LE(h + 14);
        if (!w || !ht || !bc)
            return std::nullopt;
        d.width = static_cast<int32_t>(*w);
        d.height = static_cast<int32_t>(*ht);
        d.bits = *bc;
        if (hs >= 20) {
            const auto comp = ByteReader(data).U32LE(h + 16);
            if (!comp)
                return std::nullopt;
            d.compression = *comp;
        }
        if (hs >= 36) {
            const auto used = ByteReader(data).U32LE(h + 32);
            if (!used)
                return std::nullopt;
            d.paletteCount = *used;
        }
    } else {
        return std::nullopt;
    }
    if (d.height < 0) {
        d.topDown = true;
        d.height = -d.height;
    }
    if (icon)
        d.height /= 2;
    if (d.width < 1 || d.height < 1)
        return std::nullopt;
    // OS/2 2.x reuses the codes 3 and 4 for 1-bit Huffman (not read) and RLE24.
    if (os2v2 && d.compression == 4 && d.bits == 24)
        d.compression = kOs2Rle24;
    else if (os2v2 && d.compression != kBiRgb && d.compression != kBiRle8 && d.compression != kBiRle4)
        return std::nullopt;

    size_t after = h + hs;
    switch (d.bits) {
    case 1:
    case 2:
    case 4:
    case 8:
        if (d.compression == kBiRle8   ? d.bits != 8
            : d.compression == kBiRle4 ? d.bits != 4
                                       : d.compression != kBiRgb)
            return std::nullopt;
        break;
    case 64:
        if (d.compression != kBiRgb)
            return std::nullopt;
        d.useAlpha = true;
        break;
    case 16:
    case 24:
    case 32:
        if (d.bits == 24 && d.compression == kOs2Rle24)
            break;
        if (d.compression == kBiBitfields || d.compression == kBiAlphaBitfields) {
            if (d.bits == 24)
                return std::nullopt;
            const bool alpha = d.compression == kBiAlphaBitfields;
            // Masks sit inside the larger headers, or right after a 40-byte one.
            const size_t at = hs >= 52 ? h + 40 : after;
            for (int i = 0; i < (alpha || hs >= 56 ? 4 : 3); ++i) {
                const auto m = ByteReader(data).U32LE(at + 4 * static_cast<size_t>(i));
                if (!m)
                    return std::nullopt;
                d.masks[i] = *m;
            }
            if (hs < 52)
                after += alpha ? 16 : 12;
            d.useAlpha = d.masks[3] != 0;
        } else if (d.compression == kBiRgb) {
            if (d.bits == 16) {
                d.masks[0] = 0x7C00, d.masks[1] = 0x03E0, d.masks[2] = 0x001F;
            } else {
                d.masks[0] = 0xFF0000, d.masks[1] = 0xFF00, d.masks[2] = 0xFF;
                // 32-bit BI_RGB leaves the fourth byte unused; only icons give it a meaning.
                if (d.bits == 32 && icon) {
                    d.masks[3] = 0xFF000000;
                    d.useAlpha = true;
                }
            }
        } else {
            return std::nullopt;
        }
        break;
    default:
        return std::nullopt;
    }

    if (d.bits <= 8) {
        const size_t maxEntries = size_t{1} << d.bits;
        if (d.paletteCount == 0 || d.paletteCount > maxEntries)
            d.paletteCount = maxEntries;
        const size_t entry = hs == 12 ? 3 : 4;
        d.palette.assign(maxEntries * 4, 0);
        for (size_t i = 0; i < maxEntries; ++i)
            d.palette[i * 4 + 3] = 255;
        // A palette cut short by the file keeps the entries that are there.
        for (size_t i = 0; i < d.paletteCount; ++i) {
            const auto e = ByteReader(data).Bytes(after + i * entry, 3);
            if (!e)
                break;
            std::memcpy(&d.palette[i * 4], e->data(), 3);
        }
        after += d.paletteCount * entry;
    } else if (hs >= 36 && d.paletteCount && d.paletteCount < (1u << 16)) {
        after += d.paletteCount * 4; // an optional palette that true-colour pixels ignore
    }
    paletteEnd = after;
    return d;
}

size_t RowBytes(const DibLayout& d)
{
    return static_cast<size_t>((d.width * d.bits + 31) / 32 * 4);
}

// The escapes every BMP run-length code shares: a count and one value (an index byte, or B, G, R
// for RLE24), or zero and an escape: end of line, end of picture, a delta, or a literal run padded
// to a word. `put(x, y, data, i, run)` stores pixel `i` of a run (`data` is its value) or of a
// literal (`data` is its bytes). A stream that runs off its data ends there.
template <typename Put> void WalkRle(Bytes src, size_t height, int bits, Put put)
{
    const size_t valueBytes = bits == 24 ? 3 : 1;
    size_t x = 0, y = 0, p = 0;
    while (p + 1 < src.size() && y < height) {
        const uint8_t n = src[p], v = src[p + 1];
        if (n > 0) {
            if (valueBytes > src.size() - p - 1)
                break;
            for (int i = 0; i < n; ++i)
                put(x++, y, &src[p + 1], i, true);
            p += 1 + valueBytes;
            continue;
        }
        p += 2;
        if (v == 0) {
            x = 0, ++y;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            if (p + 1 >= src.size())
                break;
            x += src[p], y += src[p + 1];
            p += 2;
        } else {
            const size_t bytes = bits == 8 ? v : bits == 4 ? (v + 1u) / 2 : size_t{v} * 3;
            if (bytes > src.size() - p)
                break;
            for (int i = 0; i < v; ++i)
                put(x++, y, &src[p], i, false);
            p += (bytes + 1) & ~size_t{1};
        }
    }
}

// RLE4/RLE8 into one palette index per pixel, bottom-up rows. Pixels the stream never reaches
// keep index 0.
void DecodeRle(Bytes src, const DibLayout& d, std::vector<uint8_t>& idx)
{
    const size_t w = static_cast<size_t>(d.width), hgt = static_cast<size_t>(d.height);
    WalkRle(src, hgt, d.bits, [&](size_t x, size_t y, const uint8_t* data, int i, bool run) {
        if (x >= w || y >= hgt)
            return;
        const uint8_t byte = run || d.bits == 4 ? data[run ? 0 : i / 2] : data[i];
        idx[y * w + x] = d.bits == 8 ? byte : (i & 1) ? byte & 0x0F : byte >> 4;
    });
}

// OS/2 RLE24 straight into the picture, bottom-up rows. Pixels the stream never reaches stay
// opaque black.
void DecodeRle24(Bytes src, Bitmap& out)
{
    const size_t w = static_cast<size_t>(out.width()), hgt = static_cast<size_t>(out.height());
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.row(y)[4 * x + 3] = 255;
    WalkRle(src, hgt, 24, [&](size_t x, size_t y, const uint8_t* data, int i, bool run) {
        if (x < w && y < hgt)
            std::memcpy(out.row(static_cast<int>(hgt - 1 - y)) + 4 * x, run ? data : data + 3 * i, 3);
    });
}

// A 64-bit pixel's channel: signed fixed point with 13 fraction bits, linear light.
uint8_t Linear16ToSrgb(const uint8_t* le, bool alpha)
{
    const double v = std::clamp(static_cast<int16_t>(le[0] | le[1] << 8) / 8192.0, 0.0, 1.0);
    if (alpha)
        return static_cast<uint8_t>(v * 255 + 0.5);
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<uint8_t>(e * 255 + 0.5);
}

std::optional<Bitmap> DecodeDib(Bytes data, const DibLayout& d, size_t pixels, bool icon)
{
    // Checked before the bitmap is allocated, so that a tiny file claiming a huge picture costs
    // nothing: uncompressed rows must all be there, and a run-length stream must be able to reach
    // the rows and columns it claims. One 4-byte delta moves at most 255 rows up; across a row, no
    // code moves further than a 2-byte run of 255 pixels (a literal moves one pixel for at least
    // half a byte, a delta 255 for 4 bytes), plus a last partial code.
    if (pixels > data.size())
        return std::nullopt;
    const uint64_t available = data.size() - pixels;
    if (d.compression == kBiRle8 || d.compression == kBiRle4 || d.compression == kOs2Rle24) {
        if (static_cast<uint64_t>(d.height) > (available / 4 + 1) * 255 ||
            static_cast<uint64_t>(d.width) > (available / 2 + 1) * 255)
            return std::nullopt;
    } else if (static_cast<uint64_t>(RowBytes(d)) * static_cast<uint64_t>(d.height) > available) {
        return std::nullopt;
    }
    std::optional<Bitmap> out = Bitmap::Create(static_cast<int>(std::min<int64_t>(d.width, INT32_MAX)),
                                               static_cast<int>(std::min<int64_t>(d.height, INT32_MAX)));
    if (!out || out->width() != d.width || out->height() != d.height)
        return std::nullopt;
    const int w = out->width(), hgt = out->height();
    auto destRow = [&](int y) { return out->row(d.topDown ? y : hgt - 1 - y); };

    if (d.compression == kOs2Rle24) {
        if (d.topDown)
            return std::nullopt;
        DecodeRle24(data.subspan(pixels), *out);
        return out;
    }
    if (d.compression == kBiRle8 || d.compression == kBiRle4) {
        if (d.topDown)
            return std::nullopt;
        std::vector<uint8_t> idx;
        try {
            idx.assign(static_cast<size_t>(w) * hgt, 0);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        DecodeRle(data.subspan(pixels), d, idx);
        for (int y = 0; y < hgt; ++y) {
            uint8_t* o = destRow(y);
            for (int x = 0; x < w; ++x)
                std::memcpy(o + 4 * x, &d.palette[idx[static_cast<size_t>(y) * w + x] * 4u], 4);
        }
        return out;
    }

    const size_t rowBytes = RowBytes(d);
    const DibChannel r(d.masks[0]), g(d.masks[1]), b(d.masks[2]), a(d.masks[3]);
    for (int y = 0; y < hgt; ++y) {
        const auto src = ByteReader(data).Bytes(pixels + static_cast<size_t>(y) * rowBytes, rowBytes);
        if (!src)
            return std::nullopt;
        const uint8_t* s = src->data();
        uint8_t* o = destRow(y);
        for (int x = 0; x < w; ++x, o += 4) {
            if (d.bits <= 8) {
                const size_t bit = static_cast<size_t>(x) * d.bits;
                const unsigned i = (s[bit / 8] >> (8 - d.bits - bit % 8)) & ((1u << d.bits) - 1);
                std::memcpy(o, &d.palette[i * 4], 4);
            } else if (d.bits == 24) {
                o[0] = s[3 * x], o[1] = s[3 * x + 1], o[2] = s[3 * x + 2], o[3] = 255;
            } else if (d.bits == 64) {
                for (int c = 0; c < 4; ++c)
                    o[c] = Linear16ToSrgb(s + 8 * x + 2 * c, c == 3);
            } else {
                const uint32_t v = d.bits == 16
                                       ? uint32_t{s[2 * x]} | uint32_t{s[2 * x + 1]} << 8
                                       : uint32_t{s[4 * x]} | uint32_t{s[4 * x + 1]} << 8 |
                                             uint32_t{s[4 * x + 2]} << 16 | uint32_t{s[4 * x + 3]} << 24;
                o[0] = b.Get(v, 0), o[1] = g.Get(v, 0), o[2] = r.Get(v, 0);
                o[3] = d.useAlpha ? a.Get(v, 255) : 255;
            }
        }
    }

    if (icon) {
        bool alphaSeen = false;
        if (d.useAlpha)
            for (size_t i = 3; i < out->sizeBytes() && !alphaSeen; i += 4)
                alphaSeen = out->data()[i] != 0;
        if (alphaSeen)
            return out;
        // Without a real alpha channel the AND mask decides; an icon missing its mask is opaque.
        const size_t maskRow = static_cast<size_t>((int64_t{w} + 31) / 32 * 4);
        const size_t maskAt = pixels + rowBytes * static_cast<size_t>(hgt);
        for (int y = 0; y < hgt; ++y) {
            const auto m = ByteReader(data).Bytes(maskAt + static_cast<size_t>(y) * maskRow, maskRow);
            uint8_t* o = destRow(y);
            for (int x = 0; x < w; ++x)
                o[4 * x + 3] = m && ((*m)[x / 8] >> (7 - x % 8) & 1) ? 0 : 255;
        }
    }
    return out;
}

// The profile a 124-byte header embeds (colour space type 'MBED'), placed by an offset from the
// header's start. A linked profile names a file elsewhere and is not followed; calibrated
// endpoints are left too, since writers fill them with zeros as often as with colours.
std::vector<uint8_t> EmbeddedProfile(Bytes file, size_t h)
{
    constexpr uint32_t kProfileEmbedded = 0x4D424544; // 'MBED'
    const auto headerSize = ByteReader(file).U32LE(h), type = ByteReader(file).U32LE(h + 56);
    const auto at = ByteReader(file).U32LE(h + 112), size = ByteReader(file).U32LE(h + 116);
    if (!headerSize || *headerSize < 124 || !type || *type != kProfileEmbedded || !at || !size ||
        h + *at > file.size() || *size > file.size() - (h + *at))
        return {};
    const Bytes profile = file.subspan(h + *at, *size);
    return {profile.begin(), profile.end()};
}

} // namespace

bool LooksLikeBmp(Bytes file)
{
    return ByteReader(file).Matches(0, "BM");
}

std::optional<Bitmap> DecodeBmp(Bytes file)
{
    if (!LooksLikeBmp(file))
        return std::nullopt;
    const auto offBits = ByteReader(file).U32LE(10);
    // A JPEG or PNG in place of the pixels: the embedded file says everything about the picture.
    const auto headerSize = ByteReader(file).U32LE(14), compression = ByteReader(file).U32LE(30);
    if (offBits && headerSize && compression && *headerSize >= 40 && *headerSize != 64 &&
        (*compression == kBiJpeg || *compression == kBiPng)) {
        const auto sizeImage = ByteReader(file).U32LE(34);
        if (*offBits >= file.size())
            return std::nullopt;
        Bytes embedded = file.subspan(*offBits);
        if (sizeImage && *sizeImage && *sizeImage < embedded.size())
            embedded = embedded.first(*sizeImage);
        if (*compression == kBiJpeg)
            return LooksLikeJpeg(embedded) ? DecodeJpeg(embedded) : std::nullopt;
        return LooksLikePng(embedded) ? DecodePng(embedded) : std::nullopt;
    }
    size_t paletteEnd = 0;
    const auto d = ReadDibHeader(file, 14, false, paletteEnd);
    if (!offBits || !d)
        return std::nullopt;
    // Some writers leave the pixel offset 0; the pixels then follow the palette.
    std::optional<Bitmap> bitmap = DecodeDib(file, *d, *offBits ? *offBits : paletteEnd, false);
    if (bitmap) {
        ColourDescription colour;
        colour.icc = EmbeddedProfile(file, 14);
        AttachColour(*bitmap, std::move(colour));
    }
    return bitmap;
}

std::optional<Bitmap> DecodeIconDib(Bytes dib)
{
    size_t paletteEnd = 0;
    const auto d = ReadDibHeader(dib, 0, true, paletteEnd);
    if (!d || d->compression == kBiRle4 || d->compression == kBiRle8)
        return std::nullopt;
    return DecodeDib(dib, *d, paletteEnd, true);
}

} // namespace codec

int BmpSourceDepth(Bytes bytes)
{
    const auto headerSize = ByteReader(bytes).U32LE(14);
    if (!headerSize)
        return -1;
    if (*headerSize == 40 || *headerSize == 12) {
        const auto bits = ByteReader(bytes).U16LE(*headerSize == 40 ? 28 : 24);
        return bits ? *bits : -1;
    }
    return 32;
}

int BmpSourceDepth(const std::string& path)
{
    const auto head = ReadFileHead(path, 30);
    return head ? BmpSourceDepth(*head) : -1;
}

} // namespace lumo

namespace lumo::codec {

std::unique_ptr<Decoder> CreateBmpDecoder(SharedBytes file)
{
    return std::make_unique<StillDecoder<DecodeBmp, BmpSourceDepth>>(std::move(file));
}

} // namespace lumo::codec
