// The Font's colour glyphs: which of the font's colour formats draws a glyph, in the order of
// preference a browser follows (paint graphs, then SVG, then bitmap strikes), and the ink test
// that works for every kind of glyph.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include "plugins/fontsheet/colour_glyph.h"
#include "plugins/fontsheet/text_engine.h"
#include "plugins/fontsheet/text_engine_internal.h"

namespace lumo::fontsheet {

bool Font::ColourGlyph(uint32_t glyph, int phase, uint32_t rgb, GlyphImage& image) const
{
    FT_Face ft = face_->ft;
    Activate();
    const ColourPlacement place{static_cast<double>(ppem26_) / 64.0 / face_->upem, phase / 64.0, rgb};
    ColourImage colour;
    bool drawn = false;
    if (!face_->colr.empty())
        drawn = PaintColrGlyph(ft, face_->colr, glyph, place, colour);
    if (!drawn && !face_->svg.empty())
        drawn = RenderSvgGlyph(face_->svg, glyph, face_->upem, place, colour);
    if (!drawn && strikeSize_)
        drawn = ScaleStrikeGlyph(ft, static_cast<FT_Size>(strikeSize_), glyph, strikeFactor_, colour);
    Activate();
    if (!drawn)
        return false;
    image.left = colour.left;
    image.top = colour.top;
    image.width = colour.width;
    image.height = colour.height;
    if (colour.coverageOnly) {
        image.coverage.resize(colour.bgra.size() / 4);
        for (size_t k = 0; k < image.coverage.size(); ++k)
            image.coverage[k] = colour.bgra[4 * k + 3];
    } else {
        image.bgra = std::move(colour.bgra);
    }
    return true;
}

bool Font::DrawsInk(char32_t codepoint) const
{
    const uint32_t glyph = GlyphOf(codepoint);
    if (glyph == 0)
        return false;
    const GlyphImage* image = Glyph(glyph, 0, 0);
    if (!image)
        return false;
    for (uint8_t c : image->coverage)
        if (c)
            return true;
    for (size_t k = 3; k < image->bgra.size(); k += 4)
        if (image->bgra[k])
            return true;
    return false;
}

} // namespace lumo::fontsheet
