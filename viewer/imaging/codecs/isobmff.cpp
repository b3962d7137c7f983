// Our own walk over the boxes of an ISO base media file (AVIF, HEIF): the brands that tell the
// format, the primary item's presentation properties (clean aperture, rotation, mirror), which the
// libraries either apply all together or not at all, and the size a grid declares against its
// tiles. Every read is bounds-checked; a box that runs past its parent ends the walk.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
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
    const auto size32 = ByteReader(data).U32BE(at);
    const auto type = ByteReader(data).U32BE(at + 4);
    if (!size32 || !type || limit > data.size() || at >= limit)
        return std::nullopt;
    Box box{*type, at + 8, 0};
    uint64_t size = *size32;
    if (size == 1) {
        const auto high = ByteReader(data).U32BE(at + 8), low = ByteReader(data).U32BE(at + 12);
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
        const auto brand = ByteReader(data).U32BE(at);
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

void ApplyCleanAperture(Bytes data, const Box& clap, int width, int height, HeifPresentation& out)
{
    CleanAperture aperture;
    for (int i = 0; i < 4; ++i) {
        const auto n = ByteReader(data).U32BE(clap.body + 8 * i),
                   d = ByteReader(data).U32BE(clap.body + 8 * i + 4);
        if (!n || !d)
            return;
        // The sizes are unsigned, the offsets signed.
        aperture.numerator[i] = i < 2 ? int64_t{*n} : int64_t{static_cast<int32_t>(*n)};
        aperture.denominator[i] = i < 2 ? int64_t{*d} : int64_t{static_cast<int32_t>(*d)};
    }
    CleanApertureRect(aperture, width, height, out);
}

// An unsigned number of `bytes` (0, 2, 4 or 8) bytes, big-endian; 0 bytes read as 0.
std::optional<uint64_t> UBE(Bytes data, size_t at, unsigned bytes)
{
    uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        const auto byte = ByteReader(data).U8(at + i);
        if (!byte)
            return std::nullopt;
        value = value << 8 | *byte;
    }
    return value;
}

// The items of a meta box: which one is primary, and each item's type, properties, references
// and data, looked up on demand. Every lookup gives nothing (or an empty list) when its boxes are
// missing or cut short.
struct Meta {
    Bytes file;
    Box meta;
    uint32_t primary = 0;
    std::vector<Box> properties; // numbered from 1 in the order of ipco's children
    std::optional<Box> ipma;

    std::optional<Box> Child(uint32_t type) const { return FindChild(file, meta.body + 4, meta.end, type); }

    // Each item's id and type, in iinf's order, until the callback says stop.
    template <typename Visit> void EachItem(Visit visit) const
    {
        const std::optional<Box> iinf = Child(FourCc("iinf"));
        const auto version = iinf ? ByteReader(file).U8(iinf->body) : std::nullopt;
        if (!version)
            return;
        for (size_t at = iinf->body + (*version == 0 ? 6 : 8); at < iinf->end;) {
            const std::optional<Box> infe = ReadBox(file, at, iinf->end);
            if (!infe)
                return;
            at = infe->end;
            const auto infeVersion = ByteReader(file).U8(infe->body);
            if (infe->type != FourCc("infe") || !infeVersion || *infeVersion < 2)
                continue;
            const bool wide = *infeVersion >= 3;
            const auto id = UBE(file, infe->body + 4, wide ? 4 : 2);
            const auto type = ByteReader(file).U32BE(infe->body + (wide ? 10 : 8));
            if (id && type && !visit(static_cast<uint32_t>(*id), *type))
                return;
        }
    }

    std::vector<Box> PropertiesOf(uint32_t item) const
    {
        std::vector<Box> found;
        const auto version = ipma ? ByteReader(file).U8(ipma->body) : std::nullopt;
        const auto flags = ipma ? ByteReader(file).U32BE(ipma->body) : std::nullopt;
        const auto entries = ipma ? ByteReader(file).U32BE(ipma->body + 4) : std::nullopt;
        if (!version || !flags || !entries)
            return found;
        const bool wideIds = *version >= 1, wideIndices = (*flags & 1) != 0;
        size_t at = ipma->body + 8;
        for (uint32_t e = 0; e < *entries; ++e) {
            const auto id = UBE(file, at, wideIds ? 4 : 2);
            at += wideIds ? 4 : 2;
            const auto count = ByteReader(file).U8(at++);
            if (!id || !count || at > ipma->end)
                return found;
            if (*id != item) {
                at += size_t{*count} * (wideIndices ? 2 : 1);
                continue;
            }
            for (unsigned a = 0; a < *count; ++a) {
                const auto raw = UBE(file, at, wideIndices ? 2 : 1);
                at += wideIndices ? 2 : 1;
                if (!raw || at > ipma->end)
                    return found;
                const uint64_t index = *raw & (wideIndices ? 0x7FFF : 0x7F); // the top bit: essential
                if (index != 0 && index <= properties.size())
                    found.push_back(properties[index - 1]);
            }
            return found;
        }
        return found;
    }

    std::vector<uint32_t> ReferencesFrom(uint32_t item, uint32_t type) const
    {
        std::vector<uint32_t> to;
        const std::optional<Box> iref = Child(FourCc("iref"));
        const auto version = iref ? ByteReader(file).U8(iref->body) : std::nullopt;
        if (!version)
            return to;
        const unsigned idBytes = *version == 0 ? 2 : 4;
        for (size_t at = iref->body + 4; at < iref->end;) {
            const std::optional<Box> reference = ReadBox(file, at, iref->end);
            if (!reference)
                return to;
            at = reference->end;
            const auto from = UBE(file, reference->body, idBytes);
            const auto count = ByteReader(file).U16BE(reference->body + idBytes);
            if (reference->type != type || !from || *from != item || !count)
                continue;
            for (unsigned i = 0; i < *count; ++i) {
                const size_t where = reference->body + idBytes + 2 + size_t{i} * idBytes;
                const auto id = where + idBytes <= reference->end ? UBE(file, where, idBytes) : std::nullopt;
                if (!id)
                    return to;
                to.push_back(static_cast<uint32_t>(*id));
            }
        }
        return to;
    }

    // The item's first extent, in the file or in the idat box; enough for the small descriptors
    // read here.
    std::optional<Bytes> DataOf(uint32_t item) const
    {
        const std::optional<Box> iloc = Child(FourCc("iloc"));
        const auto version = iloc ? ByteReader(file).U8(iloc->body) : std::nullopt;
        const auto sizes = iloc ? ByteReader(file).U16BE(iloc->body + 4) : std::nullopt;
        if (!version || !sizes || *version > 2)
            return std::nullopt;
        const unsigned offsetBytes = *sizes >> 12, lengthBytes = *sizes >> 8 & 15,
                       baseBytes = *sizes >> 4 & 15, indexBytes = *version >= 1 ? *sizes & 15 : 0;
        const unsigned idBytes = *version == 2 ? 4 : 2;
        size_t at = iloc->body + 6;
        const auto count = UBE(file, at, idBytes);
        at += idBytes;
        if (!count)
            return std::nullopt;
        for (uint64_t i = 0; i < *count && at < iloc->end; ++i) {
            const auto id = UBE(file, at, idBytes);
            at += idBytes;
            const auto method = *version >= 1 ? ByteReader(file).U16BE(at) : std::optional<uint16_t>(0);
            at += *version >= 1 ? 2 : 0;
            at += 2; // data reference index
            const auto base = UBE(file, at, baseBytes);
            at += baseBytes;
            const auto extents = ByteReader(file).U16BE(at);
            at += 2;
            if (!id || !method || !base || !extents)
                return std::nullopt;
            const size_t extentBytes = indexBytes + offsetBytes + lengthBytes;
            if (*id != item) {
                at += *extents * extentBytes;
                continue;
            }
            const auto offset = UBE(file, at + indexBytes, offsetBytes);
            const auto length = UBE(file, at + indexBytes + offsetBytes, lengthBytes);
            if (*extents == 0 || !offset || !length)
                return std::nullopt;
            Bytes source = file;
            if ((*method & 15) == 1) {
                const std::optional<Box> idat = Child(FourCc("idat"));
                if (!idat)
                    return std::nullopt;
                source = file.subspan(idat->body, idat->end - idat->body);
            } else if ((*method & 15) != 0) {
                return std::nullopt;
            }
            const uint64_t start = *base + *offset;
            // A length of 0 runs to the end of the source.
            const uint64_t size =
                *length ? *length : source.size() - std::min<uint64_t>(start, source.size());
            if (start > source.size() || size > source.size() - start)
                return std::nullopt;
            return source.subspan(static_cast<size_t>(start), static_cast<size_t>(size));
        }
        return std::nullopt;
    }
};

std::optional<Meta> ReadMeta(Bytes file, const Box& meta)
{
    Meta out{file, meta, 0, {}, std::nullopt};
    const std::optional<Box> pitm = out.Child(FourCc("pitm"));
    const auto pitmVersion = pitm ? ByteReader(file).U8(pitm->body) : std::nullopt;
    if (!pitmVersion)
        return std::nullopt;
    const std::optional<uint32_t> primary =
        *pitmVersion == 0 ? std::optional<uint32_t>(ByteReader(file).U16BE(pitm->body + 4))
                          : ByteReader(file).U32BE(pitm->body + 4);
    if (!primary)
        return std::nullopt;
    out.primary = *primary;
    if (const std::optional<Box> iprp = out.Child(FourCc("iprp"))) {
        const std::optional<Box> ipco = FindChild(file, iprp->body, iprp->end, FourCc("ipco"));
        out.ipma = FindChild(file, iprp->body, iprp->end, FourCc("ipma"));
        for (size_t walk = ipco ? ipco->body : 0; ipco && walk < ipco->end;) {
            const std::optional<Box> property = ReadBox(file, walk, ipco->end);
            if (!property)
                break;
            out.properties.push_back(*property);
            walk = property->end;
        }
    }
    return out;
}

// Reads an HEVC parameter set's bits: emulation prevention bytes (0x03 after two zero bytes)
// are skipped, and reading past the end gives nothing.
class NalBits {
  public:
    explicit NalBits(Bytes nal)
    {
        int zeros = 0;
        for (const uint8_t byte : nal) {
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            bytes_.push_back(byte);
        }
    }
    std::optional<uint32_t> Bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++at_) {
            if (at_ / 8 >= bytes_.size())
                return std::nullopt;
            value = value << 1 | (bytes_[at_ / 8] >> (7 - at_ % 8) & 1);
        }
        return value;
    }
    bool Skip(int count)
    {
        at_ += static_cast<size_t>(count);
        return at_ <= 8 * bytes_.size();
    }
    // Exp-Golomb, as sizes and ids are coded.
    std::optional<uint32_t> Golomb()
    {
        int zeros = 0;
        for (;;) {
            const auto bit = Bits(1);
            if (!bit || zeros > 31)
                return std::nullopt;
            if (*bit)
                break;
            ++zeros;
        }
        const auto rest = Bits(zeros);
        if (!rest)
            return std::nullopt;
        return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + *rest);
    }

  private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

// The coded picture size of an hvcC box's sequence parameter set, before the conformance window
// crops it: what libde265 decodes, whatever the ispe box says.
std::optional<std::pair<uint32_t, uint32_t>> HevcCodedSize(Bytes file, const Box& hvcC)
{
    const auto arrays = ByteReader(file).U8(hvcC.body + 22);
    size_t at = hvcC.body + 23;
    for (unsigned a = 0; arrays && a < *arrays; ++a) {
        const auto type = ByteReader(file).U8(at);
        const auto count = ByteReader(file).U16BE(at + 1);
        at += 3;
        for (unsigned n = 0; type && count && n < *count; ++n) {
            const auto length = ByteReader(file).U16BE(at);
            if (!length || at + 2 + *length > hvcC.end)
                return std::nullopt;
            const Bytes nal = file.subspan(at + 2, *length);
            at += 2 + size_t{*length};
            if ((*type & 0x3F) != 33) // not a sequence parameter set
                continue;
            NalBits bits(nal);
            // NAL header, VPS id, sub-layers, nesting flag, then the general profile and level.
            bits.Skip(16 + 4);
            const auto subLayers = bits.Bits(3);
            if (!subLayers || !bits.Skip(1 + 88 + 8))
                return std::nullopt;
            int profiles = 0, levels = 0;
            for (uint32_t i = 0; i < *subLayers; ++i) {
                const auto profile = bits.Bits(1), level = bits.Bits(1);
                if (!profile || !level)
                    return std::nullopt;
                profiles += static_cast<int>(*profile), levels += static_cast<int>(*level);
            }
            if ((*subLayers > 0 && !bits.Skip(2 * (8 - static_cast<int>(*subLayers)))) ||
                !bits.Skip(88 * profiles + 8 * levels) || !bits.Golomb())
                return std::nullopt;
            const auto chroma = bits.Golomb();
            if (!chroma || (*chroma == 3 && !bits.Skip(1)))
                return std::nullopt;
            const auto width = bits.Golomb(), height = bits.Golomb();
            if (!width || !height)
                return std::nullopt;
            return std::pair{*width, *height};
        }
    }
    return std::nullopt;
}

// A grid whose descriptor cannot be read is damaged, and libheif may still read one there (it
// lets a descriptor run past the end of idat): such a grid counts as never covered.
HeifGrid ReadGrid(const Meta& meta, uint32_t item)
{
    const std::optional<Bytes> descriptor = meta.DataOf(item);
    if (!descriptor)
        return {};
    // Version, flags (bit 0: 32-bit sizes), rows - 1, columns - 1, then the output size.
    const auto flags = ByteReader(*descriptor).U8(1), rows = ByteReader(*descriptor).U8(2),
               columns = ByteReader(*descriptor).U8(3);
    const bool wide = flags && (*flags & 1);
    const auto width = UBE(*descriptor, 4, wide ? 4 : 2),
               height = UBE(*descriptor, wide ? 8 : 6, wide ? 4 : 2);
    if (!rows || !columns || !width || !height)
        return {};
    HeifGrid grid{static_cast<int64_t>(*width), static_cast<int64_t>(*height), true};
    int64_t tileWidth = 0, tileHeight = 0;
    for (const uint32_t tile : meta.ReferencesFrom(item, FourCc("dimg"))) {
        // A tile is as large as its ispe says, but never larger than it is coded.
        int64_t w = 0, h = 0, codedW = INT64_MAX, codedH = INT64_MAX;
        for (const Box& property : meta.PropertiesOf(tile)) {
            if (property.type == FourCc("ispe")) {
                w = ByteReader(meta.file).U32BE(property.body + 4).value_or(0);
                h = ByteReader(meta.file).U32BE(property.body + 8).value_or(0);
            } else if (property.type == FourCc("hvcC")) {
                if (const auto coded = HevcCodedSize(meta.file, property))
                    codedW = coded->first, codedH = coded->second;
            }
        }
        tileWidth = std::max(tileWidth, std::min(w, codedW));
        tileHeight = std::max(tileHeight, std::min(h, codedH));
    }
    grid.covered = grid.width <= (*columns + 1) * tileWidth && grid.height <= (*rows + 1) * tileHeight;
    return grid;
}

} // namespace

bool CleanApertureRect(const CleanAperture& clap, int width, int height, HeifPresentation& out)
{
    double f[4];
    for (int i = 0; i < 4; ++i) {
        if (clap.denominator[i] == 0)
            return false;
        f[i] = static_cast<double>(clap.numerator[i]) / static_cast<double>(clap.denominator[i]);
    }
    const double w = std::round(f[0]), h = std::round(f[1]);
    // The aperture is centred on the picture's centre moved by the offsets.
    const double left = std::floor(f[2] + (width - f[0]) / 2);
    const double top = std::floor(f[3] + (height - f[1]) / 2);
    if (!(w >= 1 && h >= 1 && left >= 0 && top >= 0 && left + w <= width && top + h <= height))
        return false;
    out.cropped = true;
    out.left = static_cast<int>(left), out.top = static_cast<int>(top);
    out.width = static_cast<int>(w), out.height = static_cast<int>(h);
    return true;
}

uint32_t TurnAsExifOrientation(int angle, int mirrorMode)
{
    Turn turn;
    if (angle >= 0)
        turn.Rotate(angle & 3);
    if (mirrorMode >= 0)
        turn.Mirror((mirrorMode & 1) == 0);
    return turn.ExifValue();
}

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
    const std::optional<Box> box = FindChild(file, 0, file.size(), FourCc("meta"));
    const std::optional<Meta> meta = box ? ReadMeta(file, *box) : std::nullopt;
    if (!meta)
        return std::nullopt;
    HeifPresentation out;
    Turn turn;
    for (const Box& property : meta->PropertiesOf(meta->primary)) {
        if (property.type == FourCc("irot")) {
            if (const auto angle = ByteReader(file).U8(property.body))
                turn.Rotate(*angle & 3);
        } else if (property.type == FourCc("imir")) {
            // Mode 0 exchanges top and bottom, 1 left and right.
            if (const auto mode = ByteReader(file).U8(property.body))
                turn.Mirror((*mode & 1) == 0);
        } else if (property.type == FourCc("clap") && width > 0 && height > 0 && turn.quarter == 0 &&
                   !turn.mirror) {
            ApplyCleanAperture(file, property, width, height, out);
        }
    }
    out.orientation = turn.ExifValue();
    return out;
}

namespace {

// Every top-level meta box that can be read. A file with several is damaged, and which one a
// library goes by is its own choice, so checks made before libheif decodes look at them all.
template <typename Visit> void EachMeta(Bytes file, Visit visit)
{
    for (size_t at = 0; at < file.size();) {
        const std::optional<Box> box = ReadBox(file, at, file.size());
        if (!box)
            return;
        at = box->end;
        if (box->type == FourCc("meta"))
            if (const std::optional<Meta> meta = ReadMeta(file, *box))
                visit(*meta);
    }
}

} // namespace

std::optional<HeifGrid> ReadHeifGrid(Bytes file)
{
    // Every grid counts, the largest size and any gap; not only the primary's: libheif decodes an
    // alpha or depth grid along with it.
    std::optional<HeifGrid> worst;
    EachMeta(file, [&](const Meta& meta) {
        meta.EachItem([&](uint32_t id, uint32_t type) {
            if (type != FourCc("grid"))
                return true;
            const HeifGrid grid = ReadGrid(meta, id);
            if (worst) {
                worst->width = std::max(worst->width, grid.width);
                worst->height = std::max(worst->height, grid.height);
                worst->covered = worst->covered && grid.covered;
            } else {
                worst = grid;
            }
            return true;
        });
    });
    return worst;
}

bool HeifDerivationsResolve(Bytes file)
{
    bool resolve = true;
    EachMeta(file, [&](const Meta& meta) {
        std::vector<std::pair<uint32_t, uint32_t>> items; // id, type
        meta.EachItem([&](uint32_t id, uint32_t type) {
            items.emplace_back(id, type);
            return true;
        });
        const auto derived = [](uint32_t type) {
            return type == FourCc("grid") || type == FourCc("iden") || type == FourCc("iovl");
        };
        // The item types libheif 1.15 takes as images; it passes over items of any other type.
        const auto image = [&](uint32_t id) {
            return std::ranges::any_of(items, [&](const auto& item) {
                return item.first == id && (item.second == FourCc("hvc1") || item.second == FourCc("av01") ||
                                            derived(item.second));
            });
        };
        // References we cannot read (a box running out of iref, say) count as none: libheif may
        // still read them.
        for (const auto& [id, type] : items) {
            if (derived(type)) {
                const std::vector<uint32_t> sources = meta.ReferencesFrom(id, FourCc("dimg"));
                resolve = resolve && !sources.empty() && std::ranges::all_of(sources, image);
            }
        }
    });
    return resolve;
}

} // namespace lumo::codec
