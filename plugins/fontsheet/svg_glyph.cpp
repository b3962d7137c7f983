// Glyphs of the font's SVG table: the glyph's document (gzip-compressed or not) drawn by librsvg
// into a cairo picture. Documents are in font units with y growing downwards from the baseline, so
// one scale and the pen's offset place them.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/byte_reader.h"
#include "plugins/fontsheet/colour_glyph.h"
#include "plugins/fontsheet/svg_library.h"

namespace lumo::fontsheet {

namespace {

// Largest document inflated from a compressed entry: real glyph documents are a few hundred
// kilobytes at most.
constexpr size_t kMaxSvgDocumentBytes = 16u << 20;
// How far from the pen a glyph's picture may reach, in ems.
constexpr double kMaxSvgReachEms = 8.0;

std::span<const uint8_t> FindDocument(std::span<const uint8_t> svg, unsigned glyph)
{
    const ByteReader in(svg);
    const std::optional<uint32_t> listOffset = in.U32BE(2);
    if (!listOffset)
        return {};
    const std::optional<uint16_t> count = in.U16BE(*listOffset);
    if (!count)
        return {};
    for (unsigned i = 0; i < *count; ++i) {
        const uint64_t record = *listOffset + 2ull + 12ull * i;
        const std::optional<uint16_t> first = in.U16BE(record);
        const std::optional<uint16_t> last = in.U16BE(record + 2);
        const std::optional<uint32_t> offset = in.U32BE(record + 4);
        const std::optional<uint32_t> length = in.U32BE(record + 8);
        if (!first || !last || !offset || !length)
            return {};
        if (glyph < *first || glyph > *last)
            continue;
        const std::optional<std::span<const uint8_t>> bytes =
            in.Bytes(*listOffset + uint64_t{*offset}, *length);
        return bytes ? *bytes : std::span<const uint8_t>{};
    }
    return {};
}

bool Inflate(std::span<const uint8_t> packed, std::vector<uint8_t>& out)
{
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    int result = Z_OK;
    uint8_t chunk[16384];
    while (result == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (out.size() > kMaxSvgDocumentBytes)
            result = Z_MEM_ERROR;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

struct Handle {
    const SvgLibrary& api;
    RsvgHandle* rsvg = nullptr;
    ~Handle()
    {
        if (rsvg)
            api.unref(rsvg);
    }
};

} // namespace

bool RenderSvgGlyph(std::span<const uint8_t> svg, unsigned glyph, int upem, const ColourPlacement& place,
                    ColourImage& out)
{
    std::span<const uint8_t> document = FindDocument(svg, glyph);
    if (document.empty())
        return false;
    std::vector<uint8_t> inflated;
    if (document.size() >= 2 && document[0] == 0x1F && document[1] == 0x8B) {
        if (!Inflate(document, inflated))
            return false;
        document = inflated;
    }
    const SvgLibrary* lib = LoadSvgLibrary();
    if (!lib)
        return false;
    const SvgLibrary& api = *lib;
    out = ColourImage{};
    Handle handle{api};
    GError* error = nullptr;
    handle.rsvg = api.newFromData(document.data(), document.size(), &error);
    if (error)
        api.errorFree(error);
    if (!handle.rsvg)
        return true; // a glyph the font means to be in colour, but whose document is broken
    // A document may hold several glyphs, each under the element named after its glyph index.
    const std::string element = "#glyph" + std::to_string(glyph);
    const char* id = api.hasSub(handle.rsvg, element.c_str()) ? element.c_str() : nullptr;
    const RsvgRectangle viewport{0, 0, static_cast<double>(upem), static_cast<double>(upem)};
    RsvgRectangle ink{}, logical{};
    error = nullptr;
    if (!api.geometryForLayer(handle.rsvg, id, &viewport, &ink, &logical, &error)) {
        if (error)
            api.errorFree(error);
        return true;
    }
    // Real glyphs stay within an em or two of the pen; a document may claim any extent.
    const double limit = kMaxSvgReachEms * upem * place.scale;
    const double x0d = std::clamp(std::floor(ink.x * place.scale + place.shiftX), -limit, limit);
    const double y0d = std::clamp(std::floor(ink.y * place.scale), -limit, limit);
    const double x1d = std::clamp(std::ceil((ink.x + ink.width) * place.scale + place.shiftX), -limit, limit);
    const double y1d = std::clamp(std::ceil((ink.y + ink.height) * place.scale), -limit, limit);
    const long width = static_cast<long>(x1d - x0d), height = static_cast<long>(y1d - y0d);
    if (width <= 0 || height <= 0 || width * height > kMaxColourPixels)
        return true;
    cairo_surface_t* surface =
        api.surfaceCreate(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    cairo_t* cr = api.create(surface);
    api.translate(cr, place.shiftX - x0d, -y0d);
    api.scale(cr, place.scale, place.scale);
    // The text colour stands in for currentColor.
    const std::string css = "svg { color: #" + [&] {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06X", place.foreground & 0xFFFFFF);
        return std::string(hex);
    }() + "; }";
    api.setStylesheet(handle.rsvg, reinterpret_cast<const guint8*>(css.data()), css.size(), nullptr);
    error = nullptr;
    const bool drawn = api.renderLayer(handle.rsvg, cr, id, &viewport, &error);
    if (error)
        api.errorFree(error);
    api.destroy(cr);
    api.surfaceFlush(surface);
    if (drawn && api.surfaceStatus(surface) == CAIRO_STATUS_SUCCESS) {
        out.left = static_cast<int>(x0d);
        out.top = static_cast<int>(-y0d);
        out.width = static_cast<int>(width);
        out.height = static_cast<int>(height);
        out.bgra.resize(static_cast<size_t>(width * height) * 4);
        const unsigned char* data = api.surfaceData(surface);
        const int stride = api.surfaceStride(surface);
        // Cairo's ARGB32 is premultiplied and native-endian: blue, green, red, alpha in memory here.
        for (long row = 0; row < height; ++row)
            std::memcpy(out.bgra.data() + row * width * 4, data + row * stride,
                        static_cast<size_t>(width) * 4);
    }
    api.surfaceDestroy(surface);
    return true;
}

} // namespace lumo::fontsheet
