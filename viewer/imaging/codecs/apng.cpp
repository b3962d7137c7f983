// Our own walk over PNG chunks: the source depth of any PNG, how much of it holds whole chunks,
// APNG frame metadata, and one APNG frame cut out as a stand-alone PNG (fdAT turned back into IDAT).
#include <algorithm>
#include <zlib.h>

#include "platform/byte_reader.h"
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo {
namespace {

using namespace codec;

// Offsets count from the start of the file. A chunk is a 4-byte length, a 4-byte type, the data
// and a 4-byte CRC, and `length` covers the data alone. IHDR, at start 8 with length 13, has
// data() 16 and end() 33.
struct Chunk {
    size_t start = 0; // the length field
    uint32_t length = 0;
    char type[5] = {};
    size_t data() const { return start + 8; }
    size_t end() const { return start + 12 + length; }
    bool Is(const char* t) const { return std::equal(type, type + 4, t); }
};

// What each frame needs to decode in the file's colours.
bool IsColourChunk(const Chunk& c)
{
    return c.Is("iCCP") || c.Is("sRGB") || c.Is("cHRM") || c.Is("gAMA") || c.Is("cICP");
}

// Calls `visit` for every complete chunk from offset 8 until IEND (visited too) or until one runs
// off the data; `visit` returning false stops early.
template <typename Visit> void WalkChunks(Bytes data, Visit visit)
{
    // The first chunk follows the 8-byte signature, which is not checked here; callers that care
    // test it themselves.
    size_t p = 8;
    for (;;) {
        const auto length = ByteReader(data).U32BE(p);
        // PNG allows lengths up to 2^31 - 1. Has() covers the data and the CRC too, so a visitor
        // may read `length` bytes from data() without asking again. Each round moves on by at
        // least 12 bytes, so the walk ends.
        if (!length || *length > 0x7FFFFFFFu || !ByteReader(data).Has(p, size_t{12} + *length))
            return;
        Chunk c;
        c.start = p;
        c.length = *length;
        std::copy(data.begin() + static_cast<ptrdiff_t>(p + 4), data.begin() + static_cast<ptrdiff_t>(p + 8),
                  c.type);
        if (!visit(c) || c.Is("IEND"))
            return;
        p = c.end();
    }
}

// The fewest bits PNG offers that can number every palette entry: 48 bytes are 16 entries and give
// 4, while 51 bytes are 17 entries and give 8.
int PaletteDepth(uint32_t plteLength)
{
    const uint32_t entries = plteLength / 3;
    return entries <= 2 ? 1 : entries <= 4 ? 2 : entries <= 16 ? 4 : 8;
}

struct Ihdr {
    uint32_t width = 0, height = 0;
    int depth = -1;
};

// Reads fixed offsets, as IHDR must be the first chunk. Neither its length field nor its CRC is
// checked.
std::optional<Ihdr> ReadIhdr(Bytes data)
{
    if (!ByteReader(data).Matches(1, "PNG") || !ByteReader(data).Matches(12, "IHDR"))
        return std::nullopt;
    const auto w = ByteReader(data).U32BE(16), h = ByteReader(data).U32BE(20);
    const auto bits = ByteReader(data).U8(24), colour = ByteReader(data).U8(25);
    if (!w || !h || !bits || !colour)
        return std::nullopt;
    // Samples per pixel by PNG colour type: RGB has 3, grey with alpha 2, RGBA 4; grey and palette
    // have one. At 8 bits a sample, type 6 gives a depth of 32.
    int channels = 1;
    switch (*colour) {
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        break;
    }
    return Ihdr{*w, *h, *bits * channels};
}

// The CRC covers type and data but not the length. `payload` must not point into `out`, whose
// storage may move as it grows.
void AppendChunk(std::vector<uint8_t>& out, const char* type, Bytes payload)
{
    const uint32_t n = static_cast<uint32_t>(payload.size());
    const uint8_t head[8] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8),  static_cast<uint8_t>(n),
                             static_cast<uint8_t>(type[0]), static_cast<uint8_t>(type[1]),
                             static_cast<uint8_t>(type[2]), static_cast<uint8_t>(type[3])};
    out.insert(out.end(), head, head + 8);
    out.insert(out.end(), payload.begin(), payload.end());
    uLong crc = crc32(0, head + 4, 4);
    if (!payload.empty()) // zlib answers a null buffer with a fresh CRC, dropping the type's
        crc = crc32_z(crc, payload.data(), payload.size());
    const uint8_t tail[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                             static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
    out.insert(out.end(), tail, tail + 4);
}

} // namespace

// Gives the offset just past the last complete chunk, or the full size once IEND is found, so
// bytes trailing after IEND count as well. If the chunk starting at 700 is cut off, the result is
// 700.
size_t codec::PngWholeChunksLength(Bytes bytes)
{
    size_t end = std::min<size_t>(bytes.size(), 8);
    bool ended = false;
    WalkChunks(bytes, [&](const Chunk& c) {
        end = c.end();
        ended = c.Is("IEND");
        return true;
    });
    return ended ? bytes.size() : end;
}

// Bits per pixel, or -1 when there is no readable PNG header. A palette's size replaces the
// header's figure: 8-bit indices into 16 colours give 4.
int PngSourceDepth(Bytes bytes)
{
    const auto ihdr = ReadIhdr(bytes);
    if (!ihdr)
        return -1;
    int depth = ihdr->depth;
    WalkChunks(bytes, [&](const Chunk& c) {
        if (c.Is("PLTE"))
            depth = PaletteDepth(c.length);
        return true;
    });
    return depth;
}

int ApngFrameCount(Bytes bytes)
{
    int count = 0;
    if (!LooksLikePng(bytes))
        return 0;
    WalkChunks(bytes, [&](const Chunk& c) {
        if (c.Is("acTL") && c.length >= 8) {
            // This is the number the file declares; the frames themselves are not counted. The
            // clamp keeps a huge value from turning negative as an int.
            count = static_cast<int>(std::min<uint32_t>(*ByteReader(bytes).U32BE(c.data()), INT32_MAX));
            return false;
        }
        return true;
    });
    return count;
}

// `frame` counts fcTL chunks from 0. A number past the last one is no failure: the result comes
// back without that frame's rectangle, delay and code, and it is BuildApngFrame that then gives
// nothing.
std::optional<ApngMeta> ParseApngChunks(Bytes bytes, int frame)
{
    const auto ihdr = ReadIhdr(bytes);
    if (!ihdr)
        return std::nullopt;
    ApngMeta meta;
    meta.depth = ihdr->depth;
    int fctlSeen = 0;
    bool idatSeen = false;
    WalkChunks(bytes, [&](const Chunk& c) {
        const size_t d = c.data();
        if (c.Is("acTL") && c.length >= 8) {
            const uint32_t n = *ByteReader(bytes).U32BE(d);
            meta.animated = true;
            meta.frameCount = static_cast<int>(std::min<uint32_t>(n, INT32_MAX));
            meta.info.loopCount =
                static_cast<int>(std::min<uint32_t>(*ByteReader(bytes).U32BE(d + 4), INT32_MAX));
        } else if (c.Is("fcTL")) {
            // Counted before the length is tested, as in BuildApngFrame, so both give a frame the
            // same number even when a damaged fcTL precedes it.
            const int index = fctlSeen++;
            if (index == frame && c.length >= 26) {
                FrameInfo& f = meta.info;
                // The data opens with a 4-byte sequence number, hence the first field at d + 4.
                f.width = static_cast<int32_t>(*ByteReader(bytes).U32BE(d + 4));
                f.height = static_cast<int32_t>(*ByteReader(bytes).U32BE(d + 8));
                f.left = static_cast<int32_t>(*ByteReader(bytes).U32BE(d + 12));
                f.top = static_cast<int32_t>(*ByteReader(bytes).U32BE(d + 16));
                const uint32_t num = *ByteReader(bytes).U16BE(d + 20);
                uint32_t den = *ByteReader(bytes).U16BE(d + 22);
                // APNG defines a zero denominator as hundredths of a second, so 3/0 becomes 30 ms.
                if (den == 0)
                    den = 100;
                f.delay = static_cast<int32_t>(uint64_t{num} * 1000 / den);
                int dispose = bytes[d + 24];
                if (dispose == 2 && index == 0)
                    dispose = 1; // nothing before the first frame to go back to
                // Disposal 0 to 2 becomes 1 to 3, so the code is not 0 and can carry a sign;
                // blending over adds 8. Disposal 1 with blending gives 10. A minus sign means that
                // no IDAT came before this fcTL, so the frame's pixels are in IDAT rather than
                // fdAT.
                f.code = dispose + 1 + (bytes[d + 25] == 1 ? 8 : 0);
                if (!idatSeen)
                    f.code = -f.code;
            }
        } else if (c.Is("PLTE")) {
            meta.depth = PaletteDepth(c.length);
        } else if (c.Is("IDAT")) {
            // A plain PNG is described as one frame covering the whole picture, with its pixels in
            // IDAT (code -1). Only the first IDAT does this, as the data may be split over
            // several.
            if (!meta.animated && fctlSeen == 0 && !idatSeen) {
                meta.info.delay = 0;
                meta.info.code = -1;
                meta.info.left = meta.info.top = 0;
                meta.info.width = static_cast<int32_t>(std::min<uint32_t>(ihdr->width, INT32_MAX));
                meta.info.height = static_cast<int32_t>(std::min<uint32_t>(ihdr->height, INT32_MAX));
            }
            idatSeen = true;
        }
        return true;
    });
    return meta;
}

// Works in two passes: the first finds the frame's size, which the new IHDR needs up front, and
// the second copies the chunks. Only the sign of `code`, as ParseApngChunks sets it, is used.
std::optional<std::vector<uint8_t>> BuildApngFrame(Bytes bytes, int frame, int code)
{
    // 33 bytes are the signature and the whole IHDR chunk, so the fixed slices taken below stay
    // inside the data.
    if (!ReadIhdr(bytes) || !ByteReader(bytes).Has(0, 33))
        return std::nullopt;
    // The frame's picture is its own rectangle, so IHDR takes the size from the frame's fcTL.
    std::optional<Bytes> size;
    int fctlSeen = 0;
    WalkChunks(bytes, [&](const Chunk& c) {
        if (c.Is("fcTL") && fctlSeen++ == frame && c.length >= 26)
            size = bytes.subspan(c.data() + 4, 8);
        return !size;
    });
    if (!size)
        return std::nullopt;

    std::vector<uint8_t> out;
    try {
        out.insert(out.end(), bytes.begin(), bytes.begin() + 8);
        // Takes the 13 data bytes of IHDR and replaces the first 8, width and height. Bit depth
        // and colour type stay, as all frames share them. AppendChunk then computes the CRC anew,
        // since the old one no longer fits.
        std::vector<uint8_t> ihdr(bytes.begin() + 16, bytes.begin() + 29);
        std::copy(size->begin(), size->end(), ihdr.begin());
        AppendChunk(out, "IHDR", ihdr);
        fctlSeen = 0;
        bool inFrame = false;
        WalkChunks(bytes, [&](const Chunk& c) {
            const auto whole = [&] {
                out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(c.start),
                           bytes.begin() + static_cast<ptrdiff_t>(c.end()));
            };
            // The next fcTL ends the frame. Palette, transparency and colour chunks are copied
            // wherever they stand, and chunks not named here, acTL among them, are dropped, which
            // leaves a still PNG. An fdAT loses its 4-byte sequence number: 1004 bytes become an
            // IDAT of 1000.
            if (c.Is("fcTL"))
                inFrame = fctlSeen++ == frame;
            else if (c.Is("PLTE") || c.Is("tRNS") || IsColourChunk(c))
                whole();
            else if (c.Is("IDAT") && inFrame && code < 0)
                whole();
            else if (c.Is("fdAT") && inFrame && code > 0 && c.length >= 4)
                AppendChunk(out, "IDAT", bytes.subspan(c.data() + 4, c.length - 4));
            return true;
        });
        // A file cut short still gets its end, so the frames before the cut stay readable.
        AppendChunk(out, "IEND", {});
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return out;
}

} // namespace lumo

namespace lumo::codec {
namespace {

// A PNG, or an APNG whose frames are cut out one at a time as PNGs of their own.
class PngDecoder final : public BytesDecoder {
  public:
    explicit PngDecoder(SharedBytes file) : BytesDecoder(std::move(file)) {}

  private:
    int CountFrames() override { return ApngFrameCount(bytes()); }

  public:
    // Walks the chunks only and decodes no pixels.
    std::optional<FrameFacts> Facts(int index) override
    {
        const std::optional<ApngMeta> meta = ParseApngChunks(bytes(), index);
        if (!meta)
            return std::nullopt;
        return FrameFacts{.info = meta->info, .depth = meta->depth, .animated = meta->animated};
    }

  private:
    std::optional<DecodedFrame> DecodeFrame(int index, const DecodeOptions& options) override
    {
        const std::optional<ApngMeta> meta = ParseApngChunks(bytes(), index);
        if (!meta)
            return std::nullopt;
        // A still picture is decoded straight from the file, whatever `index` says, and only here
        // do the caller's options reach the decoder.
        if (!meta->animated)
            return StillFrame(DecodePng(bytes(), options), meta->depth);
        const std::optional<std::vector<uint8_t>> built = BuildApngFrame(bytes(), index, meta->info.code);
        if (!built)
            return std::nullopt;
        // Decoded without the options: the rectangle in `info` is in source pixels, and a reduced
        // bitmap would no longer match it.
        std::optional<Bitmap> bitmap = DecodePng(Bytes(*built));
        if (!bitmap)
            return std::nullopt;
        DecodedFrame frame;
        frame.bitmap = std::move(*bitmap);
        frame.info = meta->info;
        frame.hasAlpha = true; // a frame is drawn over the ones before it
        frame.frameCount = meta->frameCount;
        frame.depth = meta->depth;
        return frame;
    }
};

} // namespace

std::unique_ptr<Decoder> CreatePngDecoder(SharedBytes file)
{
    return std::make_unique<PngDecoder>(std::move(file));
}

} // namespace lumo::codec
