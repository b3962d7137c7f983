/*
 * Turns UTF-16 text into pixels on a canvas, using fontconfig to find font files, HarfBuzz to
 * shape text and FreeType to make glyph bitmaps. FontEngine loads and caches faces, and CreateFont
 * binds one to a size. The resulting Font splits text into runs, shapes them into placed glyphs
 * and draws these from a cache of coverage bitmaps, going back to the engine for characters its
 * face lacks. Positions stay in 1/64 pixels until something is measured or drawn. Fonts share
 * faces, so each activates its own size before loading a glyph, and all must be gone before their
 * engine.
 */
#include "plugins/fontsheet/text_engine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/platform.h"

namespace lumo::fontsheet {

// Everything the engine knows about one loaded font file face.
struct Face {
    FT_Face ft = nullptr;
    hb_blob_t* blob = nullptr;
    hb_face_t* hb = nullptr;
    // Makes GlyphOf retry a missing character below 0x100 at 0xF000 higher.
    bool symbolCmap = false; // only a symbol cmap: 0x20..0xFF are found at 0xF020..0xF0FF
    int upem = 1000;
    int winAscent = 0;
    int winDescent = 0;
    int lineGap = 0; // external leading in font units, as the classic formula gives it
    bool fixedPitch = false;
    int charset = AnsiCharset;

    // The pointers start as null, so a face whose loading failed halfway can be destroyed too.
    // FT_Done_Face also frees the sizes made on the face, so Font objects using it have to be
    // destroyed first.
    ~Face()
    {
        if (hb)
            hb_face_destroy(hb);
        if (blob)
            hb_blob_destroy(blob);
        if (ft)
            FT_Done_Face(ft);
    }
};

struct PlacedGlyph {
    // The font of the run, which may be a fallback; glyph numbers mean nothing in another font.
    const Font* font;
    uint32_t glyph;
    int x26; // pen position of the glyph origin from the line start, 1/64 pixels
    int y26; // upward offset
};

// A half-open range of UTF-16 units in the text given to BreakLines, without line ends or the
// blanks dropped at a wrap.
struct Font::Line {
    size_t start;
    size_t end;
};

struct Font::GlyphImage {
    int left = 0; // of the bitmap from the pen position
    int top = 0;  // of the bitmap above the baseline
    int width = 0;
    int height = 0;
    // One byte per pixel, top row first, without padding. Empty for a glyph with nothing to draw,
    // or one that failed to load or was too large.
    std::vector<uint8_t> coverage;
};

namespace {

// Largest em size a font is made at: bigger requests (from settings or a hostile font's metrics)
// would only make glyph bitmaps that no canvas shows.
constexpr int kMaxPpem = 2000;
// Largest glyph bitmap kept, in pixels.
constexpr long kMaxGlyphPixels = 4096L * 4096L;

void InitFontconfig()
{
    static std::once_flag once;
    // Fontconfig's state belongs to the process, so several engines share this one initialization.
    std::call_once(once, [] { FcInit(); });
}

std::string Utf8(std::u16string_view text)
{
    return lumo::Utf16ToUtf8(text);
}

// Reads the character at i and sets units to the number of UTF-16 units it takes. The pair D83D
// DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner is returned
// as it is, with one unit, so callers always move forward. i must be inside the text.
char32_t DecodeAt(std::u16string_view text, size_t i, size_t* units)
{
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        *units = 2;
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    *units = 1;
    return c;
}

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

bool IsCjk(char16_t c)
{
    // The surrogate range is included so that characters beyond 0xFFFF can be wrapped like CJK
    // text.
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xD800 && c <= 0xDFFF);
}

bool NoBreakBefore(char16_t c)
{
    static constexpr std::u16string_view kClosing =
        u"、。，．・：；？！゛゜ー々ゝゞ）」』】〉》〕］｝ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮ)]},.:;!?";
    return kClosing.find(c) != std::u16string_view::npos;
}

bool NoBreakAfter(char16_t c)
{
    static constexpr std::u16string_view kOpening = u"（「『【〈《〔［｛([{";
    return kOpening.find(c) != std::u16string_view::npos;
}

// A line may end between text[p - 1] and text[p].
bool CanBreakAt(std::u16string_view text, size_t p)
{
    // Needs 0 < p < text.size(), as it reads the units on both sides.
    const char16_t prev = text[p - 1];
    const char16_t next = text[p];
    // A break here would cut a surrogate pair in two.
    if (next >= 0xDC00 && next <= 0xDFFF)
        return false;
    // Blanks stay with the text before them, so the break comes after the last one and BreakLines
    // can trim the whole group.
    if (next == u' ')
        return false;
    if (prev == u' ')
        return true;
    // CJK text has no blanks between words, so it may break between characters, except before
    // closing marks or small kana and after opening brackets.
    if (IsCjk(prev) || IsCjk(next))
        return !NoBreakBefore(next) && !NoBreakAfter(prev);
    return false;
}

// Rounds 1/64 pixels to whole ones, halves away from zero: 95 gives 1, 96 gives 2 and -96 gives
// -2. Negating before the shift keeps both signs symmetrical.
int Round26(long value)
{
    return static_cast<int>(value >= 0 ? (value + 32) >> 6 : -((-value + 32) >> 6));
}

void ReadFaceMetrics(Face& face)
{
    FT_Face ft = face.ft;
    face.upem = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
    // FreeType reports version 0xFFFF when the font has no OS/2 table. The sources are tried in
    // turn until ascent plus descent is positive, because CreateFont divides by that sum.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        face.winAscent = os2->usWinAscent;
        face.winDescent = os2->usWinDescent;
    } else if (hhea && hhea->Ascender - hhea->Descender > 0) {
        face.winAscent = hhea->Ascender;
        // Descender is negative below the baseline, while winDescent counts downward as positive.
        face.winDescent = -hhea->Descender;
    } else if (ft->bbox.yMax - ft->bbox.yMin > 0) {
        face.winAscent = static_cast<int>(ft->bbox.yMax);
        face.winDescent = static_cast<int>(-ft->bbox.yMin);
    } else {
        face.winAscent = face.upem * 4 / 5;
        face.winDescent = face.upem / 5;
    }
    if (hhea) {
        // The Windows cell may already contain part of the gap, so only the rest counts. With a
        // Line_Gap of 200, a cell of 1150 and an hhea height of 1100, 150 remain; a negative rest
        // becomes 0.
        const long gap = static_cast<long>(hhea->Line_Gap) -
                         ((face.winAscent + face.winDescent) - (hhea->Ascender - hhea->Descender));
        face.lineGap = static_cast<int>(std::clamp<long>(gap, 0, 0xFFFF));
    }
    // Some fonts state fixed pitch only in their Panose bytes, hence the second test.
    face.fixedPitch = FT_IS_FIXED_WIDTH(ft) || (os2 && os2->version != 0xFFFF && os2->panose[3] == 9);

    // The charmap chosen here stays active on the face and serves later FT_Get_Char_Index calls,
    // including the kana test below.
    if (FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0 && FT_Select_Charmap(ft, FT_ENCODING_MS_SYMBOL) == 0)
        face.symbolCmap = true;
    // The Japanese test sentence goes to fonts that declare the Japanese code page; fonts that
    // declare no code pages at all count as Japanese when they carry both kana.
    if (face.symbolCmap) {
        face.charset = SymbolCharset;
    } else if (os2 && os2->version != 0xFFFF && os2->version >= 1 &&
               (os2->ulCodePageRange1 != 0 || os2->ulCodePageRange2 != 0)) {
        face.charset = (os2->ulCodePageRange1 & (1u << 17)) ? ShiftJisCharset : AnsiCharset;
    } else {
        const bool kana = FT_Get_Char_Index(ft, 0x3042) != 0 && FT_Get_Char_Index(ft, 0x30A2) != 0;
        face.charset = kana ? ShiftJisCharset : AnsiCharset;
    }
}

} // namespace

// ---- Canvas ------------------------------------------------------------------------------------

uint32_t Canvas::Pixel(int x, int y) const
{
    // Outside the canvas the answer is 0, the same as a black pixel.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    // Rows are stored bottom up and pixels as blue, green, red, so y = 0 is the last row in
    // memory.
    const uint8_t* p = pixels_ + (height_ - 1 - y) * stride_ + 3 * static_cast<size_t>(x);
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

void Canvas::Fill(uint32_t rgb)
{
    FillRect(0, 0, width_, height_, rgb);
}

// The right and bottom edges are exclusive. Clamping to the canvas first lets callers pass any
// rectangle; one that ends up empty or reversed draws nothing.
void Canvas::FillRect(int x0, int y0, int x1, int y1, uint32_t rgb)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width_);
    y1 = std::min(y1, height_);
    const uint8_t b = rgb & 0xFF, g = (rgb >> 8) & 0xFF, r = (rgb >> 16) & 0xFF;
    for (int y = y0; y < y1; ++y) {
        uint8_t* p = pixels_ + (height_ - 1 - y) * stride_ + 3 * static_cast<size_t>(x0);
        for (int x = x0; x < x1; ++x, p += 3) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
}

// ---- Font --------------------------------------------------------------------------------------

Font::~Font()
{
    // Both handles belong to this Font alone. The size is still attached to the face, which
    // therefore has to be alive here.
    if (hbFont_)
        hb_font_destroy(static_cast<hb_font_t*>(hbFont_));
    if (size_)
        FT_Done_Size(static_cast<FT_Size>(size_));
}

uint32_t Font::GlyphOf(char32_t codepoint) const
{
    FT_UInt glyph = FT_Get_Char_Index(face_->ft, codepoint);
    // In a symbol font the letter A, 0x41, is found at 0xF041.
    if (glyph == 0 && face_->symbolCmap && codepoint < 0x100)
        glyph = FT_Get_Char_Index(face_->ft, 0xF000 + codepoint);
    return glyph;
}

std::vector<uint16_t> Font::GlyphIndices(std::u16string_view text) const
{
    std::vector<uint16_t> indices(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Looks at single UTF-16 units and at this face only, so surrogates are not joined and no
        // fallback is asked.
        const uint32_t glyph = GlyphOf(text[i]);
        // 0xFFFF marks a missing glyph, so a real index that would not fit below it is reported as
        // missing too.
        indices[i] = glyph == 0 || glyph > 0xFFFE ? 0xFFFF : static_cast<uint16_t>(glyph);
    }
    return indices;
}

// Tells whether a character leaves any pixel when drawn in black and white. A missing glyph, a
// failed load and a blank such as the space all give false.
bool Font::GlyphHasInk(char16_t unit) const
{
    const uint32_t glyph = GlyphOf(unit);
    if (glyph == 0)
        return false;
    // The face is shared, so another Font may have left its own size active.
    FT_Activate_Size(static_cast<FT_Size>(size_));
    FT_Face ft = face_->ft;
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        return false;
    const FT_Bitmap& bitmap = ft->glyph->bitmap;
    if (!bitmap.buffer)
        return false;
    const unsigned rowBytes = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (bitmap.width + 7) / 8 : bitmap.width;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
        // With a negative pitch the top row lies last in the buffer, so the offset is counted from
        // the other end to stay inside it.
        if (bitmap.pitch < 0)
            line = bitmap.buffer + static_cast<long>(bitmap.rows - 1 - row) * -bitmap.pitch;
        for (unsigned i = 0; i < rowBytes; ++i) {
            unsigned char bits = line[i];
            // The last byte of a row may hold padding bits that are not part of the glyph. At
            // width 10 it has two real bits, and the mask is 0xC0.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO && i == rowBytes - 1 && bitmap.width % 8)
                bits &= static_cast<unsigned char>(0xFF << (8 - bitmap.width % 8));
            if (bits)
                return true;
        }
    }
    return false;
}

const Font* Font::FontFor(char32_t codepoint) const
{
    // Without a fallback this font is used even for a missing character and draws its
    // missing-glyph shape. Fallback fonts have fallback_ off, which also keeps the search from
    // recursing.
    if (GlyphOf(codepoint) != 0 || !fallback_)
        return this;
    const Font* other = engine_->FallbackFont(codepoint, ppem26_, quality_);
    return other ? other : this;
}

// Lays out one line without looking for breaks and returns its width in 1/64 pixels. If advances
// is given, it gets one entry per UTF-16 unit: the first unit of a cluster holds the cluster's
// whole width and the others stay 0, so prefix sums remain correct for ligatures and surrogate
// pairs.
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
            // A combining mark after a control character has no base to follow, so it chooses its
            // own font.
            previous = nullptr;
            continue;
        }
        const Font* font = (JoinsPrevious(first) && previous) ? previous : FontFor(first);
        size_t end = i + units;
        while (end < text.size()) {
            const char32_t c = DecodeAt(text, end, &units);
            if (IsControl(c))
                break;
            // Comparing pointers is enough, because the engine returns the same Font object for
            // the same face, size and quality. If the font lacks only the middle letter of three,
            // the line becomes three runs.
            if (!JoinsPrevious(c) && FontFor(c) != font)
                break;
            end += units;
        }
        hb_buffer_clear_contents(buffer);
        // The whole text is passed with the run as a window, so HarfBuzz sees the neighbouring
        // characters and cluster values index the whole text, as advances expects.
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()),
                            static_cast<int>(text.size()), static_cast<unsigned>(i),
                            static_cast<int>(end - i));
        // Script and direction are guessed for each run, since the buffer was just cleared.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(static_cast<hb_font_t*>(font->hbFont_), buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned k = 0; k < count; ++k) {
            // HarfBuzz puts the glyph index in codepoint after shaping. Offsets move only this
            // glyph, while advances move the pen for all that follow.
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

// Returns the bitmap of a glyph shifted right by phase, in 1/64 pixels, and makes it on first use.
// The cache owns the image. Failures are stored as empty images, so a broken glyph is not loaded
// again at each draw.
const Font::GlyphImage* Font::Glyph(uint32_t glyph, int phase) const
{
    const auto key = std::make_pair(glyph, phase);
    if (auto it = glyphs_.find(key); it != glyphs_.end())
        return it->second.get();
    auto image = std::make_unique<GlyphImage>();
    FT_Activate_Size(static_cast<FT_Size>(size_));
    FT_Face ft = face_->ft;
    // Proof text is placed at fractions of a pixel and so must keep its unhinted outline; the
    // other qualities use light hinting on whole pixels.
    const FT_Int32 flags =
        quality_ == Quality::Proof ? (FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) : FT_LOAD_TARGET_LIGHT;
    FT_Error error = FT_Load_Glyph(ft, glyph, flags);
    if (error && (flags & FT_LOAD_NO_BITMAP)) // a font with bitmaps only
        error = FT_Load_Glyph(ft, glyph, FT_LOAD_DEFAULT);
    // The shift has to come before rendering, when the glyph is still an outline. Glyphs that are
    // already bitmaps stay unshifted.
    if (!error && ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE && phase)
        FT_Outline_Translate(&ft->glyph->outline, phase, 0);
    if (!error && ft->glyph->format != FT_GLYPH_FORMAT_BITMAP)
        error = FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL);
    if (!error) {
        const FT_Bitmap& bitmap = ft->glyph->bitmap;
        const long pixels = static_cast<long>(bitmap.width) * bitmap.rows;
        if (bitmap.buffer && pixels > 0 && pixels <= kMaxGlyphPixels &&
            (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.pixel_mode == FT_PIXEL_MODE_MONO)) {
            image->left = ft->glyph->bitmap_left;
            image->top = ft->glyph->bitmap_top;
            image->width = static_cast<int>(bitmap.width);
            image->height = static_cast<int>(bitmap.rows);
            image->coverage.resize(static_cast<size_t>(pixels));
            for (int row = 0; row < image->height; ++row) {
                // Rows are copied top first whichever way the source runs.
                const long source = bitmap.pitch >= 0
                                        ? static_cast<long>(row) * bitmap.pitch
                                        : static_cast<long>(image->height - 1 - row) * -bitmap.pitch;
                const unsigned char* line = bitmap.buffer + source;
                uint8_t* out = image->coverage.data() + static_cast<size_t>(row) * image->width;
                for (int x = 0; x < image->width; ++x) {
                    // Eight pixels share a byte, the leftmost in the highest bit.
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

void Font::DrawGlyphs(Canvas& canvas, const std::vector<PlacedGlyph>& glyphs, int x, int baseline,
                      const Rect& clipRect, uint32_t rgb) const
{
    // The clip is cut to the canvas, so the pixel loops below need no further bounds check.
    const int clipLeft = std::max(clipRect.left, 0);
    const int clipTop = std::max(clipRect.top, 0);
    const int clipRight = std::min(clipRect.right, canvas.width());
    const int clipBottom = std::min(clipRect.bottom, canvas.height());
    if (clipLeft >= clipRight || clipTop >= clipBottom)
        return;
    for (const PlacedGlyph& placed : glyphs) {
        const Font& font = *placed.font;
        const long pen26 = static_cast<long>(x) * 64 + placed.x26;
        // The margins are measured in the size of the glyph's own font. More room is left on the
        // left side, because a glyph extends mainly to the right of its origin.
        const int emPixels = font.ppem26_ >> 6;
        // Glyphs whose origin lies well outside the clip cannot reach into it.
        if (pen26 / 64 > clipRight + emPixels || pen26 / 64 < clipLeft - 4 * emPixels - 64)
            continue;
        int penX;
        int phase = 0;
        if (font.quality_ == Quality::Proof) {
            // A pen at 1000/64 splits into pixel 15 and 40/64, which is lowered to phase 32, half
            // a pixel. There are thus at most four cached images per glyph. Without Proof the same
            // pen rounds to pixel 16.
            penX = static_cast<int>(pen26 >> 6);
            phase = static_cast<int>(pen26 & 63) & ~15; // quarter pixels
        } else {
            penX = Round26(pen26);
        }
        // y26 counts upward and canvas rows downward, hence the minus.
        const int penY = baseline - Round26(placed.y26);
        const GlyphImage* image = font.Glyph(placed.glyph, phase);
        if (!image || image->coverage.empty())
            continue;
        const int left = penX + image->left;
        const int top = penY - image->top;
        const int x0 = std::max(left, clipLeft), x1 = std::min(left + image->width, clipRight);
        const int y0 = std::max(top, clipTop), y1 = std::min(top + image->height, clipBottom);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = image->coverage.data() + static_cast<size_t>(y - top) * image->width;
            for (int px = x0; px < x1; ++px)
                canvas.Blend(px, y, row[px - left], rgb);
        }
    }
}

Extent Font::TextExtent(std::u16string_view text) const
{
    std::vector<PlacedGlyph> glyphs;
    // The height is that of this font's cell, even when the text borrows glyphs from others.
    return {Round26(ShapeLine(text, glyphs)), metrics_.height};
}

std::vector<int> Font::PrefixWidths(std::u16string_view text) const
{
    std::vector<PlacedGlyph> glyphs;
    std::vector<int> advances;
    ShapeLine(text, glyphs, &advances);
    long sum = 0;
    for (int& advance : advances) {
        // The running sum is rounded, not each advance, so errors do not add up. Three advances of
        // 40/64 give 1, 1 and 2 pixels, where rounding each one first would end at 3.
        sum += advance;
        advance = Round26(sum);
    }
    return advances;
}

void Font::TextOut(Canvas& canvas, int x, int y, std::u16string_view text, uint32_t rgb) const
{
    std::vector<PlacedGlyph> glyphs;
    ShapeLine(text, glyphs);
    // y is the top of the cell, so the ascent leads down to the baseline.
    DrawGlyphs(canvas, glyphs, x, y + metrics_.ascent, Rect{0, 0, canvas.width(), canvas.height()}, rgb);
}

// Splits at CR, LF or CR LF, and with wordBreak also wraps each paragraph to maxWidth pixels.
// Empty paragraphs give empty lines, but a line end that closes the text adds none: "a\n" is one
// line. Empty text gives no lines.
std::vector<Font::Line> Font::BreakLines(std::u16string_view text, bool wordBreak, int maxWidth) const
{
    std::vector<Line> lines;
    size_t a = 0;
    while (a < text.size()) {
        size_t b = a;
        while (b < text.size() && text[b] != u'\r' && text[b] != u'\n')
            ++b;
        size_t next = b;
        if (next < text.size())
            next += (text[next] == u'\r' && next + 1 < text.size() && text[next + 1] == u'\n') ? 2 : 1;
        if (!wordBreak) {
            lines.push_back({a, b});
            a = next;
            continue;
        }
        const std::u16string_view hard = text.substr(a, b - a);
        std::vector<PlacedGlyph> glyphs;
        std::vector<int> advances;
        // The paragraph is shaped once and the wrapping adds up these advances, so trying a break
        // costs no new shaping.
        ShapeLine(hard, glyphs, &advances);
        // The extra half pixel lets a line through whose width rounds to maxWidth, so text wrapped
        // at its own measured width stays whole.
        const long limit26 = static_cast<long>(maxWidth) * 64 + 32;
        size_t start = 0;
        // Runs at least once, so that an empty paragraph still yields its line.
        do {
            size_t best = 0;
            size_t firstCandidate = 0;
            long width = 0;
            long spaces = 0; // width of the blanks that end the candidate line
            for (size_t p = start + 1; p <= hard.size(); ++p) {
                width += advances[p - 1];
                spaces = hard[p - 1] == u' ' ? spaces + advances[p - 1] : 0;
                if (p < hard.size() && !CanBreakAt(hard, p))
                    continue;
                if (!firstCandidate)
                    firstCandidate = p;
                // Blanks at the end may hang over the edge, since they are trimmed below.
                if (width - spaces > limit26)
                    break;
                best = p;
            }
            // Not even the first piece fits. It is taken whole and overflows, which keeps words
            // unbroken and moves the loop forward.
            if (!best)
                best = firstCandidate ? firstCandidate : hard.size();
            size_t end = best;
            while (end > start && hard[end - 1] == u' ')
                --end;
            lines.push_back({a + start, a + end});
            start = best;
            // Blanks at a wrap belong to neither line. Those at the start of a paragraph are kept.
            while (start < hard.size() && hard[start] == u' ')
                ++start;
        } while (start < hard.size());
        a = next;
    }
    return lines;
}

// Returns the height of all lines, including those outside the rectangle. With calcRect it only
// resizes rect to the text and draws nothing, so canvas may be null; the old width of rect is
// still the wrapping limit.
int Font::DrawText(Canvas* canvas, Rect& rect, std::u16string_view text, DrawFlags flags, uint32_t rgb) const
{
    const std::vector<Line> lines = BreakLines(text, flags.wordBreak, rect.right - rect.left);
    const int lineHeight = metrics_.height;
    // Limits the line count before multiplying: 1048576 lines of 2000 pixels still fit into an
    // int.
    const int height = static_cast<int>(std::min<size_t>(lines.size(), 1u << 20)) * lineHeight;
    std::vector<PlacedGlyph> glyphs;
    if (flags.calcRect) {
        int widest = 0;
        for (const Line& line : lines)
            widest =
                std::max(widest, Round26(ShapeLine(text.substr(line.start, line.end - line.start), glyphs)));
        // May end up wider than the incoming rectangle when a single word did not fit.
        rect.right = rect.left + widest;
        rect.bottom = rect.top + height;
        return height;
    }
    if (!canvas)
        return height;
    const int clipTop = std::max(rect.top, 0);
    const int clipBottom = std::min(rect.bottom, canvas->height());
    int y = rect.top;
    for (const Line& line : lines) {
        if (y >= clipBottom)
            break;
        // Lines above the clip are not shaped, but y still advances past them below.
        if (y + lineHeight > clipTop) {
            ShapeLine(text.substr(line.start, line.end - line.start), glyphs);
            DrawGlyphs(*canvas, glyphs, rect.left, y + metrics_.ascent, rect, rgb);
        }
        y += lineHeight;
    }
    return height;
}

// ---- FontEngine --------------------------------------------------------------------------------

FontEngine::FontEngine()
{
    FT_Library library = nullptr;
    // If FreeType does not start, library_ stays null, and CreateFont and RegisterMemoryFont then
    // report failure.
    if (FT_Init_FreeType(&library) == 0)
        library_ = library;
    InitFontconfig();
}

FontEngine::~FontEngine()
{
    // Fallback fonts hold sizes on the faces, and the faces belong to the library, so they are
    // released in this order.
    fallbackFonts_.clear();
    faces_.clear();
    if (library_)
        FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// Returns the number of faces in the data, or 0 on failure, though only the first face is loaded.
// Neither FreeType nor HarfBuzz copies the bytes here, so the caller must keep them alive and
// unchanged as long as the face is in use.
int FontEngine::RegisterMemoryFont(const std::u16string& face, std::span<const uint8_t> data)
{
    if (!library_ || data.empty() || data.size() > static_cast<size_t>(INT32_MAX))
        return 0;
    auto loaded = std::make_unique<Face>();
    if (FT_New_Memory_Face(static_cast<FT_Library>(library_), data.data(), static_cast<FT_Long>(data.size()),
                           0, &loaded->ft) != 0)
        return 0;
    loaded->blob =
        hb_blob_create(reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()),
                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    loaded->hb = hb_face_create(loaded->blob, 0);
    ReadFaceMetrics(*loaded);
    const int count = static_cast<int>(std::max<FT_Long>(loaded->ft->num_faces, 1));
    Face* raw = loaded.get();
    // The prefix keeps these entries apart from the file and index keys of LoadFileFace.
    faces_[std::string("memory:") + Utf8(face)] = std::move(loaded);
    registered_[face] = raw;
    return count;
}

// Opens each face of a file once; fonts of different sizes and the fallback search share the
// result. The engine keeps ownership.
Face* FontEngine::LoadFileFace(const std::string& file, int index)
{
    const std::string key = file + "#" + std::to_string(index);
    if (auto it = faces_.find(key); it != faces_.end())
        return it->second.get();
    auto loaded = std::make_unique<Face>();
    if (!library_ || FT_New_Face(static_cast<FT_Library>(library_), file.c_str(), index, &loaded->ft) != 0) {
        // A null entry records the failure, so a bad file is not opened again for every request.
        faces_[key] = nullptr;
        return nullptr;
    }
    loaded->blob = hb_blob_create_from_file(file.c_str());
    loaded->hb = hb_face_create(loaded->blob, static_cast<unsigned>(index));
    ReadFaceMetrics(*loaded);
    Face* raw = loaded.get();
    faces_[key] = std::move(loaded);
    return raw;
}

namespace {

struct FcPatternOwner {
    FcPattern* pattern;
    ~FcPatternOwner()
    {
        if (pattern)
            FcPatternDestroy(pattern);
    }
};

// The installed font fontconfig would draw `pattern` with: its file and face index.
bool MatchFile(FcPattern* pattern, std::string* file, int* index, char32_t mustCover)
{
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPatternOwner match{FcFontMatch(nullptr, pattern, &result)};
    if (!match.pattern)
        return false;
    // Fontconfig returns its nearest font even if that lacks the character, so coverage is checked
    // here. A mustCover of 0 skips the check.
    if (mustCover) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(match.pattern, FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, mustCover))
            return false;
    }
    FcChar8* path = nullptr;
    if (FcPatternGetString(match.pattern, FC_FILE, 0, &path) != FcResultMatch || !path)
        return false;
    *file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match.pattern, FC_INDEX, 0, index) != FcResultMatch)
        *index = 0;
    return true;
}

} // namespace

Face* FontEngine::FaceForName(const std::u16string& name, bool* registered)
{
    *registered = false;
    // Registered fonts are looked up first and so win over installed ones of the same name. The
    // flag tells CreateFont which fallback rule applies.
    if (auto it = registered_.find(name); it != registered_.end()) {
        *registered = true;
        return it->second;
    }
    if (auto it = byName_.find(name); it != byName_.end())
        return it->second;
    FcPatternOwner pattern{FcPatternCreate()};
    Face* face = nullptr;
    std::string file;
    int index = 0;
    if (pattern.pattern) {
        FcPatternAddString(pattern.pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Utf8(name).c_str()));
        // For an unknown family fontconfig still offers a substitute, so a face returned here does
        // not prove that the name is installed; IsFamilyInstalled answers that.
        if (MatchFile(pattern.pattern, &file, &index, 0))
            face = LoadFileFace(file, index);
    }
    byName_[name] = face;
    return face;
}

std::u16string FontEngine::SystemFace()
{
    if (!systemFace_.empty())
        return systemFace_;
    FcPatternOwner pattern{FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"))};
    if (pattern.pattern) {
        FcConfigSubstitute(nullptr, pattern.pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern.pattern);
        FcResult result = FcResultNoMatch;
        FcPatternOwner match{FcFontMatch(nullptr, pattern.pattern, &result)};
        FcChar8* family = nullptr;
        if (match.pattern && FcPatternGetString(match.pattern, FC_FAMILY, 0, &family) == FcResultMatch &&
            family)
            systemFace_ = lumo::Utf8ToUtf16(reinterpret_cast<const char*>(family));
    }
    // Keeps the result from being empty, so later calls return it without asking fontconfig again.
    if (systemFace_.empty())
        systemFace_ = u"sans-serif";
    return systemFace_;
}

bool FontEngine::IsFamilyInstalled(std::u16string_view name)
{
    if (name.empty())
        return false;
    FcPatternOwner pattern{FcPatternCreate()};
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (!pattern.pattern || !objects) {
        if (objects)
            FcObjectSetDestroy(objects);
        return false;
    }
    // An empty pattern lists the installed fonts. Listing is used because matching would return a
    // substitute for a missing family.
    FcFontSet* fonts = FcFontList(nullptr, pattern.pattern, objects);
    FcObjectSetDestroy(objects);
    if (!fonts)
        return false;
    bool found = false;
    for (int i = 0; i < fonts->nfont && !found; ++i) {
        FcChar8* family = nullptr;
        // A font may carry several family names, for example in different languages, so k walks
        // through them until fontconfig has no more.
        for (int k = 0; !found && FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &family) == FcResultMatch;
             ++k)
            found =
                family && lumo::EqualsNoCase(lumo::Utf8ToUtf16(reinterpret_cast<const char*>(family)), name);
    }
    FcFontSetDestroy(fonts);
    return found;
}

// Makes a font whose height is the em size if negative, the cell height if positive and a 16-pixel
// em if 0. The caller owns it, but it points into this engine. Returns null if neither the
// requested nor the system face can be loaded.
std::unique_ptr<Font> FontEngine::CreateFont(const LogFont& request)
{
    if (!library_)
        return nullptr;
    bool registered = false;
    Face* face = FaceForName(request.face, &registered);
    if (!face) {
        face = FaceForName(SystemFace(), &registered);
        // A substitute may borrow missing characters, whatever memoryFallback_ says about
        // registered fonts.
        registered = false;
    }
    if (!face)
        return nullptr;
    std::unique_ptr<Font> font(new Font());
    font->engine_ = this;
    font->face_ = face;
    font->quality_ = request.quality;
    font->fallback_ = registered ? memoryFallback_ : true;

    const long cell = static_cast<long>(face->winAscent) + face->winDescent;
    long ppem26;
    if (request.height < 0)
        ppem26 = static_cast<long>(-static_cast<long long>(request.height) > kMaxPpem ? kMaxPpem
                                                                                      : -request.height) *
                 64;
    else if (request.height > 0)
        ppem26 =
            std::lround(static_cast<double>(request.height) * 64.0 * face->upem / static_cast<double>(cell));
    else
        ppem26 = 16 * 64;
    ppem26 = std::clamp<long>(ppem26, 64, kMaxPpem * 64);
    font->ppem26_ = static_cast<int>(ppem26);

    FT_Size size = nullptr;
    if (FT_New_Size(face->ft, &size) == 0) {
        font->size_ = size;
        FT_Activate_Size(size);
        // At 72 dpi a point is one pixel, so ppem26 can be passed as it is. A font with only fixed
        // bitmap sizes may refuse it and gets its first size.
        if (FT_Set_Char_Size(face->ft, 0, ppem26, 72, 72) != 0 && face->ft->num_fixed_sizes > 0)
            FT_Select_Size(face->ft, 0);
    }
    hb_font_t* hbFont = hb_font_create(face->hb);
    // Makes HarfBuzz answer in 1/64 pixels, the unit of ShapeLine.
    hb_font_set_scale(hbFont, static_cast<int>(ppem26), static_cast<int>(ppem26));
    font->hbFont_ = hbFont;

    const double scale = static_cast<double>(ppem26) / 64.0 / face->upem;
    TextMetrics& m = font->metrics_;
    m.ascent = static_cast<int>(std::lround(face->winAscent * scale));
    if (request.height > 0) {
        m.height = request.height;
        // Taken as the remainder, so that the cell is exactly as high as requested. In the example
        // above the ascent is 18 and the descent 6; a height of -24 rounds each on its own, to 22
        // and 7, for a cell of 29.
        m.descent = m.height - m.ascent;
    } else {
        m.descent = static_cast<int>(std::lround(face->winDescent * scale));
        m.height = m.ascent + m.descent;
    }
    m.externalLeading = static_cast<int>(std::lround(face->lineGap * scale));
    m.charset = face->charset;
    // Bit 0: variable pitch; bits 1 and 2: a scalable TrueType font.
    m.pitchAndFamily = static_cast<uint8_t>((face->fixedPitch ? 0 : 1) | 0x06);
    return font;
}

// Finds a font for a character the caller's face lacks, at the same size and quality. The engine
// owns the result and returns the same object for the same face, size and quality. Null means that
// no installed font has the character.
const Font* FontEngine::FallbackFont(char32_t codepoint, int ppem26, Quality quality)
{
    Face* face = nullptr;
    if (auto it = fallbackFaces_.find(codepoint); it != fallbackFaces_.end()) {
        face = it->second;
    } else {
        // A font already borrowed from often covers its neighbours too.
        for (const auto& [key, font] : fallbackFonts_) {
            // Tried before fontconfig, which saves a full match and keeps neighbouring characters
            // in one font and so in one run.
            if (FT_Get_Char_Index(key.first->ft, codepoint) != 0) {
                face = key.first;
                break;
            }
        }
        if (!face) {
            FcPatternOwner pattern{FcPatternCreate()};
            FcCharSet* charset = FcCharSetCreate();
            std::string file;
            int index = 0;
            if (pattern.pattern && charset) {
                FcCharSetAddChar(charset, codepoint);
                FcPatternAddCharSet(pattern.pattern, FC_CHARSET, charset);
                FcPatternAddString(pattern.pattern, FC_FAMILY,
                                   reinterpret_cast<const FcChar8*>("sans-serif"));
                // Han characters in their Japanese forms, as the test sentences are Japanese.
                FcPatternAddString(pattern.pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
                if (MatchFile(pattern.pattern, &file, &index, codepoint))
                    face = LoadFileFace(file, index);
            }
            if (charset)
                FcCharSetDestroy(charset);
        }
        // Null is stored as well, so a character that no font covers is searched for only once.
        fallbackFaces_[codepoint] = face;
    }
    if (!face)
        return nullptr;
    // Packs size and quality into one number, which stays unique only while the quality values are
    // below 4.
    const auto key = std::make_pair(face, ppem26 * 4 + static_cast<int>(quality));
    if (auto it = fallbackFonts_.find(key); it != fallbackFonts_.end())
        return it->second.get();
    std::unique_ptr<Font> font(new Font());
    font->engine_ = this;
    font->face_ = face;
    font->quality_ = quality;
    // Ends the search here: this font draws what it is given and does not ask for another. Its
    // metrics_ are not filled in, as line height and baseline come from the font that borrows.
    font->fallback_ = false;
    font->ppem26_ = ppem26;
    FT_Size size = nullptr;
    if (FT_New_Size(face->ft, &size) == 0) {
        font->size_ = size;
        FT_Activate_Size(size);
        FT_Set_Char_Size(face->ft, 0, ppem26, 72, 72);
    }
    hb_font_t* hbFont = hb_font_create(face->hb);
    hb_font_set_scale(hbFont, ppem26, ppem26);
    font->hbFont_ = hbFont;
    const Font* raw = font.get();
    fallbackFonts_[key] = std::move(font);
    return raw;
}

} // namespace lumo::fontsheet
