// A small text engine in the manner of the classic Windows drawing interface, on FreeType,
// HarfBuzz and fontconfig: fonts by face name, height, character set and quality; metrics with
// the classic meaning (cell height, ascent, external leading, character set, pitch flag); glyph
// presence; monochrome glyph tests; extents; and left/top aligned drawing with line breaks, word
// wrap and clipping. A font file given as bytes can be registered under a face name for the life
// of one engine, and then wins over any installed font of that name.
//
// One engine serves one export call; nothing outlives it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace lumo::fontsheet {

enum Charset : int { AnsiCharset = 0, DefaultCharset = 1, SymbolCharset = 2, ShiftJisCharset = 128 };

// How glyphs of a font are rasterised:
//  Proof   - anti-aliased, unhinted outlines at fractional positions: the design as drawn.
//  Default - anti-aliased with light (vertical-only) hinting: crisp small texts.
//  Draft   - as Default.
enum class Quality { Default, Draft, Proof };

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct Extent {
    int cx = 0;
    int cy = 0;
};

// How far a text's ink reaches above the ascent and below the descent, in pixels (0 when inside).
struct Overhang {
    int above = 0;
    int below = 0;
};

// The columns a drawing covers, with the pen's start: glyphs beyond them draw nothing.
struct Reach {
    bool limited = false;
    int x = 0, left = 0, right = 0;
};

struct TextMetrics {
    int height = 0;
    int ascent = 0;
    int descent = 0;
    int externalLeading = 0;
    int charset = AnsiCharset;
    // Bit 0 set: variable pitch (the classic, inverted, meaning of that bit).
    uint8_t pitchAndFamily = 0;
};

// A font request. A negative height asks for that em height in pixels, a positive one for that
// cell height (ascent + descent).
struct LogFont {
    std::u16string face;
    int height = 0;
    int charset = DefaultCharset;
    Quality quality = Quality::Default;
    // Axis values of a variable font (tag, value in the axis's units); none: its default instance.
    std::vector<std::pair<uint32_t, float>> variations = {};
};

// One axis of a variable font.
struct VariationAxis {
    uint32_t tag;
    float minimum;
    float defaultValue;
    float maximum;
};

// A named instance of a variable font: its name and a value for every axis.
struct NamedInstance {
    std::u16string name;
    std::vector<std::pair<uint32_t, float>> coordinates;
};

// A 24-bit picture in the layout of a bottom-up device-independent bitmap (rows padded to 4 bytes,
// blue-green-red), drawn in top-down coordinates. It does not own its pixels.
class Canvas {
  public:
    Canvas(uint8_t* pixels, int width, int height, size_t stride)
        : pixels_(pixels), width_(width), height_(height), stride_(stride)
    {
    }
    int width() const { return width_; }
    int height() const { return height_; }
    // 0xRRGGBB of one pixel (tests and the glyph blender).
    uint32_t Pixel(int x, int y) const;
    void Fill(uint32_t rgb);
    // Fills [x0, x1) x [y0, y1), cut to the canvas.
    void FillRect(int x0, int y0, int x1, int y1, uint32_t rgb);
    // Mixes `rgb` into one pixel with the coverage 0..255.
    void Blend(int x, int y, unsigned coverage, uint32_t rgb)
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage == 0)
            return;
        uint8_t* p = pixels_ + (height_ - 1 - y) * stride_ + 3 * static_cast<size_t>(x);
        const unsigned src[3] = {rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF};
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uint8_t>((p[c] * (255 - coverage) + src[c] * coverage + 127) / 255);
    }
    // Puts one premultiplied blue-green-red-alpha pixel over the canvas.
    void BlendPremultiplied(int x, int y, const uint8_t* bgra)
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || bgra[3] == 0)
            return;
        uint8_t* p = pixels_ + (height_ - 1 - y) * stride_ + 3 * static_cast<size_t>(x);
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uint8_t>(std::min(255u, bgra[c] + (p[c] * (255u - bgra[3]) + 127) / 255));
    }

  private:
    uint8_t* pixels_;
    int width_;
    int height_;
    size_t stride_;
};

// DrawText's choices that this program uses.
struct DrawFlags {
    bool wordBreak = false;
    bool calcRect = false; // measure only: extend the rectangle, draw nothing
};

// Appends one character as UTF-16.
inline void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

class FontEngine;
struct Face;
struct PlacedGlyph;

class Font {
  public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const TextMetrics& metrics() const { return metrics_; }
    // Glyph index of every code unit on its own, 0xFFFF where the font has none.
    std::vector<uint16_t> GlyphIndices(std::u16string_view text) const;
    // Whether the glyph of one code unit, rasterised in black and white, sets any pixel.
    bool GlyphHasInk(char16_t unit) const;
    // Whether the font's own glyph of a character draws anything at this size, in colour or not.
    bool DrawsInk(char32_t codepoint) const;
    // The characters of the font's cmap in code point order, at most `limit`.
    std::vector<char32_t> Characters(size_t limit) const;
    // Texts that the font's ligatures (GSUB) turn into one glyph each, in lookup order, at most
    // `limit`: the words of fonts that draw nothing for single characters.
    std::vector<std::u16string> LigatureWords(size_t limit) const;
    // The axes and named instances of a variable font (none for other fonts).
    std::vector<VariationAxis> Axes() const;
    std::vector<NamedInstance> NamedInstances() const;
    // Width of the text as one line (line breaks take no room) and the cell height.
    Extent TextExtent(std::u16string_view text) const;
    // Width of every beginning of the text as one line: element k is the width of its first k + 1
    // code units.
    std::vector<int> PrefixWidths(std::u16string_view text) const;
    // How far the glyphs of the text, laid out as one line in `rgb`, leave the font's cell.
    Overhang InkOverhang(std::u16string_view text, uint32_t rgb) const;
    // Draws the text as one line with the top of its cell at (x, y).
    void TextOut(Canvas& canvas, int x, int y, std::u16string_view text, uint32_t rgb) const;
    // Lays the text out in `rect` from its top-left corner, clipped to it; returns the height of
    // the text. With calcRect, only widens (and sets the bottom of) `rect`. Lines are the cell
    // height apart, grown by the text's overhang so that glyphs taller than the cell stay whole
    // and apart.
    int DrawText(Canvas* canvas, Rect& rect, std::u16string_view text, DrawFlags flags, uint32_t rgb) const;

  private:
    friend class FontEngine;
    Font() = default;
    struct Line;
    std::vector<Line> BreakLines(std::u16string_view text, bool wordBreak, int maxWidth) const;
    // Shapes `text` as one line; returns its width in 1/64 pixels. `advances`, when given, receives
    // the advance that each code unit contributes.
    int ShapeLine(std::u16string_view text, std::vector<PlacedGlyph>& glyphs,
                  std::vector<int>* advances = nullptr) const;
    Overhang GlyphsOverhang(const std::vector<PlacedGlyph>& glyphs, uint32_t rgb,
                            const Reach& reach = {}) const;
    void DrawGlyphs(Canvas& canvas, const std::vector<PlacedGlyph>& glyphs, int x, int baseline,
                    const Rect& clip, uint32_t rgb) const;
    const Font* FontFor(char32_t codepoint) const;
    uint32_t GlyphOf(char32_t codepoint) const;
    struct GlyphImage;
    // The glyph at a quarter-pixel `phase`; colour glyphs take `rgb` as their text colour.
    const GlyphImage* Glyph(uint32_t glyph, int phase, uint32_t rgb) const;
    bool ColourGlyph(uint32_t glyph, int phase, uint32_t rgb, GlyphImage& image) const;

    FontEngine* engine_ = nullptr;
    Face* face_ = nullptr;
    void* size_ = nullptr; // FT_Size of this font on its face
    void* hbFont_ = nullptr;
    // Makes this font's size and, on a variable face, its axis values the face's current ones.
    void Activate() const;
    void* strikeSize_ = nullptr;    // FT_Size set to the bitmap strike drawn scaled, if any
    std::vector<long> coordinates_; // FT_Fixed design values of every axis; empty: the default
    double strikeFactor_ = 1.0;
    int ppem26_ = 0; // em size in 1/64 pixels
    Quality quality_ = Quality::Default;
    bool fallback_ = true; // may take glyphs it lacks from other fonts
    TextMetrics metrics_;
    mutable std::map<std::tuple<uint32_t, int, uint32_t>, std::unique_ptr<GlyphImage>> glyphs_;
};

class FontEngine {
  public:
    FontEngine();
    ~FontEngine();
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    bool ok() const { return library_ != nullptr; }
    // Registers font data (which must outlive the engine) under `face`; returns the number of
    // fonts it holds, 0 when the data is no usable font. Fonts of that face draw its first font.
    int RegisterMemoryFont(const std::u16string& face, std::span<const uint8_t> data);
    // Whether fonts of the registered faces borrow glyphs they lack from installed fonts.
    void SetMemoryFontFallback(bool on) { memoryFallback_ = on; }
    // The desktop's default sans-serif family.
    std::u16string SystemFace();
    // Whether an installed family has this name (registered fonts are never seen here).
    bool IsFamilyInstalled(std::u16string_view name);
    // A font for the request; null only when not even a substitute can be loaded.
    std::unique_ptr<Font> CreateFont(const LogFont& request);

  private:
    friend class Font;
    Face* FaceForName(const std::u16string& name, bool* registered);
    Face* LoadFileFace(const std::string& file, int index);
    const Font* FallbackFont(char32_t codepoint, int ppem26, Quality quality);
    void SetVariations(Font& font, Face& face, void* hbFont,
                       const std::vector<std::pair<uint32_t, float>>& variations);
    void* library_ = nullptr; // FT_Library
    bool memoryFallback_ = true;
    std::map<std::u16string, Face*> registered_;
    std::map<std::u16string, Face*> byName_;
    std::map<std::string, std::unique_ptr<Face>> faces_;
    std::map<char32_t, Face*> fallbackFaces_;
    std::map<std::pair<Face*, int>, std::unique_ptr<Font>> fallbackFonts_;
    std::u16string systemFace_;
};

} // namespace lumo::fontsheet
