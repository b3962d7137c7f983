// Our own walk over a GIF's blocks: frame count, per-frame metadata, and one frame cut out as a
// stand-alone GIF for the decoder.
#include <algorithm>

#include "platform/byte_reader.h"
#include "viewer/imaging/codecs/codecs.h"

namespace lumo {
namespace {

// Offset just past a chain of data sub-blocks starting at `p`, or nothing when it runs off the end.
std::optional<size_t> SkipSubBlocks(Bytes data, size_t p)
{
    for (;;) {
        const auto n = ByteReader(data).U8(p);
        if (!n)
            return std::nullopt;
        ++p;
        if (*n == 0)
            return p;
        if (*n > data.size() - p)
            return std::nullopt;
        p += *n;
    }
}

// The repeat count of a looping application extension at `p`, when it is one. Other application
// extensions (XMP, colour profiles) carry unrelated bytes at the same place.
std::optional<int> LoopExtension(Bytes data, size_t p)
{
    if (ByteReader(data).U8(p + 2) != 11 ||
        !(ByteReader(data).Matches(p + 3, "NETSCAPE2.0") || ByteReader(data).Matches(p + 3, "ANIMEXTS1.0")))
        return std::nullopt;
    const auto size = ByteReader(data).U8(p + 14), id = ByteReader(data).U8(p + 15);
    const auto count = ByteReader(data).U16LE(p + 16);
    if (!size || *size < 3 || id != 1 || !count)
        return std::nullopt;
    return *count;
}

int Disposal(uint8_t packed)
{
    if ((packed & 0x0C) == 0x0C)
        return 3;
    if (packed & 0x08)
        return 2;
    return (packed & 0x04) ? 1 : 0;
}

// An index is only trusted as far as it lies inside the bytes it is used with.
bool BlockFits(const GifIndex& index, const GifFrameBlock& f, Bytes bytes)
{
    return index.headerEnd <= bytes.size() && f.start < f.end && f.end <= bytes.size() &&
           (!f.control || (f.control + 8 <= bytes.size() && f.controlEnd <= bytes.size()));
}

} // namespace

std::optional<GifIndex> IndexGif(Bytes data)
{
    if (!ByteReader(data).Matches(0, "GIF") || !ByteReader(data).Has(0, 13))
        return std::nullopt;
    GifIndex layout;
    layout.screenFlags = data[10];
    layout.backgroundIndex = data[11];
    size_t p = 13;
    if (layout.screenFlags & 0x80)
        p += 3 * (size_t{2} << (layout.screenFlags & 7));
    if (p > data.size())
        return std::nullopt;
    layout.headerEnd = p;

    size_t control = 0, controlEnd = 0;
    int loopCount = 0;
    for (;;) {
        const auto tag = ByteReader(data).U8(p);
        if (tag == 0x2C) {
            if (!ByteReader(data).Has(p, 11))
                break;
            GifFrameBlock f;
            f.start = p;
            f.left = *ByteReader(data).U16LE(p + 1), f.top = *ByteReader(data).U16LE(p + 3);
            f.width = *ByteReader(data).U16LE(p + 5), f.height = *ByteReader(data).U16LE(p + 7);
            f.packed = data[p + 9];
            size_t q = p + 10;
            if (f.packed & 0x80)
                q += 3 * (size_t{2} << (f.packed & 7));
            const auto end = q < data.size() ? SkipSubBlocks(data, q + 1) : std::nullopt;
            if (!end)
                break;
            f.end = *end;
            f.control = control, f.controlEnd = controlEnd;
            f.loopCount = loopCount;
            layout.frames.push_back(f);
            control = controlEnd = 0;
            p = *end;
        } else if (tag == 0x21) {
            const auto label = ByteReader(data).U8(p + 1);
            if (!label)
                break;
            // Every extension, known or not, is a chain of sub-blocks after its label.
            const auto end = SkipSubBlocks(data, p + 2);
            if (!end)
                break;
            if (*label == 0xF9 && ByteReader(data).Has(p, 8)) {
                control = p, controlEnd = *end;
            } else if (*label == 0xFF) {
                if (const auto loops = LoopExtension(data, p))
                    loopCount = *loops;
            }
            p = *end;
        } else {
            break; // the trailer, or anything the walk does not know
        }
    }
    return layout;
}

std::optional<GifFrameMeta> ReadGifFrameInfo(Bytes bytes, const GifIndex& index, int frame)
{
    GifFrameMeta meta;
    meta.count = static_cast<int>(index.frames.size());
    meta.depth = ((index.screenFlags >> 4) & 7) + 1;
    if (frame < 0 || frame >= meta.count)
        return meta;
    const GifFrameBlock& f = index.frames[static_cast<size_t>(frame)];
    if (!BlockFits(index, f, bytes))
        return std::nullopt;
    if (meta.depth == 1)
        meta.depth = (f.packed & 7) + 1;
    meta.info.left = f.left, meta.info.top = f.top;
    meta.info.width = f.width, meta.info.height = f.height;
    meta.info.code = f.control ? Disposal(bytes[f.control + 3]) : 0;
    meta.info.background = -1;
    if (meta.info.code == 2) {
        // The background index is looked up in the first image's own table when it has one.
        const GifFrameBlock& first = index.frames.front();
        size_t table = 0, entries = 0;
        if (first.packed & 0x80)
            table = first.start + 10, entries = size_t{2} << (first.packed & 7);
        else if (index.screenFlags & 0x80)
            table = 13, entries = size_t{2} << (index.screenFlags & 7);
        if (entries > index.backgroundIndex) {
            const auto rgb = ByteReader(bytes).Bytes(table + 3 * size_t{index.backgroundIndex}, 3);
            if (rgb)
                meta.info.background = (*rgb)[0] | (*rgb)[1] << 8 | (*rgb)[2] << 16;
        }
    }
    return meta;
}

std::optional<GifFrameMeta> ReadGifFrameInfo(Bytes bytes, int frame)
{
    const auto index = IndexGif(bytes);
    return index ? ReadGifFrameInfo(bytes, *index, frame) : std::nullopt;
}

std::optional<GifExtent> ReadGifExtent(Bytes bytes)
{
    const auto layout = IndexGif(bytes);
    if (!layout)
        return std::nullopt;
    GifExtent extent;
    extent.count = static_cast<int>(layout->frames.size());
    for (const GifFrameBlock& f : layout->frames) {
        extent.right = std::max(extent.right, f.left + f.width); // 16-bit fields: no overflow
        extent.bottom = std::max(extent.bottom, f.top + f.height);
    }
    return extent;
}

std::optional<GifFrameFile> BuildGifFrame(Bytes bytes, const GifIndex& index, int frame)
{
    if (frame < 0 || static_cast<size_t>(frame) >= index.frames.size())
        return std::nullopt;
    const GifFrameBlock& f = index.frames[static_cast<size_t>(frame)];
    if (!BlockFits(index, f, bytes))
        return std::nullopt;
    GifFrameFile built;
    std::vector<uint8_t>& out = built.bytes;
    try {
        out.reserve(index.headerEnd + (f.controlEnd - f.control) + (f.end - f.start) + 1);
        out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(index.headerEnd));
        if (f.control)
            out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(f.control),
                       bytes.begin() + static_cast<ptrdiff_t>(f.controlEnd));
        out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(f.start),
                   bytes.begin() + static_cast<ptrdiff_t>(f.end));
        out.push_back(0x3B);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // Players treat the tiny delays of old encoders as "as fast as you like"; a tenth of a
    // second keeps such animations watchable.
    const int hundredths = f.control ? *ByteReader(bytes).U16LE(f.control + 4) : 0;
    built.delay = hundredths * 10 <= 20 ? 100 : hundredths * 10;
    built.loopCount = f.loopCount;
    return built;
}

std::optional<GifFrameFile> BuildGifFrame(Bytes bytes, int frame)
{
    const auto index = IndexGif(bytes);
    return index ? BuildGifFrame(bytes, *index, frame) : std::nullopt;
}

} // namespace lumo
