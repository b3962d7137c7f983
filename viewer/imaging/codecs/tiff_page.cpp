// A TIFF directory to BGRA. libtiff undoes the compression, the predictor, the fill order and the
// byte order of 16/24/32/64-bit samples; everything after that is ours: unpacking any sample width,
// scaling to 8 bits and the colour models. The Orientation tag is reported with the pixels as coded.
//
// Scaling rules, one per sample format:
//  - unsigned n-bit integers (1 to 32 bits, and 64): v * 255 / (2^n - 1), rounded to nearest;
//  - signed integers: shifted up by 2^(n-1) first, so the most negative value is black;
//  - floating point (16, 24, 32, 64 bits): SMinSampleValue..SMaxSampleValue when the file gives
//    both, else 0..1 when every value lies in it, else the picture's own range of finite values;
//    below the range is black, above it white, NaN black. Alpha always maps 0..1. LogLuv and LogL
//    pictures come from libtiff as floats of CIE XYZ or luminance and follow this rule (XYZ made
//    linear RGB first).
#include "viewer/imaging/codecs/tiff_page.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "viewer/imaging/codecs/cmyk.h"
#include "viewer/imaging/codecs/codecs_internal.h"
#include "viewer/imaging/codecs/tiff_samples.h"

namespace lumo::codec {
namespace {

// How much larger than its compressed data a page may be. Deflate stays below 1:1032 and a blank
// fax page near 1:5000; zstd and LZMA reach far more only on pictures of one colour.
constexpr uint64_t kMaxCompressionRatio = 65536;

enum class Model { Grey, Palette, Rgb, Cmyk, YCbCr, Lab };

struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, photometric = 0;
    bool planar = false, tiled = false, minIsWhite = false;
    Model model = Model::Grey;
    bool xyz = false; // LogLuv: libtiff gives CIE XYZ floats, made RGB as each region is read
    int colours = 1;  // colour samples before the extra ones
    int alpha = -1;   // index of the alpha sample, -1 for none
    bool associated = false;
    bool iccLab = false;
    uint16_t subH = 1, subV = 1;                 // YCbCr subsampling
    uint32_t regionW = 0, regionH = 0;           // strip or tile size in pixels
    std::vector<std::array<uint8_t, 3>> palette; // R, G, B per index
    double lo = 0, hi = 1;                       // floating point range
};

// ---- the conversion of one decoded region -----------------------------------------------------

class Converter {
  public:
    Converter(const Layout& l)
        : l_(l), scale_(l.format == SAMPLEFORMAT_IEEEFP ? 8 : l.bits, l.format == SAMPLEFORMAT_INT),
          kept_(l.alpha >= 0 ? l.alpha + 1 : l.colours)
    {
    }

    // Row `y` of the output from one row pointer per plane (one for chunky data), pixels x0..x0+n.
    void Row(const uint8_t* const* planes, int n, uint8_t* out)
    {
        row8_.resize(static_cast<size_t>(n) * kept_);
        raw_.resize(static_cast<size_t>(n) * kept_);
        // The samples shown, as stored, pixel-major.
        const bool keepRaw = l_.model == Model::Palette || l_.model == Model::Lab;
        const bool integer = l_.format != SAMPLEFORMAT_IEEEFP;
        if (!l_.planar && integer && !keepRaw && (l_.bits == 8 || l_.bits == 16) && kept_ == l_.samples) {
            // The common layouts, without a per-sample choice of width.
            const size_t total = static_cast<size_t>(n) * kept_;
            const uint8_t* p = planes[0];
            if (l_.bits == 8) {
                for (size_t i = 0; i < total; ++i)
                    row8_[i] = scale_(p[i]);
            } else {
                for (size_t i = 0; i < total; ++i) {
                    uint16_t v;
                    std::memcpy(&v, p + 2 * i, 2);
                    row8_[i] = scale_(v);
                }
            }
        } else {
            UnpackGeneric(planes, n, keepRaw);
        }
        Colour(n, out);
    }

    // The ink samples of the row just converted, 4 a pixel, for a CMYK profile to take.
    void Inks(int n, uint8_t* out) const
    {
        for (size_t x = 0; x < static_cast<size_t>(n); ++x)
            std::memcpy(out + 4 * x, &row8_[x * kept_], 4);
    }

  private:
    void UnpackGeneric(const uint8_t* const* planes, int n, bool keepRaw)
    {
        const int spp = l_.samples;
        // Extra samples past the alpha are never shown; a file may claim thousands of them.
        for (int s = 0; s < kept_; ++s) {
            const uint8_t* p = planes[l_.planar ? s : 0];
            for (int x = 0; x < n; ++x) {
                const size_t i = l_.planar ? static_cast<size_t>(x) : static_cast<size_t>(x) * spp + s;
                const size_t at = static_cast<size_t>(x) * kept_ + s;
                if (l_.format == SAMPLEFORMAT_IEEEFP) {
                    const double v = FloatSample(p, i, l_.bits);
                    row8_[at] = s == l_.alpha ? ScaleFloat(v, 0, 1) : ScaleFloat(v, l_.lo, l_.hi);
                } else {
                    if (l_.bits == 64) {
                        row8_[at] = scale_.Wide(RawSample64(p, i));
                        continue;
                    }
                    const uint32_t v = RawSample(p, i, l_.bits);
                    if (keepRaw)
                        raw_[at] = v;
                    row8_[at] = scale_(v);
                }
            }
        }
    }

    void Colour(int n, uint8_t* out)
    {
        for (int x = 0; x < n; ++x, out += 4) {
            const uint8_t* s = &row8_[static_cast<size_t>(x) * kept_];
            switch (l_.model) {
            case Model::Grey: {
                const uint8_t g = l_.minIsWhite ? 255 - s[0] : s[0];
                out[0] = out[1] = out[2] = g;
                break;
            }
            case Model::Palette: {
                const uint32_t i = raw_[static_cast<size_t>(x) * kept_];
                const auto& c = i < l_.palette.size() ? l_.palette[i] : l_.palette.back();
                out[0] = c[2], out[1] = c[1], out[2] = c[0];
                break;
            }
            case Model::Rgb:
                out[0] = s[2], out[1] = s[1], out[2] = s[0];
                break;
            case Model::Cmyk:
                CmykToBgr(s[0], s[1], s[2], s[3], out);
                break;
            case Model::YCbCr:
                ycc_.ToBgr(s[0], s[1], s[2], out);
                break;
            case Model::Lab:
                Lab(&raw_[static_cast<size_t>(x) * kept_], out);
                break;
            }
            out[3] = l_.alpha >= 0 ? s[l_.alpha] : 255;
            if (l_.associated && out[3] != 255)
                Unpremultiply(out);
        }
    }

  public:
    // A region of subsampled YCbCr: data units of subH x subV luma samples, then Cb and Cr.
    void YCbCrRegion(const uint8_t* data, uint32_t regionW, uint32_t rows, Bitmap& bitmap, uint32_t x0,
                     uint32_t y0)
    {
        const uint32_t units = (regionW + l_.subH - 1) / l_.subH;
        const size_t unitBytes = size_t{l_.subH} * l_.subV + 2;
        for (uint32_t by = 0; by * l_.subV < rows; ++by)
            for (uint32_t bx = 0; bx < units; ++bx) {
                const uint8_t* u = data + (size_t{by} * units + bx) * unitBytes;
                const int cb = u[unitBytes - 2], cr = u[unitBytes - 1];
                for (uint32_t j = 0; j < l_.subV; ++j)
                    for (uint32_t i = 0; i < l_.subH; ++i) {
                        const uint64_t x = uint64_t{x0} + bx * l_.subH + i,
                                       y = uint64_t{y0} + by * l_.subV + j;
                        if (x >= l_.width || y >= l_.height || bx * l_.subH + i >= regionW ||
                            by * l_.subV + j >= rows)
                            continue;
                        uint8_t* o = bitmap.row(static_cast<int>(y)) + 4 * x;
                        ycc_.ToBgr(u[j * l_.subH + i], cb, cr, o);
                        o[3] = 255;
                    }
            }
    }

    YCbCrRule ycc_;

  private:
    void Lab(const uint32_t* raw, uint8_t* out) const
    {
        double l, a, b;
        if (l_.bits == 8) {
            l = raw[0] * 100.0 / 255;
            a = l_.iccLab ? raw[1] - 128.0 : static_cast<int8_t>(raw[1]);
            b = l_.iccLab ? raw[2] - 128.0 : static_cast<int8_t>(raw[2]);
        } else {
            l = raw[0] * 100.0 / 65535;
            a = (l_.iccLab ? raw[1] - 32768.0 : static_cast<int16_t>(raw[1])) / 256;
            b = (l_.iccLab ? raw[2] - 32768.0 : static_cast<int16_t>(raw[2])) / 256;
        }
        LabToBgr(l, a, b, out);
    }

    static void Unpremultiply(uint8_t* p)
    {
        const unsigned a = p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = a ? static_cast<uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a)) : 0;
    }

    const Layout& l_;
    IntegerScale scale_;
    int kept_; // samples a pixel keeps: the colours and the alpha
    std::vector<uint8_t> row8_;
    std::vector<uint32_t> raw_;
};

// ---- the directory's layout -------------------------------------------------------------------

std::optional<Layout> ReadLayout(TIFF* tif)
{
    Layout l;
    uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height) || l.width == 0 || l.height == 0)
        return std::nullopt;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // The LogLuv and LogL codings of high dynamic range are asked of libtiff as floats (it then
    // says so in the sample tags), so the float rule shows them.
    const bool sgilog = compression == COMPRESSION_SGILOG || compression == COMPRESSION_SGILOG24;
    if (sgilog && !TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT))
        return std::nullopt;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    l.planar = planar == PLANARCONFIG_SEPARATE;
    l.tiled = TIFFIsTiled(tif);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (l.samples == 0 || l.bits == 0)
        return std::nullopt;
    if (l.format == SAMPLEFORMAT_VOID)
        l.format = SAMPLEFORMAT_UINT;
    if (l.format == SAMPLEFORMAT_IEEEFP) {
        if (l.bits != 16 && l.bits != 24 && l.bits != 32 && l.bits != 64)
            return std::nullopt;
    } else if ((l.format != SAMPLEFORMAT_UINT && l.format != SAMPLEFORMAT_INT) ||
               (l.bits > 32 && l.bits != 64)) {
        return std::nullopt;
    }

    switch (l.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        l.model = Model::Grey;
        l.minIsWhite = l.photometric == PHOTOMETRIC_MINISWHITE;
        l.colours = 1;
        break;
    case PHOTOMETRIC_PALETTE: {
        l.model = Model::Palette;
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (l.format == SAMPLEFORMAT_IEEEFP || l.bits > 16 ||
            !TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b))
            return std::nullopt;
        const size_t n = size_t{1} << l.bits;
        // Some writers store 8-bit values in the 16-bit map; a map with nothing above 255 is one.
        bool eightBit = true;
        for (size_t i = 0; i < n && eightBit; ++i)
            eightBit = r[i] < 256 && g[i] < 256 && b[i] < 256;
        auto to8 = [&](uint16_t v) {
            return static_cast<uint8_t>(eightBit ? v : (v * 255u + 32767) / 65535);
        };
        l.palette.resize(n);
        for (size_t i = 0; i < n; ++i)
            l.palette[i] = {to8(r[i]), to8(g[i]), to8(b[i])};
        break;
    }
    case PHOTOMETRIC_LOGLUV:
        if (!sgilog || l.samples != 3 || l.planar || l.format != SAMPLEFORMAT_IEEEFP || l.bits != 32)
            return std::nullopt;
        l.model = Model::Rgb;
        l.colours = 3;
        l.xyz = true;
        break;
    case PHOTOMETRIC_LOGL:
        if (!sgilog || l.format != SAMPLEFORMAT_IEEEFP)
            return std::nullopt;
        l.model = Model::Grey;
        l.colours = 1;
        break;
    case PHOTOMETRIC_RGB:
        l.model = Model::Rgb;
        l.colours = 3;
        break;
    case PHOTOMETRIC_SEPARATED: {
        uint16_t inkset = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
        if (inkset != INKSET_CMYK)
            return std::nullopt;
        l.model = Model::Cmyk;
        l.colours = 4;
        break;
    }
    case PHOTOMETRIC_YCBCR:
        l.colours = 3;
        if (compression == COMPRESSION_JPEG) {
            // libjpeg upsamples and converts; what comes out is plain RGB.
            if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
                return std::nullopt;
            l.model = Model::Rgb;
        } else {
            l.model = Model::YCbCr;
            TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &l.subH, &l.subV);
            if (l.bits != 8 || l.planar || l.format != SAMPLEFORMAT_UINT || l.samples != 3 ||
                (l.subH != 1 && l.subH != 2 && l.subH != 4) || (l.subV != 1 && l.subV != 2 && l.subV != 4))
                return std::nullopt;
        }
        break;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
        if ((l.bits != 8 && l.bits != 16) || l.format == SAMPLEFORMAT_IEEEFP)
            return std::nullopt;
        l.model = Model::Lab;
        l.colours = 3;
        l.iccLab = l.photometric == PHOTOMETRIC_ICCLAB;
        break;
    default:
        return std::nullopt;
    }
    if (l.samples < l.colours)
        return std::nullopt;

    uint16_t extra = 0;
    uint16_t* kinds = nullptr;
    const bool tagged = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &kinds) && extra > 0;
    if (l.samples > l.colours && l.model != Model::YCbCr) {
        const uint16_t kind = tagged ? kinds[0] : EXTRASAMPLE_UNSPECIFIED;
        // An unmarked extra sample is alpha only where nothing else is likely: grey + 1, RGB + 1.
        const bool unmarkedAlpha = kind == EXTRASAMPLE_UNSPECIFIED && !tagged && l.samples == l.colours + 1 &&
                                   (l.model == Model::Grey || l.model == Model::Rgb);
        if (kind == EXTRASAMPLE_ASSOCALPHA || kind == EXTRASAMPLE_UNASSALPHA || unmarkedAlpha) {
            l.alpha = l.colours;
            l.associated = kind == EXTRASAMPLE_ASSOCALPHA;
        }
    }

    if (l.tiled) {
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.regionW) ||
            !TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.regionH) || l.regionW == 0 || l.regionH == 0)
            return std::nullopt;
    } else {
        l.regionW = l.width;
        uint32_t rows = l.height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        l.regionH = std::clamp<uint32_t>(rows, 1, l.height);
    }
    return l;
}

// Bytes of one row of a region for one plane (all samples when chunky).
uint64_t RegionRowBytes(const Layout& l)
{
    const uint64_t samples = l.planar ? 1 : l.samples;
    if (l.model == Model::YCbCr) {
        const uint64_t units = (uint64_t{l.regionW} + l.subH - 1) / l.subH;
        return units * (uint64_t{l.subH} * l.subV + 2); // one row of data units
    }
    return (uint64_t{l.regionW} * l.bits * samples + 7) / 8;
}

struct Buffer {
    std::unique_ptr<uint8_t[]> data;
    uint64_t size = 0;
};

// Reads strip or tile `index` into `buffer`; false when it cannot be decoded.
bool ReadRegion(TIFF* tif, const Layout& l, uint32_t index, Buffer& buffer)
{
    const tmsize_t got =
        l.tiled ? TIFFReadEncodedTile(tif, index, buffer.data.get(), static_cast<tmsize_t>(buffer.size))
                : TIFFReadEncodedStrip(tif, index, buffer.data.get(), static_cast<tmsize_t>(buffer.size));
    return got > 0;
}

// Walks every region of the directory (strips top to bottom, or tiles), decoding each plane's
// part, and hands it to `use(planes, x0, y0, w, h)`.
template <typename Use>
bool EachRegion(TIFF* tif, const Layout& l, uint64_t fileSize, const DecodeOptions& options, Use&& use)
{
    const uint64_t rowBytes = RegionRowBytes(l);
    const uint64_t rowsPerBuffer =
        l.model == Model::YCbCr ? (uint64_t{l.regionH} + l.subV - 1) / l.subV : l.regionH;
    const uint64_t need = rowBytes * rowsPerBuffer;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (need == 0 || need > kMaxTiffRegionBytes || (compression == COMPRESSION_NONE && need > fileSize))
        return false;
    const int planes = l.planar ? l.samples : 1;
    std::vector<Buffer> buffers(static_cast<size_t>(planes));
    // The bound holds for the planes together: a damaged directory may claim hundreds of them.
    uint64_t total = 0;
    for (Buffer& b : buffers) {
        // libtiff may be asked for its own idea of the size; give it room for both.
        const tmsize_t own = l.tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
        b.size = std::max<uint64_t>(need, own > 0 ? static_cast<uint64_t>(own) : 0);
        total += b.size;
        if (b.size > kMaxTiffRegionBytes || total > kMaxTiffRegionBytes)
            return false;
        b.data.reset(new (std::nothrow) uint8_t[b.size]);
        if (!b.data)
            return false;
    }
    std::vector<const uint8_t*> rows(static_cast<size_t>(planes));
    // A region that does not decode stays blank rather than costing the whole page, as long as
    // some region does. Its blanks are made in a second walk, once that is known: a damaged
    // directory can claim millions of rows of which none reads.
    std::vector<bool> failed; // by region, in walking order
    uint64_t decoded = 0;
    const auto walk = [&](bool blanks) {
        size_t region = 0;
        for (uint32_t y0 = 0; y0 < l.height; y0 += l.regionH) {
            if (options.cancelled())
                return false;
            const uint32_t h = std::min(l.regionH, l.height - y0);
            for (uint32_t x0 = 0; x0 < l.width; x0 += l.regionW, ++region) {
                const uint32_t w = std::min(l.regionW, l.width - x0);
                if (!blanks || (region < failed.size() && failed[region])) {
                    bool whole = true;
                    for (int p = 0; p < planes; ++p) {
                        const uint32_t index = l.tiled
                                                   ? TIFFComputeTile(tif, x0, y0, 0, static_cast<uint16_t>(p))
                                                   : TIFFComputeStrip(tif, y0, static_cast<uint16_t>(p));
                        Buffer& buffer = buffers[static_cast<size_t>(p)];
                        if (ReadRegion(tif, l, index, buffer)) {
                            decoded += blanks ? 0 : 1;
                            if (l.xyz)
                                XyzToLinearRgb(reinterpret_cast<float*>(buffer.data.get()), buffer.size / 12);
                        } else {
                            std::memset(buffer.data.get(), 0, buffer.size);
                            whole = false;
                        }
                        rows[static_cast<size_t>(p)] = buffer.data.get();
                    }
                    if (!blanks && !whole) {
                        failed.resize(region + 1);
                        failed[region] = true;
                    } else if (!use(rows.data(), rowBytes, x0, y0, w, h)) {
                        return false;
                    }
                }
                if (!l.tiled)
                    break;
            }
        }
        return true;
    };
    return walk(false) && decoded > 0 && (failed.empty() || walk(true));
}

// The picture's range of finite colour samples, or 0..1 when it lies inside that.
bool FindFloatRange(TIFF* tif, Layout& l, uint64_t fileSize, const DecodeOptions& options)
{
    double smin = 0, smax = 0;
    if (TIFFGetField(tif, TIFFTAG_SMINSAMPLEVALUE, &smin) &&
        TIFFGetField(tif, TIFFTAG_SMAXSAMPLEVALUE, &smax) && std::isfinite(smin) && std::isfinite(smax) &&
        smax > smin) {
        l.lo = smin, l.hi = smax;
        return true;
    }
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    const bool read = EachRegion(
        tif, l, fileSize, options,
        [&](const uint8_t* const* planes, uint64_t rowBytes, uint32_t, uint32_t, uint32_t w, uint32_t h) {
            for (int s = 0; s < l.colours; ++s) {
                const uint8_t* base = planes[l.planar ? s : 0];
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        const size_t i = l.planar ? x : size_t{x} * l.samples + static_cast<size_t>(s);
                        const double v = FloatSample(base + y * rowBytes, i, l.bits);
                        if (std::isfinite(v))
                            lo = std::min(lo, v), hi = std::max(hi, v);
                    }
            }
            return true;
        });
    if (!read)
        return false;
    if (lo > hi || (lo >= 0 && hi <= 1)) {
        l.lo = 0, l.hi = 1;
    } else {
        l.lo = lo;
        l.hi = hi > lo ? hi : lo + 1;
    }
    return true;
}

// Whether the file can hold the picture it declares: uncompressed data must all be there, and
// compressed data must be large enough for what it claims to expand to. A tiny file claiming a
// huge picture is refused before anything of the picture's size is allocated.
bool PlausibleSize(TIFF* tif, const Layout& l, uint64_t fileSize)
{
    const uint64_t planes = l.planar ? l.samples : 1;
    const uint64_t rowBytes =
        l.model == Model::YCbCr
            ? (uint64_t{l.width} + l.subH - 1) / l.subH * (uint64_t{l.subH} * l.subV + 2) / l.subV
            : (uint64_t{l.width} * l.bits * (l.planar ? 1 : l.samples) + 7) / 8;
    const uint64_t raw = rowBytes * l.height * planes;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_NONE)
        return raw <= fileSize;
    uint64_t stored = 0;
    const uint32_t regions = TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < regions && stored < fileSize; ++i)
        stored += TIFFGetStrileByteCount(tif, i);
    stored = std::min(stored, fileSize);
    return stored > 0 && raw / kMaxCompressionRatio <= stored;
}

// The directory's ICC profile where it describes what we decode: an RGB, YCbCr, palette or grey
// picture's, or a CMYK one's, whose inks are then kept. Lab is converted on its own rule.
ColourDescription ReadColour(TIFF* tif, const Layout& l)
{
    ColourDescription colour;
    uint32_t size = 0;
    void* data = nullptr;
    if (l.model == Model::Lab || !TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &data) || !data || size == 0)
        return colour;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const bool cmykProfile = size >= 20 && std::memcmp(bytes + 16, "CMYK", 4) == 0;
    if ((l.model == Model::Cmyk) != cmykProfile)
        return colour;
    colour.icc.assign(bytes, bytes + size);
    return colour;
}

} // namespace

std::optional<Bitmap> DecodeTiffDirectory(TIFF* tif, uint64_t fileSize, const DecodeOptions& options)
{
    std::optional<Layout> layout = ReadLayout(tif);
    if (!layout)
        return std::nullopt;
    Layout& l = *layout;
    // The pixel budget decides before anything of the picture's size is allocated.
    if (uint64_t{l.width} * l.height > static_cast<uint64_t>(kMaxBitmapPixels) || l.width > INT32_MAX ||
        l.height > INT32_MAX || !PlausibleSize(tif, l, fileSize))
        return std::nullopt;
    if (l.format == SAMPLEFORMAT_IEEEFP && !FindFloatRange(tif, l, fileSize, options))
        return std::nullopt;
    std::optional<Bitmap> out = Bitmap::Create(static_cast<int>(l.width), static_cast<int>(l.height));
    if (!out)
        return std::nullopt;
    Converter convert(l);
    if (l.model == Model::YCbCr) {
        float* coefficients = nullptr;
        float* reference = nullptr;
        if (TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRCOEFFICIENTS, &coefficients) && coefficients &&
            coefficients[1] > 0) {
            convert.ycc_.lumaR = coefficients[0];
            convert.ycc_.lumaG = coefficients[1];
            convert.ycc_.lumaB = coefficients[2];
        }
        if (TIFFGetFieldDefaulted(tif, TIFFTAG_REFERENCEBLACKWHITE, &reference) && reference &&
            reference[1] != reference[0] && reference[3] != reference[2] && reference[5] != reference[4])
            std::copy(reference, reference + 6, convert.ycc_.ref);
    }
    ColourDescription colour = ReadColour(tif, l);
    // Inks are kept beside the pixels in a bitmap of their own, so they are turned like them.
    std::optional<Bitmap> inks;
    if (l.model == Model::Cmyk && !colour.icc.empty()) {
        inks = Bitmap::Create(out->width(), out->height());
        if (!inks)
            return std::nullopt;
    }
    std::vector<const uint8_t*> rowStarts(l.planar ? l.samples : 1);
    const bool done = EachRegion(
        tif, l, fileSize, options,
        [&](const uint8_t* const* planes, uint64_t rowBytes, uint32_t x0, uint32_t y0, uint32_t w,
            uint32_t h) {
            if (l.model == Model::YCbCr) {
                convert.YCbCrRegion(planes[0], l.tiled ? l.regionW : l.width, h, *out, x0, y0);
                return true;
            }
            for (uint32_t y = 0; y < h; ++y) {
                for (size_t p = 0; p < rowStarts.size(); ++p)
                    rowStarts[p] = planes[p] + y * rowBytes;
                convert.Row(rowStarts.data(), static_cast<int>(w),
                            out->row(static_cast<int>(y0 + y)) + 4 * size_t{x0});
                if (inks)
                    convert.Inks(static_cast<int>(w), inks->row(static_cast<int>(y0 + y)) + 4 * size_t{x0});
            }
            return true;
        });
    if (!done)
        return std::nullopt;
    if (l.alpha < 0)
        out->MarkOpaque();
    if (inks) {
        try {
            colour.cmyk.assign(std::as_const(*inks).data(), std::as_const(*inks).data() + inks->sizeBytes());
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
    }
    AttachColour(*out, std::move(colour));
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    out->SetOrientation(orientation);
    return out;
}

int TiffDirectoryDepth(TIFF* tif)
{
    uint16_t bits = 1, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    // Both come from the file: their product need not fit an int.
    return static_cast<int>(std::min<int64_t>(int64_t{bits} * samples, INT32_MAX));
}

} // namespace lumo::codec
