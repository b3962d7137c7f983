// What the text engine's sources share: a loaded font face, a shaped glyph, a line of laid-out
// text, a rasterised glyph, and the UTF-8 form of names that fontconfig and the face cache take.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "plugins/fontsheet/text_engine.h"

namespace lumo::fontsheet {

// Everything the engine knows about one loaded font file face.
struct Face {
    FT_Face ft = nullptr;
    hb_blob_t* blob = nullptr;
    hb_face_t* hb = nullptr;
    bool symbolCmap = false; // only a symbol cmap: 0x20..0xFF are found at 0xF020..0xF0FF
    int upem = 1000;
    int winAscent = 0;
    int winDescent = 0;
    int lineGap = 0; // external leading in font units, as the classic formula gives it
    bool fixedPitch = false;
    int charset = AnsiCharset;
    // Colour: COLR layers or paint graphs, the SVG table's bytes, and bitmap strikes that are
    // drawn scaled (colour strikes, and the strikes of fonts without outlines).
    std::vector<uint8_t> colr;
    std::vector<uint8_t> svg;
    bool strikes = false;
    // A variable face: the design values (FT_Fixed) of its axes that FreeType is set to now.
    bool variable = false;
    std::vector<long> currentCoordinates;
    bool colour() const { return !colr.empty() || !svg.empty() || strikes; }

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
    const Font* font;
    uint32_t glyph;
    int x26; // pen position of the glyph origin from the line start, 1/64 pixels
    int y26; // upward offset
};

struct Font::Line {
    size_t start;
    size_t end;
};

struct Font::GlyphImage {
    int left = 0; // of the bitmap from the pen position
    int top = 0;  // of the bitmap above the baseline
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
    std::vector<uint8_t> bgra; // a colour glyph instead: premultiplied blue, green, red, alpha
};

// Shapers HarfBuzz may use, best first. Left to choose, it shapes fonts with Graphite tables with
// graphite2; the sheet shows OpenType shaping only, and no specimen pays graphite2's per-face cost.
inline const char* const kShapers[] = {"ot", "fallback", nullptr};

inline std::string Utf8(std::u16string_view text)
{
    return lumo::Utf16ToUtf8(text);
}

} // namespace lumo::fontsheet
