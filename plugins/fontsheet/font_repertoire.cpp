// What a Font can show of itself: its characters in cmap order and the words its ligatures form.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <map>

#include "plugins/fontsheet/ligature_words.h"
#include "plugins/fontsheet/text_engine.h"
#include "plugins/fontsheet/text_engine_internal.h"

namespace lumo::fontsheet {

std::vector<char32_t> Font::Characters(size_t limit) const
{
    std::vector<char32_t> characters;
    FT_UInt glyph = 0;
    FT_ULong c = FT_Get_First_Char(face_->ft, &glyph);
    while (glyph != 0 && characters.size() < limit) {
        characters.push_back(static_cast<char32_t>(c));
        c = FT_Get_Next_Char(face_->ft, c, &glyph);
    }
    return characters;
}

std::vector<std::u16string> Font::LigatureWords(size_t limit) const
{
    std::vector<std::u16string> words;
    hb_blob_t* blob = hb_face_reference_table(face_->hb, HB_TAG('G', 'S', 'U', 'B'));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    const auto sequences =
        LigatureSequences(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), length), limit);
    hb_blob_destroy(blob);
    if (sequences.empty())
        return words;
    // Glyphs back to characters: the lowest character of each glyph in the cmap.
    std::map<uint32_t, char32_t> characterOf;
    FT_UInt glyph = 0;
    for (FT_ULong c = FT_Get_First_Char(face_->ft, &glyph); glyph != 0;
         c = FT_Get_Next_Char(face_->ft, c, &glyph))
        characterOf.emplace(glyph, static_cast<char32_t>(c));
    for (const auto& sequence : sequences) {
        std::u16string word;
        for (uint16_t g : sequence) {
            const auto it = characterOf.find(g);
            if (it == characterOf.end()) {
                word.clear();
                break;
            }
            AppendUtf16(word, it->second);
        }
        if (!word.empty())
            words.push_back(std::move(word));
    }
    return words;
}

} // namespace lumo::fontsheet
