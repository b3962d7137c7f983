// Our own walk over the boxes of an ISO base media file (AVIF, HEIF): the brands that tell the
// format, and the primary item's presentation properties (clean aperture, rotation, mirror), which
// the libraries either apply all together or not at all. Every read is bounds-checked; a box that
// runs past its parent ends the walk.
#include <cmath>
#include <initializer_list>
#include <vector>

#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo::codec {
namespace {

struct Box {
    uint32_t type = 0;
    size_t body = 0; // offset of the payload
    size_t end = 0;  // offset just past the box
};

constexpr uint32_t FourCc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// The box at `at` inside [.., limit), or nothing when its header or size does not fit.
std::optional<Box> ReadBox(Bytes data, size_t at, size_t limit)
{
    const auto size32 = U32BE(data, at);
    const auto type = U32BE(data, at + 4);
    if (!size32 || !type || limit > data.size() || at >= limit)
        return std::nullopt;
    Box box{*type, at + 8, 0};
    uint64_t size = *size32;
    if (size == 1) {
        const auto high = U32BE(data, at + 8), low = U32BE(data, at + 12);
        if (!high || !low)
            return std::nullopt;
        size = uint64_t{*high} << 32 | *low;
        box.body = at + 16;
    } else if (size == 0) {
        size = limit - at; // to the end of the enclosing box
    }
    if (size < box.body - at || size > limit - at)
        return std::nullopt;
    box.end = at + static_cast<size_t>(size);
    return box;
}

// The first child of type `type` among the boxes in [from, limit).
std::optional<Box> FindChild(Bytes data, size_t from, size_t limit, uint32_t type)
{
    for (size_t at = from; at < limit;) {
        const std::optional<Box> box = ReadBox(data, at, limit);
        if (!box)
            return std::nullopt;
        if (box->type == type)
            return box;
        at = box->end;
    }
    return std::nullopt;
}

bool HasBrand(Bytes data, std::initializer_list<uint32_t> wanted)
{
    const std::optional<Box> ftyp = ReadBox(data, 0, data.size());
    if (!ftyp || ftyp->type != FourCc("ftyp"))
        return false;
    // The major brand, then the compatible brands after the minor version.
    for (size_t at = ftyp->body; at + 4 <= ftyp->end; at += at == ftyp->body ? 8 : 4) {
        const auto brand = U32BE(data, at);
        if (!brand)
            return false;
        for (const uint32_t w : wanted)
            if (*brand == w)
                return true;
    }
    return false;
}

// The turn as the view applies it: `quarter` clockwise quarter turns, then a left-right mirror.
struct Turn {
    int quarter = 0;
    bool mirror = false;

    // Another rotation by `anticlockwise` quarter turns after this one. A mirror before a rotation
    // reverses its sense: M R(k) = R(-k) M.
    void Rotate(int anticlockwise)
    {
        const int clockwise = 4 - (anticlockwise & 3);
        quarter = (quarter + (mirror ? -clockwise : clockwise) + 8) & 3;
    }
    // Another mirror after this one; a top-bottom mirror is a half turn then a left-right one.
    void Mirror(bool topBottom)
    {
        if (topBottom)
            Rotate(2);
        mirror = !mirror;
    }
    uint32_t ExifValue() const
    {
        static constexpr uint32_t plain[4] = {1, 6, 3, 8}, mirrored[4] = {2, 5, 4, 7};
        return mirror ? mirrored[quarter] : plain[quarter];
    }
};

// Clean aperture fractions; a zero denominator makes the box unusable.
struct Fraction {
    int64_t n = 0, d = 1;
    double value() const { return static_cast<double>(n) / static_cast<double>(d); }
};

void ApplyCleanAperture(Bytes data, const Box& clap, int width, int height, HeifPresentation& out)
{
    Fraction f[4];
    for (int i = 0; i < 4; ++i) {
        const auto n = U32BE(data, clap.body + 8 * i), d = U32BE(data, clap.body + 8 * i + 4);
        if (!n || !d || *d == 0)
            return;
        // The sizes are unsigned, the offsets signed.
        f[i].n = i < 2 ? int64_t{*n} : int64_t{static_cast<int32_t>(*n)};
        f[i].d = i < 2 ? int64_t{*d} : int64_t{static_cast<int32_t>(*d)};
        if (f[i].d == 0)
            return;
    }
    const double w = std::round(f[0].value()), h = std::round(f[1].value());
    // The aperture is centred on the picture's centre moved by the offsets.
    const double left = std::floor(f[2].value() + (width - f[0].value()) / 2);
    const double top = std::floor(f[3].value() + (height - f[1].value()) / 2);
    if (!(w >= 1 && h >= 1 && left >= 0 && top >= 0 && left + w <= width && top + h <= height))
        return;
    out.cropped = true;
    out.left = static_cast<int>(left), out.top = static_cast<int>(top);
    out.width = static_cast<int>(w), out.height = static_cast<int>(h);
}

} // namespace

bool LooksLikeAvif(Bytes file)
{
    return HasBrand(file, {FourCc("avif"), FourCc("avis")});
}

bool LooksLikeAvifSequence(Bytes file)
{
    return HasBrand(file, {FourCc("avis")});
}

bool LooksLikeHeif(Bytes file)
{
    return HasBrand(file, {FourCc("heic"), FourCc("heix"), FourCc("heim"), FourCc("heis"), FourCc("hevc"),
                           FourCc("hevx"), FourCc("mif1"), FourCc("msf1"), FourCc("avif")});
}

std::optional<HeifPresentation> ReadHeifPresentation(Bytes file, int width, int height)
{
    const std::optional<Box> meta = FindChild(file, 0, file.size(), FourCc("meta"));
    if (!meta)
        return std::nullopt;
    const size_t children = meta->body + 4; // a full box: version and flags first
    const std::optional<Box> pitm = FindChild(file, children, meta->end, FourCc("pitm"));
    const std::optional<Box> iprp = FindChild(file, children, meta->end, FourCc("iprp"));
    if (!pitm)
        return std::nullopt;
    const auto pitmVersion = U8(file, pitm->body);
    const std::optional<uint32_t> primary =
        pitmVersion == 0 ? std::optional<uint32_t>(U16BE(file, pitm->body + 4)) : U32BE(file, pitm->body + 4);
    if (!pitmVersion || !primary)
        return std::nullopt;
    HeifPresentation out;
    if (!iprp)
        return out;
    const std::optional<Box> ipco = FindChild(file, iprp->body, iprp->end, FourCc("ipco"));
    const std::optional<Box> ipma = FindChild(file, iprp->body, iprp->end, FourCc("ipma"));
    if (!ipco || !ipma)
        return out;
    const auto version = U8(file, ipma->body);
    const auto flags = U32BE(file, ipma->body);
    const auto entries = U32BE(file, ipma->body + 4);
    if (!version || !flags || !entries)
        return out;
    const bool wideIds = *version >= 1, wideIndices = (*flags & 1) != 0;
    // Properties are numbered from 1 in the order of ipco's children.
    std::vector<Box> properties;
    for (size_t walk = ipco->body; walk < ipco->end;) {
        const std::optional<Box> property = ReadBox(file, walk, ipco->end);
        if (!property)
            break;
        properties.push_back(*property);
        walk = property->end;
    }
    Turn turn;
    size_t at = ipma->body + 8;
    for (uint32_t e = 0; e < *entries; ++e) {
        const std::optional<uint32_t> item =
            wideIds ? U32BE(file, at) : std::optional<uint32_t>(U16BE(file, at));
        at += wideIds ? 4 : 2;
        const auto count = U8(file, at++);
        if (!item || !count || at > ipma->end)
            return out;
        if (*item != *primary) {
            at += size_t{*count} * (wideIndices ? 2 : 1);
            continue;
        }
        for (unsigned a = 0; a < *count; ++a) {
            const std::optional<uint32_t> raw = wideIndices ? std::optional<uint32_t>(U16BE(file, at))
                                                            : std::optional<uint32_t>(U8(file, at));
            at += wideIndices ? 2 : 1;
            if (!raw || at > ipma->end)
                return out;
            const uint32_t index = *raw & (wideIndices ? 0x7FFF : 0x7F); // the top bit: essential
            if (index == 0 || index > properties.size())
                continue; // no property, or one that is not there
            const Box* property = &properties[index - 1];
            if (property->type == FourCc("irot")) {
                if (const auto angle = U8(file, property->body))
                    turn.Rotate(*angle & 3);
            } else if (property->type == FourCc("imir")) {
                // Mode 0 exchanges top and bottom, 1 left and right.
                if (const auto mode = U8(file, property->body))
                    turn.Mirror((*mode & 1) == 0);
            } else if (property->type == FourCc("clap") && width > 0 && height > 0 && turn.quarter == 0 &&
                       !turn.mirror) {
                ApplyCleanAperture(file, *property, width, height, out);
            }
        }
        break;
    }
    out.orientation = turn.ExifValue();
    return out;
}

} // namespace lumo::codec
