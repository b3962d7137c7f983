// The Font: shaping a line, with glyphs it lacks taken from fallback fonts; its cache of rasterised
// glyphs; measuring; and drawing onto a canvas.
#include "plugins/fontsheet/text_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_MULTIPLE_MASTERS_H
#include <hb.h>

#include <algorithm>
#include <climits>

#include "plugins/fontsheet/text_engine_internal.h"

namespace lumo::fontsheet {

namespace {

// Largest glyph bitmap kept, in pixels.
constexpr long kMaxGlyphPixels = 4096L * 4096L;

// Reads the character starting at text[i]; i must be inside the text. A valid surrogate pair sets
// *units to 2. Everything else, including an unpaired surrogate, comes back as it is with *units
// at 1, so a caller that steps by *units always moves on and never skips a unit.
char32_t DecodeAt(std::u16string_view text, size_t i, size_t* units)
{
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        *units = 2;
        // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    *units = 1;
    return c;
}

// Tabs and line ends count too, so ShapeLine ends a run at them and leaves their advance at 0.
bool IsControl(char32_t c)
{
    return c < 0x20 || c == 0x7F;
}

// Characters that belong with the one before them and must be shaped in its font.
bool JoinsPrevious(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x3099 && c <= 0x309A);
}

// Turns 26.6 fixed point into the nearest whole pixel, halves away from zero. Working on the
// magnitude keeps both signs symmetric: 32 gives 1, -32 gives -1, and 31 and -31 both give 0.
int Round26(long value)
{
    return static_cast<int>(value >= 0 ? (value + 32) >> 6 : -((-value + 32) >> 6));
}

} // namespace

// The FT_Size objects hang on the FT_Face, which frees those still attached when it is closed, so
// a Font has to be destroyed before its Face. The Face itself is only borrowed and is not released
// here.
Font::~Font()
{
    if (hbFont_)
        hb_font_destroy(static_cast<hb_font_t*>(hbFont_));
    if (strikeSize_)
        FT_Done_Size(static_cast<FT_Size>(strikeSize_));
    if (size_)
        FT_Done_Size(static_cast<FT_Size>(size_));
}

// Size and variation coordinates are state of the FT_Face, which all Fonts made from the same Face
// share. Whoever loads a glyph must call this first, or it may get the size or weight of the Font
// used last.
void Font::Activate() const
{
    FT_Activate_Size(static_cast<FT_Size>(size_));
    // Setting coordinates is skipped when the face already has them. Empty coordinates are passed
    // as zero values, which puts every axis back to its default after another Font has changed
    // them.
    if (face_->variable && face_->currentCoordinates != coordinates_) {
        std::vector<FT_Fixed> values(coordinates_.begin(), coordinates_.end());
        FT_Set_Var_Design_Coordinates(face_->ft, static_cast<FT_UInt>(values.size()),
                                      values.empty() ? nullptr : values.data());
        face_->currentCoordinates = coordinates_;
    }
}

// Returns 0 when the font lacks the character. In a symbol font the low codes are tried again in
// the private use range, so 0x41 is looked up as 0xF041.
uint32_t Font::GlyphOf(char32_t codepoint) const
{
    FT_UInt glyph = FT_Get_Char_Index(face_->ft, codepoint);
    if (glyph == 0 && face_->symbolCmap && codepoint < 0x100)
        glyph = FT_Get_Char_Index(face_->ft, 0xF000 + codepoint);
    return glyph;
}

// Gives one entry per UTF-16 unit, so the two halves of a surrogate pair are looked up separately.
// 0xFFFF marks a missing glyph; indices above 0xFFFE are reported the same way because they would
// clash with the mark or not fit 16 bits.
std::vector<uint16_t> Font::GlyphIndices(std::u16string_view text) const
{
    std::vector<uint16_t> indices(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t glyph = GlyphOf(text[i]);
        indices[i] = glyph == 0 || glyph > 0xFFFE ? 0xFFFF : static_cast<uint16_t>(glyph);
    }
    return indices;
}

// Renders the glyph in one-bit mode and looks for a set bit. It goes past the image cache and the
// colour formats, so it judges only what FreeType renders itself; DrawsInk goes through Glyph
// instead.
bool Font::GlyphHasInk(char16_t unit) const
{
    const uint32_t glyph = GlyphOf(unit);
    if (glyph == 0)
        return false;
    Activate();
    FT_Face ft = face_->ft;
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        return false;
    const FT_Bitmap& bitmap = ft->glyph->bitmap;
    if (!bitmap.buffer)
        return false;
    // Rows can be padded beyond this, so only the bytes that hold pixels are looked at: a one-bit
    // row 10 pixels wide uses 2 bytes whatever the pitch is.
    const unsigned rowBytes = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (bitmap.width + 7) / 8 : bitmap.width;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
        // With a negative pitch the bottom row comes first in memory. For 3 rows and a pitch of
        // -2, the top row starts at byte 4.
        if (bitmap.pitch < 0)
            line = bitmap.buffer + static_cast<long>(bitmap.rows - 1 - row) * -bitmap.pitch;
        for (unsigned i = 0; i < rowBytes; ++i) {
            unsigned char bits = line[i];
            // The unused low bits of the last byte are not pixels and must not count as ink. At
            // width 10 the mask is 0xC0, which keeps the two leftmost bits.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO && i == rowBytes - 1 && bitmap.width % 8)
                bits &= static_cast<unsigned char>(0xFF << (8 - bitmap.width % 8));
            if (bits)
                return true;
        }
    }
    return false;
}

// Never returns null: when fallback is off or finds nothing, this font draws its own missing-glyph
// shape. The fallback is asked for at the same em size and quality, so it fits the line.
const Font* Font::FontFor(char32_t codepoint) const
{
    if (GlyphOf(codepoint) != 0 || !fallback_)
        return this;
    const Font* other = engine_->FallbackFont(codepoint, ppem26_, quality_);
    return other ? other : this;
}

// Places glyphs in 26.6 units from the start of the line and returns the total advance. The
// optional advances have one entry per UTF-16 unit. A cluster's whole advance goes to the unit
// HarfBuzz names as its cluster, so for an "fi" ligature the f gets the full width and the i gets
// 0.
int Font::ShapeLine(std::u16string_view text, std::vector<PlacedGlyph>& glyphs,
                    std::vector<int>* advances) const
{
    glyphs.clear();
    if (advances)
        advances->assign(text.size(), 0);
    int pen = 0;
    hb_buffer_t* buffer = hb_buffer_create();
    size_t i = 0;
    const Font* previous = nullptr;
    while (i < text.size()) {
        // A run: the longest stretch drawn by one font. Control characters take no room.
        size_t units = 1;
        const char32_t first = DecodeAt(text, i, &units);
        if (IsControl(first)) {
            i += units;
            previous = nullptr;
            continue;
        }
        const Font* font = (JoinsPrevious(first) && previous) ? previous : FontFor(first);
        size_t end = i + units;
        while (end < text.size()) {
            const char32_t c = DecodeAt(text, end, &units);
            if (IsControl(c))
                break;
            // Marks, joiners and variation selectors stay in the run without a font lookup;
            // splitting there would keep HarfBuzz from combining them with their base. Fonts are
            // compared by pointer, so neighbours served by the same fallback Font are shaped
            // together.
            if (!JoinsPrevious(c) && FontFor(c) != font)
                break;
            end += units;
        }
        // Clearing also drops the script and direction of the previous run, which the guess below
        // would otherwise leave in place.
        hb_buffer_clear_contents(buffer);
        // The whole text is passed with the run marked inside it. HarfBuzz then sees the
        // neighbouring characters as context, and its cluster values are indices into the whole
        // text, as the advances need.
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()),
                            static_cast<int>(text.size()), static_cast<unsigned>(i),
                            static_cast<int>(end - i));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape_full(static_cast<hb_font_t*>(font->hbFont_), buffer, nullptr, 0, kShapers);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned k = 0; k < count; ++k) {
            // After shaping, the codepoint field holds a glyph index. Offsets shift only this
            // glyph, while the advance moves the pen for all that follow.
            glyphs.push_back({font, info[k].codepoint, pen + pos[k].x_offset, pos[k].y_offset});
            pen += pos[k].x_advance;
            if (advances && info[k].cluster < advances->size())
                (*advances)[info[k].cluster] += pos[k].x_advance;
        }
        previous = font;
        i = end;
    }
    hb_buffer_destroy(buffer);
    return pen;
}

// Images are made on first use and owned by the cache, so callers must not free them. A glyph that
// fails to load or is too large is stored as an empty image, which spares another attempt; callers
// have to test for empty pixels.
const Font::GlyphImage* Font::Glyph(uint32_t glyph, int phase, uint32_t rgb) const
{
    // The text colour can change the pixels of a colour glyph but not plain coverage, so fonts
    // without colour use 0 here and share one image among all text colours.
    const auto key = std::make_tuple(glyph, phase, face_->colour() ? rgb : 0u);
    if (auto it = glyphs_.find(key); it != glyphs_.end())
        return it->second.get();
    auto image = std::make_unique<GlyphImage>();
    if (face_->colour() && ColourGlyph(glyph, phase, rgb, *image)) {
        const GlyphImage* result = image.get();
        glyphs_.emplace(key, std::move(image));
        return result;
    }
    Activate();
    FT_Face ft = face_->ft;
    // Proof quality drops hinting so that outlines keep their shape at fractional positions. The
    // other qualities use light hinting and whole-pixel positions.
    const FT_Int32 flags =
        quality_ == Quality::Proof ? (FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) : FT_LOAD_TARGET_LIGHT;
    FT_Error error = FT_Load_Glyph(ft, glyph, flags);
    if (error && (flags & FT_LOAD_NO_BITMAP)) // a font with bitmaps only
        error = FT_Load_Glyph(ft, glyph, FT_LOAD_DEFAULT);
    // The phase is in 1/64 pixel: 16 moves the outline a quarter pixel to the right. It must
    // happen before rendering, since a finished bitmap cannot be shifted by a fraction.
    if (!error && ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE && phase)
        FT_Outline_Translate(&ft->glyph->outline, phase, 0);
    if (!error && ft->glyph->format != FT_GLYPH_FORMAT_BITMAP)
        error = FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL);
    if (!error) {
        const FT_Bitmap& bitmap = ft->glyph->bitmap;
        const long pixels = static_cast<long>(bitmap.width) * bitmap.rows;
        // Blank glyphs, oversized bitmaps and other pixel modes skip the copy and leave the
        // coverage empty.
        if (bitmap.buffer && pixels > 0 && pixels <= kMaxGlyphPixels &&
            (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.pixel_mode == FT_PIXEL_MODE_MONO)) {
            image->left = ft->glyph->bitmap_left;
            image->top = ft->glyph->bitmap_top;
            image->width = static_cast<int>(bitmap.width);
            image->height = static_cast<int>(bitmap.rows);
            image->coverage.resize(static_cast<size_t>(pixels));
            for (int row = 0; row < image->height; ++row) {
                const long source = bitmap.pitch >= 0
                                        ? static_cast<long>(row) * bitmap.pitch
                                        : static_cast<long>(image->height - 1 - row) * -bitmap.pitch;
                const unsigned char* line = bitmap.buffer + source;
                uint8_t* out = image->coverage.data() + static_cast<size_t>(row) * image->width;
                for (int x = 0; x < image->width; ++x) {
                    // All sources become one byte of coverage from 0 to 255. For one-bit rows,
                    // pixel 10 is bit 0x20 of byte 1. Grey levels with fewer steps are stretched,
                    // so level 2 of 4 gives 2 * 255 / 3 = 170.
                    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                        out[x] = (line[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                    else if (bitmap.num_grays == 256 || bitmap.num_grays == 0)
                        out[x] = line[x];
                    else
                        out[x] =
                            static_cast<uint8_t>(std::min(255u, line[x] * 255u / (bitmap.num_grays - 1)));
                }
            }
        }
    }
    const GlyphImage* result = image.get();
    glyphs_.emplace(key, std::move(image));
    return result;
}

namespace {

// Glyphs whose origin lies well outside the columns from clipLeft to clipRight cannot reach into them.
bool OutOfReach(long pen26, int ppem26, int clipLeft, int clipRight)
{
    const int emPixels = ppem26 >> 6;
    // The margin is wider on the left because a glyph's ink mostly runs rightwards from its
    // origin. At 16 pixels per em and columns 0 to 100, origins from -128 to 116 are kept.
    return pen26 / 64 > clipRight + emPixels || pen26 / 64 < clipLeft - 4 * emPixels - 64;
}

} // namespace

// Finds how far ink rises above this font's ascent or sinks below its descent. Fallback glyphs are
// measured against this font's metrics too, since these set the line. With ascent 12 and height
// 16, an image with top 14 and height 20 gives 2 above and 20 - 14 - 4 = 2 below.
Overhang Font::GlyphsOverhang(const std::vector<PlacedGlyph>& glyphs, uint32_t rgb, const Reach& reach) const
{
    Overhang overhang;
    for (const PlacedGlyph& placed : glyphs) {
        const Font& font = *placed.font;
        // Only what can be drawn counts: a sample line runs far past the sheet's edge, and
        // rasterising the glyphs out there would double the cost of a sheet.
        if (reach.limited &&
            OutOfReach(static_cast<long>(reach.x) * 64 + placed.x26, font.ppem26_, reach.left, reach.right))
            continue;
        // The phase and colour DrawGlyphs takes from a whole-pixel start, so the images measured
        // are the ones drawn.
        const int phase = font.quality_ == Quality::Proof ? (placed.x26 & 63) & ~15 : 0;
        const GlyphImage* image = font.Glyph(placed.glyph, phase, rgb);
        if (!image || (image->coverage.empty() && image->bgra.empty()))
            continue;
        const int top = image->top + Round26(placed.y26);
        overhang.above = std::max(overhang.above, top - metrics_.ascent);
        overhang.below = std::max(overhang.below, image->height - top - (metrics_.height - metrics_.ascent));
    }
    return overhang;
}

Overhang Font::InkOverhang(std::u16string_view text, uint32_t rgb) const
{
    std::vector<PlacedGlyph> glyphs;
    ShapeLine(text, glyphs);
    return GlyphsOverhang(glyphs, rgb);
}

// Draws shaped glyphs with the line's origin at x on the given baseline, within both clipRect and
// the canvas. Glyph images come from the cache, or are rasterised on the way.
void Font::DrawGlyphs(Canvas& canvas, const std::vector<PlacedGlyph>& glyphs, int x, int baseline,
                      const Rect& clipRect, uint32_t rgb) const
{
    const int clipLeft = std::max(clipRect.left, 0);
    const int clipTop = std::max(clipRect.top, 0);
    const int clipRight = std::min(clipRect.right, canvas.width());
    const int clipBottom = std::min(clipRect.bottom, canvas.height());
    if (clipLeft >= clipRight || clipTop >= clipBottom)
        return;
    for (const PlacedGlyph& placed : glyphs) {
        const Font& font = *placed.font;
        const long pen26 = static_cast<long>(x) * 64 + placed.x26;
        if (OutOfReach(pen26, font.ppem26_, clipLeft, clipRight))
            continue;
        int penX;
        int phase = 0;
        if (font.quality_ == Quality::Proof) {
            // Shift and mask both round down, so they agree for negative positions as well: 100
            // gives pixel 1 and phase 32, and -10 gives pixel -1 and phase 48.
            penX = static_cast<int>(pen26 >> 6);
            phase = static_cast<int>(pen26 & 63) & ~15; // quarter pixels
        } else {
            penX = Round26(pen26);
        }
        // Glyph offsets count upwards and canvas rows downwards, hence the subtraction.
        const int penY = baseline - Round26(placed.y26);
        const GlyphImage* image = font.Glyph(placed.glyph, phase, rgb);
        if (!image || (image->coverage.empty() && image->bgra.empty()))
            continue;
        const int left = penX + image->left;
        const int top = penY - image->top;
        // For a glyph wholly outside the clip the bounds cross and the loops below do not run.
        const int x0 = std::max(left, clipLeft), x1 = std::min(left + image->width, clipRight);
        const int y0 = std::max(top, clipTop), y1 = std::min(top + image->height, clipBottom);
        // Colour images already hold premultiplied colours; coverage images take their colour from
        // rgb.
        if (!image->bgra.empty()) {
            for (int y = y0; y < y1; ++y) {
                const uint8_t* row = image->bgra.data() + static_cast<size_t>(y - top) * image->width * 4;
                for (int px = x0; px < x1; ++px)
                    canvas.BlendPremultiplied(px, y, row + 4 * (px - left));
            }
            continue;
        }
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = image->coverage.data() + static_cast<size_t>(y - top) * image->width;
            for (int px = x0; px < x1; ++px)
                canvas.Blend(px, y, row[px - left], rgb);
        }
    }
}

// The width is the pen's advance, not the extent of the ink, and the height is the font's line
// height even for empty text.
Extent Font::TextExtent(std::u16string_view text) const
{
    std::vector<PlacedGlyph> glyphs;
    return {Round26(ShapeLine(text, glyphs)), metrics_.height};
}

// Entry i is the width of the text up to and including unit i. The sum stays in 26.6 units and
// only the results are rounded, so errors do not pile up: three advances of 474 give 7, 15 and 22,
// not 7, 14 and 21.
std::vector<int> Font::PrefixWidths(std::u16string_view text) const
{
    std::vector<PlacedGlyph> glyphs;
    std::vector<int> advances;
    ShapeLine(text, glyphs, &advances);
    long sum = 0;
    for (int& advance : advances) {
        sum += advance;
        advance = Round26(sum);
    }
    return advances;
}

// Here y is the top of the line, with the baseline one ascent lower. The text stays on one line,
// as control characters are skipped.
void Font::TextOut(Canvas& canvas, int x, int y, std::u16string_view text, uint32_t rgb) const
{
    std::vector<PlacedGlyph> glyphs;
    ShapeLine(text, glyphs);
    DrawGlyphs(canvas, glyphs, x, y + metrics_.ascent, Rect{0, 0, canvas.width(), canvas.height()}, rgb);
}

// Works in two passes: the first shapes every line to find the widest one and the largest
// overhang, the second draws. With calcRect only the rectangle is changed, and without a canvas
// only the height is returned. The height covers all lines, even those clipped away.
int Font::DrawText(Canvas* canvas, Rect& rect, std::u16string_view text, DrawFlags flags, uint32_t rgb) const
{
    const std::vector<Line> lines = BreakLines(text, flags.wordBreak, rect.right - rect.left);
    std::vector<PlacedGlyph> glyphs;
    Overhang overhang;
    int widest = 0;
    // Only glyphs that reach the rectangle's columns (and the canvas's, when drawing) make the
    // lines taller, so a measure and a drawing of the same rectangle agree.
    const Reach reach{true, rect.left, std::max(rect.left, 0),
                      !flags.calcRect && canvas ? std::min(rect.right, canvas->width()) : rect.right};
    for (const Line& line : lines) {
        widest = std::max(widest, Round26(ShapeLine(text.substr(line.start, line.end - line.start), glyphs)));
        const Overhang own = GlyphsOverhang(glyphs, rgb, reach);
        // The largest overhang applies to every line, which keeps the spacing even.
        overhang = {std::max(overhang.above, own.above), std::max(overhang.below, own.below)};
    }
    const long lineHeight = static_cast<long>(metrics_.height) + overhang.above + overhang.below;
    // Both caps keep the height within an int and leave room for adding it to rect.top.
    const int height = static_cast<int>(std::min<long>(
        static_cast<long>(std::min<size_t>(lines.size(), 1u << 20)) * lineHeight, INT_MAX / 2));
    if (flags.calcRect) {
        rect.right = rect.left + widest;
        rect.bottom = rect.top + height;
        return height;
    }
    if (!canvas)
        return height;
    const int clipTop = std::max(rect.top, 0);
    const int clipBottom = std::min(rect.bottom, canvas->height());
    long y = rect.top;
    for (const Line& line : lines) {
        if (y >= clipBottom)
            break;
        // Lines wholly above the clip are not drawn, but still move y on.
        if (y + lineHeight > clipTop) {
            // The glyph list was reused for each line while measuring, so this line has to be
            // shaped again.
            ShapeLine(text.substr(line.start, line.end - line.start), glyphs);
            DrawGlyphs(*canvas, glyphs, rect.left, static_cast<int>(y) + overhang.above + metrics_.ascent,
                       rect, rgb);
        }
        y += lineHeight;
    }
    return height;
}

} // namespace lumo::fontsheet
