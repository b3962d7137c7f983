// The installed fonts, as fontconfig knows them: faces by family name, the desktop's default
// family, and the fonts that lend a font the glyphs it lacks.
#include "plugins/fontsheet/text_engine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include <hb.h>

#include "platform/platform.h"
#include "plugins/fontsheet/text_engine_internal.h"

namespace lumo::fontsheet {

namespace {

// Frees its pattern at scope exit, so the early returns below need no cleanup of their own. Null
// is accepted because creating or matching a pattern can fail. Don't copy one: both copies would
// destroy the same pattern.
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
    // FcFontMatch expects both steps to have run on the pattern first: the configuration's
    // substitutions, then the defaults for whatever is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPatternOwner match{FcFontMatch(nullptr, pattern, &result)};
    if (!match.pattern)
        return false;
    // The match is only the nearest font and may lack the wanted character, so its coverage is
    // checked here. A mustCover of 0 skips the check.
    if (mustCover) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(match.pattern, FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, mustCover))
            return false;
    }
    // The path belongs to the match, so it is copied into *file before the owner destroys the
    // match. Every return of false leaves *file and *index as they were.
    FcChar8* path = nullptr;
    if (FcPatternGetString(match.pattern, FC_FILE, 0, &path) != FcResultMatch || !path)
        return false;
    *file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match.pattern, FC_INDEX, 0, index) != FcResultMatch)
        *index = 0;
    return true;
}

} // namespace

// Looks first among the registered memory fonts, then in the cache of earlier answers, and last
// asks fontconfig. fontconfig substitutes a near font for an unknown family, so a face returned
// here doesn't prove that the family is installed; IsFamilyInstalled answers that.
Face* FontEngine::FaceForName(const std::u16string& name, bool* registered)
{
    *registered = false;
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
        if (MatchFile(pattern.pattern, &file, &index, 0))
            face = LoadFileFace(file, index);
    }
    // A null face is stored too, so a name that failed once is not matched again.
    byName_[name] = face;
    return face;
}

// Returns the family name of the font that the generic "sans-serif" resolves to. The first answer
// is kept for the life of the engine, even when it is the literal "sans-serif" used after a failed
// match.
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
    if (systemFace_.empty())
        systemFace_ = u"sans-serif";
    return systemFace_;
}

// Lists the installed fonts instead of matching, because a match would offer a substitute for a
// missing family.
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
    // The empty pattern selects every font, and the object set limits each result to its family
    // names.
    FcFontSet* fonts = FcFontList(nullptr, pattern.pattern, objects);
    FcObjectSetDestroy(objects);
    if (!fonts)
        return false;
    bool found = false;
    for (int i = 0; i < fonts->nfont && !found; ++i) {
        FcChar8* family = nullptr;
        // A font can carry several family names, for example one per language, so k runs until
        // fontconfig has no more values.
        for (int k = 0; !found && FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &family) == FcResultMatch;
             ++k)
            found =
                family && lumo::EqualsNoCase(lumo::Utf8ToUtf16(reinterpret_cast<const char*>(family)), name);
    }
    FcFontSetDestroy(fonts);
    return found;
}

// Finds a face that covers the codepoint, then returns a Font of that face at the given size and
// quality. Both results are cached. The engine owns the Font, so callers must not delete it or
// keep it beyond the engine.
const Font* FontEngine::FallbackFont(char32_t codepoint, int ppem26, Quality quality)
{
    Face* face = nullptr;
    if (auto it = fallbackFaces_.find(codepoint); it != fallbackFaces_.end()) {
        face = it->second;
    } else {
        // A font already borrowed from often covers its neighbours too.
        for (const auto& [key, font] : fallbackFonts_) {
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
                // The charset only steers the match; MatchFile gets the codepoint as well and
                // rejects a font that lacks it.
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
        // Null is remembered as well, so a character that no font covers costs one search only.
        fallbackFaces_[codepoint] = face;
    }
    if (!face)
        return nullptr;
    // Size and quality share one integer: a ppem26 of 1024 with quality 1 gives 4097. Keys stay
    // distinct while quality values lie between 0 and 3.
    const auto key = std::make_pair(face, ppem26 * 4 + static_cast<int>(quality));
    if (auto it = fallbackFonts_.find(key); it != fallbackFonts_.end())
        return it->second.get();
    std::unique_ptr<Font> font(new Font());
    font->engine_ = this;
    font->face_ = face;
    font->quality_ = quality;
    font->fallback_ = false;
    font->ppem26_ = ppem26;
    FT_Size size = nullptr;
    if (FT_New_Size(face->ft, &size) == 0) {
        font->size_ = size;
        // FT_Set_Char_Size changes the face's active size, and fonts of different sizes share the
        // face, so the new size must be activated first.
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
