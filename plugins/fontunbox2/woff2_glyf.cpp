// The transformed glyf table back to TrueType glyph records and the loca offsets that find them.
// The transformed table splits the glyphs into streams (contour counts, point counts, point flags,
// packed coordinates, composite records, bounding boxes, instructions); each glyph takes what it
// needs from each stream in turn.
#include <algorithm>
#include <array>
#include <limits>

#include "plugins/fontunbox2/woff2_cursor.h"
#include "plugins/fontunbox2/woff2_transforms.h"

namespace lumo::fontunbox2 {
namespace {

constexpr uint64_t kHeaderBytes = 36;

// Component flags of a composite glyph record.
constexpr uint16_t kArgsAreWords = 0x0001;
constexpr uint16_t kHaveScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHaveXYScale = 0x0040;
constexpr uint16_t kHaveTwoByTwo = 0x0080;
constexpr uint16_t kHaveInstructions = 0x0100;

// Point flags of a simple glyph record.
constexpr uint8_t kOnCurve = 0x01;
constexpr uint8_t kXShort = 0x02;
constexpr uint8_t kYShort = 0x04;
constexpr uint8_t kRepeat = 0x08;
constexpr uint8_t kXSameOrPositive = 0x10;
constexpr uint8_t kYSameOrPositive = 0x20;
constexpr uint8_t kOverlapSimple = 0x40;

struct Streams {
    Cursor nContour, nPoints, flags, glyph, composite, bbox, instructions;
    std::span<const uint8_t> bboxBitmap;
    std::span<const uint8_t> overlapBitmap; // empty when the table carries none
};

bool Bit(std::span<const uint8_t> bitmap, uint32_t index)
{
    return index / 8 < bitmap.size() && (bitmap[index / 8] & (0x80 >> (index % 8)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

int32_t WithSign(uint8_t flag, int32_t value)
{
    return (flag & 1) ? value : -value;
}

// One point's coordinate deltas from its flag byte and the coordinate bytes that follow in the
// glyph stream.
bool ReadDelta(uint8_t flag, Cursor& glyph, int32_t* dx, int32_t* dy)
{
    const uint8_t b = flag & 0x7F;
    const int size = b < 84 ? 1 : b < 120 ? 2 : b < 124 ? 3 : 4;
    const auto bytes = glyph.Bytes(size);
    if (!bytes)
        return false;
    const uint8_t* in = bytes->data();
    if (b < 10) {
        *dx = 0;
        *dy = WithSign(b, ((b & 14) << 7) + in[0]);
    } else if (b < 20) {
        *dx = WithSign(b, (((b - 10) & 14) << 7) + in[0]);
        *dy = 0;
    } else if (b < 84) {
        const int b0 = b - 20;
        *dx = WithSign(b, 1 + (b0 & 0x30) + (in[0] >> 4));
        *dy = WithSign(b >> 1, 1 + ((b0 & 0x0C) << 2) + (in[0] & 0x0F));
    } else if (b < 120) {
        const int b0 = b - 84;
        *dx = WithSign(b, 1 + ((b0 / 12) << 8) + in[0]);
        *dy = WithSign(b >> 1, 1 + (((b0 % 12) >> 2) << 8) + in[1]);
    } else if (b < 124) {
        *dx = WithSign(b, (in[0] << 4) + (in[1] >> 4));
        *dy = WithSign(b >> 1, ((in[1] & 0x0F) << 8) + in[2]);
    } else {
        *dx = WithSign(b, (in[0] << 8) + in[1]);
        *dy = WithSign(b >> 1, (in[2] << 8) + in[3]);
    }
    return true;
}

// Appends one coordinate delta in the shortest form TrueType has for it; returns the point-flag
// bits that name that form.
uint8_t PackDelta(int32_t delta, uint8_t shortBit, uint8_t sameOrPositiveBit, std::vector<uint8_t>& bytes)
{
    if (delta == 0)
        return sameOrPositiveBit;
    if (delta >= -255 && delta <= 255) {
        bytes.push_back(static_cast<uint8_t>(delta > 0 ? delta : -delta));
        return static_cast<uint8_t>(shortBit | (delta > 0 ? sameOrPositiveBit : 0));
    }
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(delta) >> 8));
    bytes.push_back(static_cast<uint8_t>(delta));
    return 0;
}

bool FitsInt16(int32_t v)
{
    return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

// The instruction length from the glyph stream, then that many bytes from the instruction
// stream, appended to the record as TrueType stores them.
bool CopyInstructions(Streams& s, std::vector<uint8_t>& out)
{
    const auto length = s.glyph.Read255UInt16();
    if (!length)
        return false;
    const auto bytes = s.instructions.Bytes(*length);
    if (!bytes)
        return false;
    PutU16(out, *length);
    out.insert(out.end(), bytes->begin(), bytes->end());
    return true;
}

bool CopyBBox(Streams& s, std::vector<uint8_t>& out)
{
    const auto box = s.bbox.Bytes(8);
    if (!box)
        return false;
    out.insert(out.end(), box->begin(), box->end());
    return true;
}

bool CompositeGlyph(Streams& s, bool hasBBox, std::vector<uint8_t>& out)
{
    // Component bounds would need the other glyphs resolved, so the box must come with it.
    if (!hasBBox)
        return false;
    PutU16(out, 0xFFFF);
    if (!CopyBBox(s, out))
        return false;
    bool instructions = false;
    uint16_t flags = 0;
    do {
        const auto word = s.composite.U16();
        if (!word)
            return false;
        flags = *word;
        instructions = instructions || (flags & kHaveInstructions);
        uint64_t args = 2 + ((flags & kArgsAreWords) ? 4 : 2);
        if (flags & kHaveScale)
            args += 2;
        else if (flags & kHaveXYScale)
            args += 4;
        else if (flags & kHaveTwoByTwo)
            args += 8;
        const auto bytes = s.composite.Bytes(args);
        if (!bytes)
            return false;
        PutU16(out, flags);
        out.insert(out.end(), bytes->begin(), bytes->end());
    } while (flags & kMoreComponents);
    return !instructions || CopyInstructions(s, out);
}

bool SimpleGlyph(Streams& s, int16_t contours, bool hasBBox, bool overlap, std::vector<uint8_t>& out)
{
    std::vector<uint16_t> endPoints(static_cast<size_t>(contours));
    uint32_t points = 0;
    for (uint16_t& end : endPoints) {
        const auto n = s.nPoints.Read255UInt16();
        if (!n)
            return false;
        points += *n;
        if (points == 0 || points > 0x10000) // an end point must be a point index
            return false;
        end = static_cast<uint16_t>(points - 1);
    }
    std::vector<uint8_t> flags;
    std::vector<uint8_t> xs;
    std::vector<uint8_t> ys;
    flags.reserve(points);
    int32_t x = 0, y = 0;
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    for (uint32_t i = 0; i < points; ++i) {
        const auto flag = s.flags.U8();
        int32_t dx = 0, dy = 0;
        if (!flag || !ReadDelta(*flag, s.glyph, &dx, &dy))
            return false;
        x += dx;
        y += dy;
        if (!FitsInt16(x) || !FitsInt16(y))
            return false;
        if (i == 0) {
            xMin = xMax = x;
            yMin = yMax = y;
        } else {
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            yMin = std::min(yMin, y);
            yMax = std::max(yMax, y);
        }
        uint8_t out = (*flag & 0x80) ? 0 : kOnCurve;
        if (i == 0 && overlap)
            out |= kOverlapSimple;
        out |= PackDelta(dx, kXShort, kXSameOrPositive, xs) | PackDelta(dy, kYShort, kYSameOrPositive, ys);
        flags.push_back(out);
    }

    PutU16(out, static_cast<uint16_t>(contours));
    if (hasBBox) {
        if (!CopyBBox(s, out))
            return false;
    } else {
        for (int32_t v : {xMin, yMin, xMax, yMax})
            PutU16(out, static_cast<uint16_t>(v));
    }
    for (uint16_t end : endPoints)
        PutU16(out, end);
    if (!CopyInstructions(s, out))
        return false;
    // Runs of one flag are stored once with a repeat count, as TrueType allows.
    for (size_t i = 0; i < flags.size();) {
        size_t run = 1;
        while (i + run < flags.size() && flags[i + run] == flags[i] && run < 256)
            ++run;
        if (run > 1) {
            out.push_back(flags[i] | kRepeat);
            out.push_back(static_cast<uint8_t>(run - 1));
        } else {
            out.push_back(flags[i]);
        }
        i += run;
    }
    out.insert(out.end(), xs.begin(), xs.end());
    out.insert(out.end(), ys.begin(), ys.end());
    return true;
}

} // namespace

std::optional<GlyfAndLoca> ReconstructGlyf(std::span<const uint8_t> transformed, uint64_t maxBytes)
{
    Cursor header(transformed);
    header.U16(); // reserved
    const auto optionFlags = header.U16();
    const auto numGlyphs = header.U16();
    const auto indexFormat = header.U16();
    std::array<uint32_t, 7> sizes{};
    for (uint32_t& size : sizes) {
        const auto v = header.U32();
        if (!v)
            return std::nullopt;
        size = *v;
    }
    if (!optionFlags || !numGlyphs || !indexFormat || *indexFormat > 1)
        return std::nullopt;

    // The streams follow the header back to back and fill the table exactly.
    std::array<std::span<const uint8_t>, 7> spans;
    Cursor body(transformed, kHeaderBytes);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const auto bytes = body.Bytes(sizes[i]);
        if (!bytes)
            return std::nullopt;
        spans[i] = *bytes;
    }
    std::span<const uint8_t> overlapBitmap;
    if (*optionFlags & 1) {
        const auto bytes = body.Bytes((uint64_t{*numGlyphs} + 7) / 8);
        if (!bytes)
            return std::nullopt;
        overlapBitmap = *bytes;
    }
    if (body.position() != transformed.size())
        return std::nullopt;
    const uint64_t bboxBitmapBytes = (uint64_t{*numGlyphs} + 31) / 32 * 4;
    if (spans[5].size() < bboxBitmapBytes)
        return std::nullopt;

    Streams s{Cursor(spans[0]), Cursor(spans[1]),
              Cursor(spans[2]), Cursor(spans[3]),
              Cursor(spans[4]), Cursor(spans[5], bboxBitmapBytes),
              Cursor(spans[6]), spans[5].first(bboxBitmapBytes),
              overlapBitmap};
    GlyfAndLoca result;
    result.indexFormat = *indexFormat;
    std::vector<uint32_t> offsets(size_t{*numGlyphs} + 1);
    for (uint32_t g = 0; g < *numGlyphs; ++g) {
        offsets[g] = static_cast<uint32_t>(result.glyf.size());
        const auto contours = s.nContour.I16();
        if (!contours)
            return std::nullopt;
        const bool hasBBox = Bit(s.bboxBitmap, g);
        bool ok;
        if (*contours == 0)
            ok = !hasBBox; // an empty glyph has no box to give
        else if (*contours == -1)
            ok = CompositeGlyph(s, hasBBox, result.glyf);
        else if (*contours > 0)
            ok = SimpleGlyph(s, *contours, hasBBox, Bit(s.overlapBitmap, g), result.glyf);
        else
            ok = false;
        if (!ok)
            return std::nullopt;
        result.glyf.resize((result.glyf.size() + 3) & ~size_t{3}, 0);
        if (result.glyf.size() > maxBytes)
            return std::nullopt;
    }
    offsets[*numGlyphs] = static_cast<uint32_t>(result.glyf.size());

    // Short offsets store half the offset in 16 bits.
    if (*indexFormat == 0 && result.glyf.size() / 2 > 0xFFFF)
        return std::nullopt;
    for (uint32_t offset : offsets) {
        if (*indexFormat == 0) {
            PutU16(result.loca, static_cast<uint16_t>(offset / 2));
        } else {
            PutU16(result.loca, static_cast<uint16_t>(offset >> 16));
            PutU16(result.loca, static_cast<uint16_t>(offset));
        }
    }
    return result;
}

} // namespace lumo::fontunbox2
