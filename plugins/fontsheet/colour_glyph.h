// Colour glyphs: the font's own colours drawn into a premultiplied BGRA picture, one reader per
// format (COLR paint graphs and layers, SVG documents, bitmap strikes), and the pieces they share.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <span>
#include <vector>

namespace lumo::fontsheet {

// Largest colour glyph picture made, in pixels; a bigger one (from a hostile clip box or scale)
// would only cost memory that no canvas shows.
inline constexpr long kMaxColourPixels = 2048L * 2048L;

// A colour glyph placed like a FreeType bitmap: `left` from the pen, `top` above the baseline,
// rows top-down, premultiplied blue-green-red-alpha.
struct ColourImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
    // A strike without colours: only the alpha counts, as the glyph's coverage.
    bool coverageOnly = false;
};

// Where a colour glyph is drawn: `scale` pixels per font unit, the origin moved right by `shiftX`
// pixels, and the text colour that the font's "foreground" entries take (0xRRGGBB).
struct ColourPlacement {
    double scale = 1.0;
    double shiftX = 0.0;
    uint32_t foreground = 0;
};

// A COLR glyph, its paint graph when it has one, else its layers in palette 0. False when the
// glyph has neither.
// `colr` is the font's COLR table; FreeType gives the outlines and the palette.
bool PaintColrGlyph(FT_Face face, std::span<const uint8_t> colr, unsigned glyph, const ColourPlacement& place,
                    ColourImage& out);

// The glyph's document in the font's SVG table (`svg` is that table's bytes), drawn by librsvg.
bool RenderSvgGlyph(std::span<const uint8_t> svg, unsigned glyph, int upem, const ColourPlacement& place,
                    ColourImage& out);

// A glyph of the bitmap strike `strike` (an FT_Size of `face` selected to that strike), scaled by
// `factor` with an area filter when shrinking and bilinear interpolation when enlarging.
bool ScaleStrikeGlyph(FT_Face face, FT_Size strike, unsigned glyph, double factor, ColourImage& out);

} // namespace lumo::fontsheet
