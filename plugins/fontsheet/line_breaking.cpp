// Where DrawText ends its lines: at each CR, LF or CR LF, and with word wrap also after blanks and
// around CJK characters (never before closing or after opening punctuation).
#include "plugins/fontsheet/text_engine.h"

#include <string_view>
#include <vector>

#include "plugins/fontsheet/text_engine_internal.h"

namespace lumo::fontsheet {

namespace {

// Surrogates count as CJK, so a line may also break around characters outside the basic plane;
// CanBreakAt keeps their two halves together.
bool IsCjk(char16_t c)
{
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
    // Needs 0 < p < text.size(), as both neighbours are read.
    const char16_t prev = text[p - 1];
    const char16_t next = text[p];
    if (next >= 0xDC00 && next <= 0xDFFF)
        return false;
    // Blanks stay with the word before them, so in a run of blanks only the position after the
    // last one is a break. This test must precede the one for a blank before p.
    if (next == u' ')
        return false;
    if (prev == u' ')
        return true;
    if (IsCjk(prev) || IsCjk(next))
        return !NoBreakBefore(next) && !NoBreakAfter(prev);
    return false;
}

} // namespace

// Returns index ranges into `text`, without line breaks. Empty text gives no lines, an empty line
// in the middle gives an empty range, and a final line break adds no further line.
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
        ShapeLine(hard, glyphs, &advances);
        // Advances are in 1/64 pixel, and 32 adds half a pixel of tolerance: a maxWidth of 100
        // gives a limit of 6432.
        const long limit26 = static_cast<long>(maxWidth) * 64 + 32;
        size_t start = 0;
        do {
            size_t best = 0;
            size_t firstCandidate = 0;
            long width = 0;
            long spaces = 0; // width of the blanks that end the candidate line
            // Greedy search: `best` moves to each break that still fits, and the first one that
            // doesn't fit ends the search. The end of the text counts as a break.
            for (size_t p = start + 1; p <= hard.size(); ++p) {
                width += advances[p - 1];
                spaces = hard[p - 1] == u' ' ? spaces + advances[p - 1] : 0;
                if (p < hard.size() && !CanBreakAt(hard, p))
                    continue;
                if (!firstCandidate)
                    firstCandidate = p;
                // Blanks at the end of a line may hang over the edge, so they don't count towards
                // its width.
                if (width - spaces > limit26)
                    break;
                best = p;
            }
            // Not even the first piece fits, so it is placed whole and overflows. This also
            // guarantees progress, since `start` always moves on unless the line is empty.
            if (!best)
                best = firstCandidate ? firstCandidate : hard.size();
            size_t end = best;
            while (end > start && hard[end - 1] == u' ')
                --end;
            // The ranges found are relative to `hard`, so `a` shifts them back to positions in
            // `text`. The do-while lets an empty line through once, which keeps blank lines in the
            // result.
            lines.push_back({a + start, a + end});
            start = best;
            while (start < hard.size() && hard[start] == u' ')
                ++start;
        } while (start < hard.size());
        a = next;
    }
    return lines;
}

} // namespace lumo::fontsheet
