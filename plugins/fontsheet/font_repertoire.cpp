// What a Font can show of itself: its characters in cmap order, the words its ligatures form, and
// the axes and named instances of a variable font.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <map>

#include "plugins/fontsheet/ligature_words.h"
#include "plugins/fontsheet/text_engine.h"
#include "plugins/fontsheet/text_engine_internal.h"

namespace lumo::fontsheet {

// Walks the active charmap with FreeType's iterator, which yields ascending character codes. It is
// glyph index 0, not a character code, that marks the end. An empty charmap or a limit of 0 gives
// an empty list.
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

// Turns the glyph sequences from LigatureSequences back into text through a reversed cmap. The
// limit counts sequences, so fewer words come back when some cannot be spelled.
std::vector<std::u16string> Font::LigatureWords(size_t limit) const
{
    std::vector<std::u16string> words;
    hb_blob_t* blob = hb_face_reference_table(face_->hb, HB_TAG('G', 'S', 'U', 'B'));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    const auto sequences =
        LigatureSequences(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), length), limit);
    // The sequences are copies, so the table reference taken above can be released here, ahead of
    // the early return.
    hb_blob_destroy(blob);
    if (sequences.empty())
        return words;
    // Glyphs back to characters: the lowest character of each glyph in the cmap.
    std::map<uint32_t, char32_t> characterOf;
    FT_UInt glyph = 0;
    // Codes arrive in ascending order and emplace keeps an existing entry: a glyph shared by
    // U+0020 and U+00A0 stays mapped to U+0020.
    for (FT_ULong c = FT_Get_First_Char(face_->ft, &glyph); glyph != 0;
         c = FT_Get_Next_Char(face_->ft, c, &glyph))
        characterOf.emplace(glyph, static_cast<char32_t>(c));
    for (const auto& sequence : sequences) {
        std::u16string word;
        for (uint16_t g : sequence) {
            const auto it = characterOf.find(g);
            if (it == characterOf.end()) {
                // One component without a character drops the whole word, since a partial spelling
                // would not form the ligature.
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

namespace lumo::fontsheet {

std::vector<VariationAxis> Font::Axes() const
{
    std::vector<VariationAxis> axes;
    if (!face_->variable)
        return axes;
    hb_face_t* hb = face_->hb;
    const unsigned count = hb_ot_var_get_axis_count(hb);
    std::vector<hb_ot_var_axis_info_t> infos(count);
    unsigned got = count;
    // `got` goes in as the room in the array and comes out as the number of entries written, which
    // bounds the loop.
    hb_ot_var_get_axis_infos(hb, 0, &got, infos.data());
    for (unsigned i = 0; i < got; ++i)
        axes.push_back({infos[i].tag, infos[i].min_value, infos[i].default_value, infos[i].max_value});
    return axes;
}

// Coordinates are paired with axes by position, in the order Axes() returns. An instance whose
// name lookup finds nothing stays in the list with an empty name.
std::vector<NamedInstance> Font::NamedInstances() const
{
    std::vector<NamedInstance> instances;
    const std::vector<VariationAxis> axes = Axes();
    if (axes.empty())
        return instances;
    hb_face_t* hb = face_->hb;
    const unsigned count = hb_ot_var_get_named_instance_count(hb);
    for (unsigned i = 0; i < count; ++i) {
        NamedInstance instance;
        std::vector<float> values(axes.size());
        unsigned n = static_cast<unsigned>(values.size());
        hb_ot_var_named_instance_get_design_coords(hb, i, &n, values.data());
        for (size_t a = 0; a < axes.size() && a < n; ++a)
            instance.coordinates.emplace_back(axes[a].tag, values[a]);
        const hb_ot_name_id_t nameId = hb_ot_var_named_instance_get_subfamily_name_id(hb, i);
        // The first call has no buffer and only returns the length. The second needs one more unit
        // for the terminator and sets the size without it: for "Bold", length 4, buffer 5, size 4
        // afterwards.
        unsigned length =
            hb_ot_name_get_utf16(hb, nameId, hb_language_from_string("en", -1), nullptr, nullptr);
        if (length > 0) {
            std::vector<uint16_t> text(length + 1);
            unsigned size = length + 1;
            hb_ot_name_get_utf16(hb, nameId, hb_language_from_string("en", -1), &size, text.data());
            instance.name.assign(text.begin(), text.begin() + size);
        }
        instances.push_back(std::move(instance));
    }
    return instances;
}

} // namespace lumo::fontsheet
