// Glyphs of bitmap strikes (CBDT, sbix and plain embedded bitmaps): the strike's picture scaled to
// the size asked for, averaged over the covered area when shrinking and interpolated when growing,
// so that a 109-pixel emoji is drawn at 16 pixels without aliasing.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>

#include "plugins/fontsheet/colour_glyph.h"

namespace lumo::fontsheet {

namespace {

// One source pixel's share in an output position. Indices always lie within the source, so the
// passes below read without bounds checks.
struct Tap {
    int index;
    float weight;
};

// For each output position along one axis, the source positions it takes and their weights.
std::vector<std::vector<Tap>> Taps(int sourceSize, int outSize, double factor)
{
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(outSize));
    for (int o = 0; o < outSize; ++o) {
        std::vector<Tap>& t = taps[static_cast<size_t>(o)];
        // Shrinking: the output pixel covers the source span from..to, and each source pixel
        // counts by its overlap. At factor 0.25, output 1 spans 4 to 8 and takes four taps of
        // 0.25. The span may run past the source when the size was rounded up; the weights then
        // add up to less than 1 and the edge fades.
        if (factor < 1.0) {
            const double from = o / factor, to = (o + 1) / factor;
            for (int s = std::max(0, static_cast<int>(std::floor(from))); s < sourceSize && s < to; ++s) {
                const double overlap = std::min<double>(s + 1, to) - std::max<double>(s, from);
                if (overlap > 0)
                    t.push_back({s, static_cast<float>(overlap * factor)});
            }
        } else {
            // Growing: pixel centres are lined up, then the two neighbours are blended. At factor
            // 2, output 1 has centre 0.25, so source 0 weighs 0.75 and source 1 weighs 0.25. At
            // the borders both taps clamp to the same pixel, and their weights still add up to 1.
            const double centre = (o + 0.5) / factor - 0.5;
            const int s0 = static_cast<int>(std::floor(centre));
            const float f = static_cast<float>(centre - s0);
            t.push_back({std::clamp(s0, 0, sourceSize - 1), 1.0f - f});
            t.push_back({std::clamp(s0 + 1, 0, sourceSize - 1), f});
        }
    }
    return taps;
}

} // namespace

// False means that the glyph did not load as a bitmap or has a pixel mode not handled here. True
// with an empty `out` means there is nothing to draw, or that the picture exceeds the pixel limit.
bool ScaleStrikeGlyph(FT_Face face, FT_Size strike, unsigned glyph, double factor, ColourImage& out)
{
    // Loading uses the face's active size. The strike stays active on return, so a caller needing
    // another size must activate it again.
    FT_Activate_Size(strike);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) != 0 || face->glyph->format != FT_GLYPH_FORMAT_BITMAP)
        return false;
    // A reference into the face's glyph slot, read until the end: loading another glyph on this
    // face before then would change it.
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int sw = static_cast<int>(bitmap.width), sh = static_cast<int>(bitmap.rows);
    out = ColourImage{};
    if (!bitmap.buffer || sw <= 0 || sh <= 0 || static_cast<long>(sw) * sh > kMaxColourPixels)
        return true;
    // Premultiplied source pixels as floats; grey and black-and-white strikes become black with
    // their coverage as alpha, which the caller turns back into a coverage mask.
    std::vector<float> source(static_cast<size_t>(sw) * sh * 4, 0.0f);
    for (int y = 0; y < sh; ++y) {
        // With a negative pitch the bottom row comes first in memory: of 3 rows, row 0 starts at 2
        // * -pitch.
        const long rowOffset = bitmap.pitch >= 0 ? static_cast<long>(y) * bitmap.pitch
                                                 : static_cast<long>(sh - 1 - y) * -bitmap.pitch;
        const unsigned char* row = bitmap.buffer + rowOffset;
        for (int x = 0; x < sw; ++x) {
            float* p = source.data() + (static_cast<size_t>(y) * sw + x) * 4;
            switch (bitmap.pixel_mode) {
            case FT_PIXEL_MODE_BGRA:
                for (int c = 0; c < 4; ++c)
                    p[c] = row[4 * x + c] / 255.0f;
                break;
            case FT_PIXEL_MODE_GRAY:
                p[3] = bitmap.num_grays > 1
                           ? std::min(1.0f, row[x] / static_cast<float>(bitmap.num_grays - 1))
                           : 0;
                break;
            case FT_PIXEL_MODE_MONO:
                // The leftmost pixel is the highest bit: x = 10 tests 0x20 of byte 1.
                p[3] = (row[x >> 3] & (0x80 >> (x & 7))) ? 1.0f : 0.0f;
                break;
            default:
                return false;
            }
        }
    }
    // Keeps the divisions in Taps away from zero; the offsets below use the clamped factor too.
    factor = std::clamp(factor, 1.0 / 256, 256.0);
    const long ow = std::max(1L, std::lround(sw * factor)), oh = std::max(1L, std::lround(sh * factor));
    if (ow * oh > kMaxColourPixels)
        return true;
    const auto across = Taps(sw, static_cast<int>(ow), factor);
    const auto down = Taps(sh, static_cast<int>(oh), factor);
    // Width first, then height: `wide` has the output's width but still the source's rows.
    std::vector<float> wide(static_cast<size_t>(ow) * sh * 4, 0.0f);
    for (int y = 0; y < sh; ++y)
        for (long x = 0; x < ow; ++x)
            for (const Tap& t : across[static_cast<size_t>(x)])
                for (int c = 0; c < 4; ++c)
                    wide[(static_cast<size_t>(y) * ow + x) * 4 + c] +=
                        source[(static_cast<size_t>(y) * sw + t.index) * 4 + c] * t.weight;
    out.bgra.assign(static_cast<size_t>(ow * oh) * 4, 0);
    for (long y = 0; y < oh; ++y)
        for (long x = 0; x < ow; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (const Tap& t : down[static_cast<size_t>(y)])
                for (int c = 0; c < 4; ++c)
                    sum[c] += wide[(static_cast<size_t>(t.index) * ow + x) * 4 + c] * t.weight;
            // Colour is capped at alpha, so the rounded bytes stay valid premultiplied pixels.
            const float alpha = std::clamp(sum[3], 0.0f, 1.0f);
            for (int c = 0; c < 4; ++c)
                out.bgra[static_cast<size_t>(y * ow + x) * 4 + c] =
                    static_cast<uint8_t>(std::lround(std::clamp(sum[c], 0.0f, alpha) * 255.0f));
        }
    out.left = static_cast<int>(std::lround(face->glyph->bitmap_left * factor));
    out.top = static_cast<int>(std::lround(face->glyph->bitmap_top * factor));
    out.width = static_cast<int>(ow);
    out.height = static_cast<int>(oh);
    out.coverageOnly = bitmap.pixel_mode != FT_PIXEL_MODE_BGRA;
    return true;
}

} // namespace lumo::fontsheet
