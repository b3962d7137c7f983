// The font's own sample text, for fonts that the configured sample strings do not reach (emoji,
// symbol, dingbat and single-script fonts).
//
// A sample counts as reached when the font draws ink for at least one of its letters (for a
// sample without letters: for any of its characters). Otherwise the sheet shows the font's own
// characters: those of its cmap in code point order that draw ink, leaving out controls, spaces,
// format characters and combining marks (which would only show on dotted circles). When the font
// has enough characters beyond Latin-1, the ASCII and Latin-1 ones (the digits and signs that emoji
// and script fonts carry along) are left out too. They come in groups of eight, so that word
// wrapping has places to break. A font none of whose characters draws anything on its own (its
// glyphs appear only through ligatures) shows the words its ligatures form.
#include <hb.h>

#include "plugins/fontsheet/sheet.h"

namespace lumo::fontsheet {

namespace {

// Characters of the cmap looked at, and characters shown.
constexpr size_t kMaxCmapScanned = 8192;
constexpr size_t kOwnCharacters = 40;
constexpr size_t kGroup = 8;
constexpr size_t kOwnWords = 12;
// Characters beyond Latin-1 that a font needs for its Latin-1 ones to be left out.
constexpr size_t kEnoughBeyondLatin1 = 16;

hb_unicode_general_category_t Category(char32_t c)
{
    return hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
}

bool IsLetter(char32_t c)
{
    switch (Category(c)) {
    case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
        return true;
    default:
        return false;
    }
}

bool IsShowable(char32_t c)
{
    switch (Category(c)) {
    case HB_UNICODE_GENERAL_CATEGORY_CONTROL:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
    case HB_UNICODE_GENERAL_CATEGORY_SURROGATE:
    case HB_UNICODE_GENERAL_CATEGORY_UNASSIGNED:
    case HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR:
    case HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR:
    case HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR:
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        return false;
    default:
        return true;
    }
}

std::vector<char32_t> CodePoints(std::u16string_view text)
{
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

bool SampleReachesFont(const Font& font, std::u16string_view sample)
{
    const std::vector<char32_t> characters = CodePoints(sample);
    bool letters = false, any = false;
    for (char32_t c : characters) {
        if (IsLetter(c)) {
            letters = true;
            if (font.DrawsInk(c))
                return true;
        } else if (IsShowable(c)) {
            any = true;
        }
    }
    if (letters)
        return false;
    if (!any)
        return true; // nothing to show in the first place
    for (char32_t c : characters)
        if (IsShowable(c) && font.DrawsInk(c))
            return true;
    return false;
}

std::u16string OwnSample(const Font& font, size_t maxUnits)
{
    std::vector<char32_t> picked, latin1;
    for (char32_t c : font.Characters(kMaxCmapScanned)) {
        if (picked.size() >= kOwnCharacters)
            break;
        if (!IsShowable(c) || !font.DrawsInk(c))
            continue;
        if (c < 0xA0 || (c >= 0xA0 && c <= 0xFF)) {
            if (latin1.size() < kOwnCharacters)
                latin1.push_back(c);
        } else {
            picked.push_back(c);
        }
    }
    if (picked.size() < kEnoughBeyondLatin1) {
        latin1.insert(latin1.end(), picked.begin(), picked.end());
        picked = std::move(latin1);
        if (picked.size() > kOwnCharacters)
            picked.resize(kOwnCharacters);
    }
    std::u16string text;
    for (size_t i = 0; i < picked.size(); ++i) {
        std::u16string next = text;
        if (i > 0 && i % kGroup == 0)
            next += u' ';
        AppendUtf16(next, picked[i]);
        if (next.size() > maxUnits)
            break;
        text = std::move(next);
    }
    if (!text.empty())
        return text;
    for (const std::u16string& word : font.LigatureWords(kOwnWords)) {
        const size_t size = text.size() + (text.empty() ? 0 : 1) + word.size();
        if (size > maxUnits)
            break;
        if (!text.empty())
            text += u' ';
        text += word;
    }
    return text;
}

} // namespace lumo::fontsheet
