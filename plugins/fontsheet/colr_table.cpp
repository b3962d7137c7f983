// Our own reader of COLR: the FreeType of our platform answers no paint of any version 1 font,
// so the paint graph is read here and FreeType only gives outlines and the palette.
#include "plugins/fontsheet/colr_table.h"

#include <cmath>
#include <numbers>

namespace lumo::fontsheet {

namespace {

// Colour stops of one colour line at most (its count field is 16-bit).
constexpr uint32_t kMaxStops = 1024;

// Reads the sixteen bits as signed with 14 fraction bits: 0x4000 gives 1.0, 0xC000 gives -1.0, and
// the range runs from -2 to just under 2.
double F2Dot14(uint16_t v)
{
    return static_cast<int16_t>(v) / 16384.0;
}

// The signed cast matters because the reader returns unsigned values: 0xFFFF must become -1, not
// 65535.
double Fword(uint16_t v)
{
    return static_cast<int16_t>(v);
}

// Signed with 16 fraction bits, so 0x00018000 gives 1.5.
double Fixed(uint32_t v)
{
    return static_cast<int32_t>(v) / 65536.0;
}

// Joins one byte and the two after it, high byte first; empty when either part cannot be read.
std::optional<uint32_t> U24(const ByteReader& in, uint64_t at)
{
    const auto hi = in.U8(at);
    const auto lo = in.U16BE(at + 1);
    if (!hi || !lo)
        return std::nullopt;
    return static_cast<uint32_t>(*hi) << 16 | *lo;
}

Affine Translate(double x, double y)
{
    return {1, 0, 0, 1, x, y};
}

// The rightmost factor acts first: the centre moves to the origin, `t` applies, and the centre
// moves back. Doubling around x = 100 leaves 100 in place and takes 150 to 200.
Affine AroundCentre(const Affine& t, double cx, double cy)
{
    return Translate(cx, cy) * t * Translate(-cx, -cy);
}

} // namespace

// The gradient fill uses the inverse to take pixel centres back to font units. `out` must be
// another object than this one, since its offsets are cleared before `dx` and `dy` are read. On
// false `out` is unchanged.
bool Affine::Invert(Affine& out) const
{
    const double det = xx * yy - xy * yx;
    // The absolute value is needed because the device matrix flips y, which makes its determinant
    // negative.
    if (std::fabs(det) < 1e-12)
        return false;
    out = {yy / det, -xy / det, -yx / det, xx / det, 0, 0};
    // Needs the inverted linear part stored just above. With scale 2 and offset 10, xx is 0.5 and
    // the new offset -5, so 16 goes back to 3.
    out.dx = -(out.xx * dx + out.xy * dy);
    out.dy = -(out.yx * dx + out.yy * dy);
    return true;
}

// A header field that cannot be read becomes 0, which the lookups take as an absent list or an
// empty one.
ColrTable::ColrTable(std::span<const uint8_t> table) : in_(table)
{
    version_ = in_.U16BE(0).value_or(0);
    v0Count_ = in_.U16BE(2).value_or(0);
    v0Records_ = in_.U32BE(4).value_or(0);
    v0Layers_ = in_.U32BE(8).value_or(0);
    v0LayerCount_ = in_.U16BE(12).value_or(0);
    // A version 0 header ends at byte 14, so what follows there is other data and must not be
    // taken for list offsets.
    if (version_ >= 1) {
        baseList_ = in_.U32BE(14).value_or(0);
        layerList_ = in_.U32BE(18).value_or(0);
        clipList_ = in_.U32BE(22).value_or(0);
    }
}

// Returns a position from the start of the table, ready for Read. An empty result makes
// PaintColrGlyph turn to the version 0 layers.
std::optional<uint64_t> ColrTable::RootPaint(uint16_t glyph) const
{
    if (baseList_ == 0)
        return std::nullopt;
    const auto count = in_.U32BE(baseList_);
    if (!count)
        return std::nullopt;
    // Records are sorted by glyph.
    uint64_t lo = 0, hi = *count;
    // The glyph can only be in [lo, hi). The range shrinks at each step, and a count larger than
    // the table ends the search at the first unreadable record.
    while (lo < hi) {
        const uint64_t mid = (lo + hi) / 2;
        const uint64_t record = baseList_ + 4ull + 6ull * mid;
        const auto id = in_.U16BE(record);
        if (!id)
            return std::nullopt;
        if (*id == glyph) {
            const auto offset = in_.U32BE(record + 2);
            // The stored offset counts from the base glyph list, not from the table; the sum is
            // made in 64 bits so that it cannot wrap.
            return offset ? std::optional<uint64_t>(baseList_ + uint64_t{*offset}) : std::nullopt;
        }
        if (*id < glyph)
            lo = mid + 1;
        else
            hi = mid;
    }
    return std::nullopt;
}

// `index` counts through the whole list shared by all glyphs. Draw skips a layer for which this is
// empty.
std::optional<uint64_t> ColrTable::LayerPaint(uint32_t index) const
{
    if (layerList_ == 0)
        return std::nullopt;
    const auto count = in_.U32BE(layerList_);
    if (!count || index >= *count)
        return std::nullopt;
    const auto offset = in_.U32BE(layerList_ + 4ull + 4ull * index);
    return offset ? std::optional<uint64_t>(layerList_ + uint64_t{*offset}) : std::nullopt;
}

std::optional<ClipRect> ColrTable::Clip(uint16_t glyph) const
{
    if (clipList_ == 0)
        return std::nullopt;
    // The count comes after a one-byte format, hence records start at byte 5.
    const auto count = in_.U32BE(clipList_ + 1);
    for (uint32_t i = 0; count && i < *count; ++i) {
        const uint64_t record = clipList_ + 5ull + 7ull * i;
        const auto first = in_.U16BE(record);
        const auto last = in_.U16BE(record + 2);
        const auto offset = U24(in_, record + 4);
        if (!first || !last || !offset)
            return std::nullopt;
        // Both ends of the range belong to it, and the first range holding the glyph decides.
        if (glyph < *first || glyph > *last)
            continue;
        // The box's format byte is skipped: the four coordinates stand at the same place in the
        // plain and the variable form.
        const uint64_t box = clipList_ + uint64_t{*offset};
        const auto xMin = in_.U16BE(box + 1), yMin = in_.U16BE(box + 3);
        const auto xMax = in_.U16BE(box + 5), yMax = in_.U16BE(box + 7);
        if (!xMin || !yMin || !xMax || !yMax)
            return std::nullopt;
        return ClipRect{Fword(*xMin), Fword(*yMin), Fword(*xMax), Fword(*yMax)};
    }
    return std::nullopt;
}

std::vector<std::pair<uint16_t, uint16_t>> ColrTable::Layers(uint16_t glyph) const
{
    std::vector<std::pair<uint16_t, uint16_t>> layers;
    for (uint32_t i = 0; i < v0Count_; ++i) {
        const uint64_t record = v0Records_ + 6ull * i;
        const auto id = in_.U16BE(record);
        if (!id)
            break;
        if (*id != glyph)
            continue;
        const auto first = in_.U16BE(record + 2);
        const auto count = in_.U16BE(record + 4);
        // Stops at the end of the layer array: first 10 and count 5 with 12 layers in the table
        // give layers 10 and 11.
        for (uint32_t k = 0; first && count && k < *count && *first + k < v0LayerCount_; ++k) {
            const uint64_t layer = v0Layers_ + 4ull * (*first + k);
            const auto layerGlyph = in_.U16BE(layer);
            const auto palette = in_.U16BE(layer + 2);
            if (!layerGlyph || !palette)
                break;
            layers.emplace_back(*layerGlyph, *palette);
        }
        break;
    }
    return layers;
}

bool ColrTable::ReadColourLine(uint64_t at, bool variable, Paint& out) const
{
    const auto extend = in_.U8(at);
    const auto count = in_.U16BE(at + 1);
    if (!extend || !count)
        return false;
    out.extend = *extend == 1 ? Extend::Repeat : (*extend == 2 ? Extend::Reflect : Extend::Pad);
    // A variable stop has a four-byte variation index after its alpha; it is stepped over and the
    // default values are used.
    const uint64_t size = variable ? 10 : 6;
    for (uint32_t i = 0; i < *count && i < kMaxStops; ++i) {
        const uint64_t stop = at + 3 + size * i;
        const auto offset = in_.U16BE(stop), palette = in_.U16BE(stop + 2), alpha = in_.U16BE(stop + 4);
        if (!offset || !palette || !alpha)
            return false;
        out.stops.push_back({F2Dot14(*offset), *palette, F2Dot14(*alpha)});
    }
    // A line without stops has no colour to give, so the gradient counts as unreadable. The stops
    // stay in file order; the painter sorts them.
    return !out.stops.empty();
}

bool ColrTable::Read(uint64_t at, Paint& out) const
{
    out = Paint{};
    const auto format = in_.U8(at);
    if (!format)
        return false;
    auto u16 = [&](uint64_t offset) { return in_.U16BE(at + offset).value_or(0); };
    // Offsets count from this paint's own start and 0 stands for none. A child thus lies after its
    // parent, and a cycle needs a layer or COLR glyph lookup.
    auto child = [&](uint64_t offset) -> uint64_t {
        const auto o = U24(in_, at + offset);
        return o && *o ? at + *o : 0;
    };
    const int f = *format;
    // From 3 to 31 an odd format is the variable twin of the even one before it, except 11, which
    // is a paint of its own.
    const bool variable = f >= 3 && f <= 31 && f % 2 == 1 && f != 11;
    switch (f) {
    case 1:
        out.kind = Paint::Layers;
        out.layerCount = in_.U8(at + 1).value_or(0);
        out.firstLayer = in_.U32BE(at + 2).value_or(0);
        return true;
    case 2:
    case 3:
        out.kind = Paint::Solid;
        out.paletteIndex = u16(1);
        out.alpha = F2Dot14(u16(3));
        return true;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9: {
        const uint64_t line = child(1);
        if (!line || !ReadColourLine(line, variable, out))
            return false;
        if (f <= 5) {
            out.kind = Paint::Linear;
            out.x0 = Fword(u16(4)), out.y0 = Fword(u16(6)), out.x1 = Fword(u16(8)), out.y1 = Fword(u16(10));
            out.x2 = Fword(u16(12)), out.y2 = Fword(u16(14));
        } else if (f <= 7) {
            out.kind = Paint::Radial;
            // Radii are unsigned, unlike the coordinates, so they skip Fword.
            out.x0 = Fword(u16(4)), out.y0 = Fword(u16(6)), out.r0 = u16(8);
            out.x1 = Fword(u16(10)), out.y1 = Fword(u16(12)), out.r1 = u16(14);
        } else {
            // Angles: 1.0 is 180 degrees, and the stored value is shifted by one half turn.
            out.kind = Paint::Sweep;
            out.x0 = Fword(u16(4)), out.y0 = Fword(u16(6));
            // A stored -1.0 gives 0 degrees, 0 gives 180 and 0.5 gives 270.
            out.r0 = (F2Dot14(u16(8)) + 1.0) * 180.0;
            out.r1 = (F2Dot14(u16(10)) + 1.0) * 180.0;
        }
        return true;
    }
    case 10:
        out.kind = Paint::Glyph;
        out.child = child(1);
        out.glyph = u16(4);
        return out.child != 0;
    case 11:
        out.kind = Paint::ColrGlyph;
        out.glyph = u16(1);
        return true;
    case 32:
        out.kind = Paint::Composite;
        out.child = child(1);
        // Mode 3 is source-over, used when the byte cannot be read.
        out.mode = in_.U8(at + 4).value_or(3);
        out.backdrop = child(5);
        return out.child != 0 && out.backdrop != 0;
    default:
        break;
    }
    if (f < 12 || f > 31)
        return false;
    out.kind = Paint::Transform;
    out.child = child(1);
    if (out.child == 0)
        return false;
    // Folds a variable format onto its plain twin, 17 onto 16, as their shared fields have the
    // same places.
    const int base = f - (variable ? 1 : 0);
    const double pi = std::numbers::pi;
    switch (base) {
    case 12: {
        const uint64_t affine = child(4);
        const auto xx = in_.U32BE(affine), yx = in_.U32BE(affine + 4), xy = in_.U32BE(affine + 8);
        const auto yy = in_.U32BE(affine + 12), dx = in_.U32BE(affine + 16), dy = in_.U32BE(affine + 20);
        if (!affine || !xx || !yx || !xy || !yy || !dx || !dy)
            return false;
        // The file stores yx before xy, while Affine takes xy first.
        out.transform = {Fixed(*xx), Fixed(*xy), Fixed(*yx), Fixed(*yy), Fixed(*dx), Fixed(*dy)};
        return true;
    }
    case 14:
        out.transform = Translate(Fword(u16(4)), Fword(u16(6)));
        return true;
    case 16:
    case 18:
        out.transform = {F2Dot14(u16(4)), 0, 0, F2Dot14(u16(6)), 0, 0};
        if (base == 18)
            out.transform = AroundCentre(out.transform, Fword(u16(8)), Fword(u16(10)));
        return true;
    case 20:
    case 22:
        out.transform = {F2Dot14(u16(4)), 0, 0, F2Dot14(u16(4)), 0, 0};
        // With one factor for both axes the centre starts at byte 6, not 8.
        if (base == 22)
            out.transform = AroundCentre(out.transform, Fword(u16(6)), Fword(u16(8)));
        return true;
    case 24:
    case 26: {
        // 1.0 is half a turn: 0.5 gives cosine 0 and sine 1, which takes (1, 0) to (0, 1).
        const double angle = F2Dot14(u16(4)) * pi, c = std::cos(angle), s = std::sin(angle);
        out.transform = {c, -s, s, c, 0, 0};
        if (base == 26)
            out.transform = AroundCentre(out.transform, Fword(u16(6)), Fword(u16(8)));
        return true;
    }
    // An x skew of 0.25 is 45 degrees, so (0, 1) goes to (-1, 1).
    case 28:
    case 30: {
        // Counter-clockwise angles: an x skew leans the y axis left, a y skew lifts the x axis.
        out.transform = {1, -std::tan(F2Dot14(u16(4)) * pi), std::tan(F2Dot14(u16(6)) * pi), 1, 0, 0};
        if (base == 30)
            out.transform = AroundCentre(out.transform, Fword(u16(8)), Fword(u16(10)));
        return true;
    }
    default:
        return false;
    }
}

} // namespace lumo::fontsheet
