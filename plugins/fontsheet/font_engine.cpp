// The FontEngine's faces and fonts: loading font files and registered font data with their classic
// metrics, and making the Font a request asks for.
#include "plugins/fontsheet/text_engine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include FT_MULTIPLE_MASTERS_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "plugins/fontsheet/text_engine_internal.h"

namespace lumo::fontsheet {

namespace {

// Largest em size a font is made at: bigger requests (from settings or a hostile font's metrics)
// would only make glyph bitmaps that no canvas shows.
constexpr int kMaxPpem = 2000;

// Fontconfig's setup is shared by the whole process, so it runs once however many engines are
// made, even from several threads.
void InitFontconfig()
{
    static std::once_flag once;
    std::call_once(once, [] { FcInit(); });
}

// With no buffer and a length of 0, FreeType only reports the size. The result is 0 when the table
// is missing or the font has no such tables.
FT_ULong TableLength(FT_Face ft, FT_ULong tag)
{
    FT_ULong length = 0;
    return FT_Load_Sfnt_Table(ft, tag, 0, nullptr, &length) == 0 ? length : 0;
}

// A missing table and a failed read both give an empty vector, so callers need only test for
// empty.
std::vector<uint8_t> LoadTable(FT_Face ft, FT_ULong tag)
{
    FT_ULong length = TableLength(ft, tag);
    std::vector<uint8_t> bytes(length);
    if (length > 0 && FT_Load_Sfnt_Table(ft, tag, 0, bytes.data(), &length) != 0)
        bytes.clear();
    return bytes;
}

// Whether a glyf table holds any outline. Bitmap font converters write one whose every glyph is
// empty beside the strikes, which makes the font look scalable while its outlines draw nothing.
bool GlyfHasOutlines(FT_Face ft)
{
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HEAD));
    if (!head || TableLength(ft, FT_MAKE_TAG('g', 'l', 'y', 'f')) == 0)
        return true; // no glyf table: CFF outlines or none, which FreeType tells by itself
    const std::vector<uint8_t> loca = LoadTable(ft, FT_MAKE_TAG('l', 'o', 'c', 'a'));
    // The offsets are 2 or 4 bytes long depending on the head table. They are only compared for
    // equality with the first one, so their byte order does not matter.
    const size_t entry = head->Index_To_Loc_Format ? 4 : 2;
    // A glyph's extent needs two offsets; with fewer there is nothing to judge, and the outlines
    // are taken as real.
    if (loca.size() < 2 * entry)
        return true;
    // Every glyph is empty when all offsets are the same.
    for (size_t k = entry; k + entry <= loca.size(); k += entry)
        if (!std::equal(loca.begin(), loca.begin() + static_cast<long>(entry),
                        loca.begin() + static_cast<long>(k)))
            return true;
    return false;
}

// Keeps the tables that ColourGlyph later chooses from. Empty vectors and a false strikes flag
// turn the matching format off.
void ReadColourTables(Face& face)
{
    FT_Face ft = face.ft;
    face.colr = LoadTable(ft, FT_MAKE_TAG('C', 'O', 'L', 'R'));
    face.svg = LoadTable(ft, FT_MAKE_TAG('S', 'V', 'G', ' '));
    const bool colourStrikes = TableLength(ft, FT_MAKE_TAG('C', 'B', 'D', 'T')) > 0 ||
                               TableLength(ft, FT_MAKE_TAG('s', 'b', 'i', 'x')) > 0;
    // Strikes are used when they hold colour or when no outlines can be drawn. A scalable font
    // with real outlines and plain embedded bitmaps therefore keeps its outlines.
    face.strikes = ft->num_fixed_sizes > 0 && (colourStrikes || !FT_IS_SCALABLE(ft) || !GlyfHasOutlines(ft));
}

// The strike drawn for an em of `ppem26`: the smallest that is not smaller, else the largest, so
// that scaling mostly shrinks.
int BestStrike(FT_Face ft, long ppem26)
{
    // Sizes are in 26.6 units like ppem26. With strikes of 20, 64 and 128 pixels, an em of 32
    // takes 64 and an em of 200 takes 128. The result is -1 when no strike has a positive size.
    int best = -1;
    for (int i = 0; i < ft->num_fixed_sizes; ++i) {
        const FT_Pos size = ft->available_sizes[i].y_ppem;
        if (size <= 0)
            continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const FT_Pos current = ft->available_sizes[best].y_ppem;
        const bool fits = size >= ppem26, currentFits = current >= ppem26;
        // A strike that is large enough beats any that is not; among large ones the smaller wins,
        // among small ones the larger.
        if ((fits && (!currentFits || size < current)) || (!fits && !currentFits && size > current))
            best = i;
    }
    return best;
}

// Fills the Face once after loading, in font units; CreateFont scales these values for each size.
// Ascent and descent come from the first usable source: the OS/2 Windows values, then hhea, then
// the bounding box, then a 4 to 1 split of the em.
void ReadFaceMetrics(Face& face)
{
    FT_Face ft = face.ft;
    // Fonts with bitmaps only have no units per em, and later code divides by this value.
    face.upem = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
    // FreeType marks a missing OS/2 table with version 0xFFFF. The sum must be positive because
    // CreateFont divides by ascent plus descent.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        face.winAscent = os2->usWinAscent;
        face.winDescent = os2->usWinDescent;
    } else if (hhea && hhea->Ascender - hhea->Descender > 0) {
        face.winAscent = hhea->Ascender;
        // The hhea descender is normally negative, while winDescent counts downwards as positive.
        face.winDescent = -hhea->Descender;
    } else if (ft->bbox.yMax - ft->bbox.yMin > 0) {
        face.winAscent = static_cast<int>(ft->bbox.yMax);
        face.winDescent = static_cast<int>(-ft->bbox.yMin);
    } else {
        face.winAscent = face.upem * 4 / 5;
        face.winDescent = face.upem / 5;
    }
    // The line gap loses whatever the Windows cell already adds over the hhea one. With a gap of
    // 200, a cell of 1400 and an hhea height of 1250, 200 - 150 = 50 is left; a negative result
    // becomes 0.
    if (hhea) {
        const long gap = static_cast<long>(hhea->Line_Gap) -
                         ((face.winAscent + face.winDescent) - (hhea->Ascender - hhea->Descender));
        face.lineGap = static_cast<int>(std::clamp<long>(gap, 0, 0xFFFF));
    }
    face.fixedPitch = FT_IS_FIXED_WIDTH(ft) || (os2 && os2->version != 0xFFFF && os2->panose[3] == 9);

    // The symbol map is taken only when there is no Unicode one. This has to come before the kana
    // lookups below, which use the selected map.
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
    ReadColourTables(face);
    face.variable = FT_HAS_MULTIPLE_MASTERS(ft);
}

} // namespace

// The request's axis values for HarfBuzz and for FreeType (every axis, defaults where not given).
void FontEngine::SetVariations(Font& font, Face& face, void* hbFont,
                               const std::vector<std::pair<uint32_t, float>>& variations)
{
    // HarfBuzz gets the values for shaping and FreeType for drawing. Both must describe the same
    // instance, or the advances would not match the outlines.
    std::vector<hb_variation_t> settings;
    for (const auto& [tag, value] : variations)
        settings.push_back({tag, value});
    hb_font_set_variations(static_cast<hb_font_t*>(hbFont), settings.data(),
                           static_cast<unsigned>(settings.size()));
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face.ft, &mm) != 0 || !mm)
        return;
    // The coordinates are only stored here; Font::Activate hands them to FreeType. They must
    // follow the face's axis order, as FreeType takes them without tags.
    font.coordinates_.clear();
    for (FT_UInt a = 0; a < mm->num_axis; ++a) {
        // Values are 16.16 fixed point, so a weight of 700 becomes 45875200, then is limited to
        // the axis range. If a tag is given twice, the last value wins; tags the font lacks are
        // ignored.
        FT_Fixed value = mm->axis[a].def;
        for (const auto& [tag, v] : variations)
            if (tag == mm->axis[a].tag)
                value =
                    std::clamp<FT_Fixed>(std::lround(v * 65536.0), mm->axis[a].minimum, mm->axis[a].maximum);
        font.coordinates_.push_back(value);
    }
    FT_Done_MM_Var(static_cast<FT_Library>(library_), mm);
}

// If FreeType cannot start, the engine still exists, but the methods that load faces or make fonts
// test library_ and give up.
FontEngine::FontEngine()
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0)
        library_ = library;
    InitFontconfig();
}

// The order matters: fallback fonts hold sizes that belong to the faces, and the faces belong to
// the library. Fonts handed out by CreateFont point to the engine and its faces, so they must be
// gone before this runs.
FontEngine::~FontEngine()
{
    fallbackFonts_.clear();
    faces_.clear();
    if (library_)
        FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// Neither FreeType nor HarfBuzz copies the bytes, so the caller must keep data alive and unchanged
// as long as the face exists. The result is the number of faces in the data, though only the first
// is loaded, or 0 on failure.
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
    // The prefix keeps these keys apart from those of font files. faces_ owns the Face;
    // registered_ only points to it.
    faces_[std::string("memory:") + Utf8(face)] = std::move(loaded);
    registered_[face] = raw;
    return count;
}

// Each file and index is loaded once, and every Font using it shares the Face. A failure is stored
// as null, so a broken file is not opened again on each request.
Face* FontEngine::LoadFileFace(const std::string& file, int index)
{
    const std::string key = file + "#" + std::to_string(index);
    if (auto it = faces_.find(key); it != faces_.end())
        return it->second.get();
    auto loaded = std::make_unique<Face>();
    if (!library_ || FT_New_Face(static_cast<FT_Library>(library_), file.c_str(), index, &loaded->ft) != 0) {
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

// Returns a Font owned by the caller, or null if neither the requested face nor the system face
// can be had. The em size is settled first, since the FreeType sizes, the HarfBuzz scale and the
// metrics all derive from it.
std::unique_ptr<Font> FontEngine::CreateFont(const LogFont& request)
{
    if (!library_)
        return nullptr;
    bool registered = false;
    Face* face = FaceForName(request.face, &registered);
    if (!face) {
        face = FaceForName(SystemFace(), &registered);
        // The system face stands in for the requested one, so it is treated as an ordinary font
        // and may use fallbacks.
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
    // A negative height is the em size in pixels, a positive one the full cell height, and 0 means
    // 16 pixels. A height of 20 with 1000 units per em and a cell of 1250 gives 20 * 64 * 1000 /
    // 1250 = 1024, or 16 pixels. The wider type lets the lowest int be negated without overflow.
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
    // Each Font has its own FT_Size, so Fonts sharing a face can switch between sizes without
    // setting them up again.
    if (FT_New_Size(face->ft, &size) == 0) {
        font->size_ = size;
        FT_Activate_Size(size);
        // At 72 dpi a point equals a pixel, so the 26.6 value passes through unchanged. A font
        // with fixed sizes only may refuse it, and then its first strike is selected.
        if (FT_Set_Char_Size(face->ft, 0, ppem26, 72, 72) != 0 && face->ft->num_fixed_sizes > 0)
            FT_Select_Size(face->ft, 0);
    }
    // The strike gets a second FT_Size, leaving size_ at the requested em for everything else. An
    // em of 32 pixels drawn from a 128 pixel strike has a factor of 2048 / 8192 = 0.25.
    if (face->strikes) {
        const int strike = BestStrike(face->ft, ppem26);
        FT_Size strikeSize = nullptr;
        if (strike >= 0 && FT_New_Size(face->ft, &strikeSize) == 0) {
            FT_Activate_Size(strikeSize);
            if (FT_Select_Size(face->ft, strike) == 0) {
                font->strikeSize_ = strikeSize;
                font->strikeFactor_ = static_cast<double>(ppem26) /
                                      static_cast<double>(face->ft->available_sizes[strike].y_ppem);
            } else {
                FT_Done_Size(strikeSize);
            }
            if (font->size_)
                FT_Activate_Size(static_cast<FT_Size>(font->size_));
        }
    }
    hb_font_t* hbFont = hb_font_create(face->hb);
    // With the scale in 26.6 units, HarfBuzz returns positions in 1/64 pixel, which is what
    // ShapeLine adds up.
    hb_font_set_scale(hbFont, static_cast<int>(ppem26), static_cast<int>(ppem26));
    if (face->variable && !request.variations.empty())
        SetVariations(*font, *face, hbFont, request.variations);
    font->hbFont_ = hbFont;

    const double scale = static_cast<double>(ppem26) / 64.0 / face->upem;
    TextMetrics& m = font->metrics_;
    m.ascent = static_cast<int>(std::lround(face->winAscent * scale));
    // For a requested cell height the total must match exactly, so the descent takes the remainder
    // and absorbs the rounding: 20 with an ascent of 16 leaves 4. Otherwise both parts are rounded
    // and the height is their sum.
    if (request.height > 0) {
        m.height = request.height;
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

} // namespace lumo::fontsheet
