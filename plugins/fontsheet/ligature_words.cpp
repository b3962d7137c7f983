// Ligature substitutions read from GSUB: the component sequences, so that a font whose words
// only appear through ligatures can show them.
#include "plugins/fontsheet/ligature_words.h"

#include "platform/byte_reader.h"

namespace lumo::fontsheet {

namespace {

constexpr uint16_t kLigatureLookup = 4;
// An extension subtable only points to a subtable of another type, through a 32-bit offset.
constexpr uint16_t kExtensionLookup = 7;
// Glyphs read from one coverage table at most; the 16-bit glyph space bounds it anyway.
constexpr uint32_t kMaxCoverage = 65536;

// Lists the covered glyphs in coverage order, because the position of a glyph here is the index of
// its ligature set. An unreadable header or another format gives an empty list.
std::vector<uint16_t> Coverage(const ByteReader& in, uint64_t at)
{
    std::vector<uint16_t> glyphs;
    const auto format = in.U16BE(at);
    const auto count = in.U16BE(at + 2);
    if (!format || !count)
        return glyphs;
    if (*format == 1) {
        for (uint32_t i = 0; i < *count; ++i)
            if (const auto g = in.U16BE(at + 4 + 2ull * i))
                glyphs.push_back(*g);
    } else if (*format == 2) {
        // Range records are 6 bytes long: record 1 has its first glyph at `at + 10` and its last
        // at `at + 12`.
        for (uint32_t i = 0; i < *count && glyphs.size() < kMaxCoverage; ++i) {
            const auto first = in.U16BE(at + 4 + 6ull * i);
            const auto last = in.U16BE(at + 6 + 6ull * i);
            if (!first || !last)
                break;
            // The counter is 32 bits wide because a range may end at 0xFFFF, where a 16-bit one
            // would wrap to 0 and never pass the end.
            for (uint32_t g = *first; g <= *last && glyphs.size() < kMaxCoverage; ++g)
                glyphs.push_back(static_cast<uint16_t>(g));
        }
    }
    return glyphs;
}

// Appends one sequence per complete ligature: the covered glyph that selects the set, then the
// remaining components. `limit` is compared with the size of `out`, so it holds across all
// subtables together.
void LigatureSubtable(const ByteReader& in, uint64_t at, size_t limit,
                      std::vector<std::vector<uint16_t>>& out)
{
    const auto format = in.U16BE(at);
    const auto coverage = in.U16BE(at + 2);
    const auto sets = in.U16BE(at + 4);
    if (!format || *format != 1 || !coverage || !sets)
        return;
    const std::vector<uint16_t> firsts = Coverage(in, at + *coverage);
    for (uint32_t s = 0; s < *sets && s < firsts.size() && out.size() < limit; ++s) {
        const auto setOffset = in.U16BE(at + 6 + 2ull * s);
        if (!setOffset)
            return;
        const uint64_t set = at + *setOffset;
        const auto count = in.U16BE(set);
        for (uint32_t l = 0; count && l < *count && out.size() < limit; ++l) {
            const auto ligOffset = in.U16BE(set + 2 + 2ull * l);
            if (!ligOffset)
                break;
            const uint64_t lig = set + *ligOffset;
            const auto components = in.U16BE(lig + 2);
            // The count includes the first glyph, so a value below 2 joins nothing.
            if (!components || *components < 2)
                continue;
            std::vector<uint16_t> sequence{firsts[s]};
            for (uint32_t c = 1; c < *components; ++c) {
                // The first component is not stored here. With a count of 3, c = 1 and 2 read at
                // `lig + 4` and `lig + 6`.
                const auto g = in.U16BE(lig + 4 + 2ull * (c - 1));
                if (!g)
                    break;
                sequence.push_back(*g);
            }
            // A sequence cut short by the end of the data is dropped.
            if (sequence.size() == *components)
                out.push_back(std::move(sequence));
        }
    }
}

} // namespace

std::vector<std::vector<uint16_t>> LigatureSequences(std::span<const uint8_t> gsub, size_t limit)
{
    std::vector<std::vector<uint16_t>> out;
    const ByteReader in(gsub);
    // The GSUB header holds the offset of the lookup list at byte 8, counted from the start of the
    // table.
    const auto listOffset = in.U16BE(8);
    if (!listOffset)
        return out;
    const auto lookups = in.U16BE(*listOffset);
    for (uint32_t i = 0; lookups && i < *lookups && out.size() < limit; ++i) {
        const auto lookupOffset = in.U16BE(*listOffset + 2ull + 2ull * i);
        if (!lookupOffset)
            break;
        const uint64_t lookup = uint64_t{*listOffset} + *lookupOffset;
        const auto type = in.U16BE(lookup);
        const auto subtables = in.U16BE(lookup + 4);
        for (uint32_t t = 0; type && subtables && t < *subtables && out.size() < limit; ++t) {
            const auto subOffset = in.U16BE(lookup + 6 + 2ull * t);
            if (!subOffset)
                break;
            // Offsets are relative to the structure that holds them, and the 64-bit sum has room
            // for the 32-bit extension offset added below.
            uint64_t sub = lookup + *subOffset;
            uint16_t subType = *type;
            if (subType == kExtensionLookup) {
                const auto realType = in.U16BE(sub + 2);
                const auto realOffset = in.U32BE(sub + 4);
                if (!realType || !realOffset)
                    continue;
                // The real type replaces the extension type, so the test below treats direct and
                // wrapped ligature subtables alike. The real offset counts from the extension
                // subtable, not from the lookup.
                subType = *realType;
                sub += *realOffset;
            }
            if (subType == kLigatureLookup)
                LigatureSubtable(in, sub, limit, out);
        }
    }
    return out;
}

} // namespace lumo::fontsheet
