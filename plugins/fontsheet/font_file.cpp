/*
 * Recognises sfnt fonts and collections from their first bytes and reads texts from the naming
 * table, working on raw bytes without a font library. ReadName and ReadAndAlterFamily share one
 * scan, ReadNameImpl, which locates the table through FindNameTable and picks the best language
 * among the matching records. When altering, the scan edits the caller's buffer in place and then
 * has StoreChecksum refresh the table's directory entry. AlteredFamily applies the same
 * first-letter rule to a string, so the two must be changed together. Offsets come from the font
 * itself and are bounds-checked before use.
 */
#include "plugins/fontsheet/font_file.h"

#include <optional>

#include "platform/byte_reader.h"
#include "platform/platform.h"
#include "plugin_api/plugin_api.h"

namespace lumo::fontsheet {

namespace {

constexpr uint32_t kTrueTypeVersion = 0x00010000;
constexpr uint32_t kCffTag = 0x4F54544F;  // "OTTO"
constexpr uint32_t kNameTag = 0x6E616D65; // "name"
constexpr uint32_t kCollection1 = 0x00010000;
constexpr uint32_t kCollection2 = 0x00020000;
// Longest string copied from one name record, in bytes.
constexpr size_t kMaxNameBytes = 520;

// Compares the tag "ttcf" without regard to case; fewer than four bytes is no collection.
bool IsCollectionTag(std::span<const uint8_t> data)
{
    if (data.size() < 4)
        return false;
    auto lower = [](uint8_t c) { return static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    return lower(data[0]) == 't' && lower(data[1]) == 't' && lower(data[2]) == 'c' && lower(data[3]) == 'f';
}

struct NameTable {
    size_t offset = 0;
    size_t length = 0;
    size_t directoryRecord = 0; // where the table's 16-byte directory record starts
};

// Finds the naming table of the face the data holds. `code` carries the refusals; an absent
// table (or one that does not fit in the data) is no error, the texts are just empty.
struct FaceLookup {
    int code = ResultOk;
    std::optional<NameTable> table;
};

// Walks the table directory of the font, or of a collection's first face, to the first naming
// table. An empty result means ResultOk without a table, so damaged or short data reads as a font
// without names, while an unknown sfnt version is refused.
FaceLookup FindNameTable(std::span<const uint8_t> font, bool procTtc)
{
    const ByteReader in(font);
    size_t face = 0;
    if (IsCollectionTag(font)) {
        if (!procTtc)
            return {ResultUnsupported, std::nullopt};
        const std::optional<uint32_t> version = in.U32BE(4);
        if (!version || (*version != kCollection1 && *version != kCollection2))
            return {};
        // The collection header holds its tag, version and face count in 12 bytes; the first
        // face's offset follows.
        const std::optional<uint32_t> first = in.U32BE(12);
        if (!first)
            return {};
        face = *first;
        if (!in.Has(face, 4))
            return {};
    }
    const std::optional<uint32_t> sfnt = in.U32BE(face);
    if (!sfnt || (*sfnt != kTrueTypeVersion && *sfnt != kCffTag))
        return {ResultUnsupported, std::nullopt};
    const std::optional<uint16_t> tables = in.U16BE(face + 4);
    if (!tables)
        return {};
    for (size_t i = 0; i < *tables; ++i) {
        // A 12-byte header precedes the 16-byte records, so record 3 of a plain font starts at
        // byte 60. Table offsets count from the start of the data, not from the face, so they are
        // used without adding `face`.
        const size_t record = face + 12 + 16 * i;
        const std::optional<uint32_t> tag = in.U32BE(record);
        const std::optional<uint32_t> offset = in.U32BE(record + 8);
        const std::optional<uint32_t> length = in.U32BE(record + 12);
        if (!tag || !offset || !length)
            return {};
        if (*tag != kNameTag)
            continue;
        if (!in.Has(*offset, *length))
            return {};
        return {ResultOk, NameTable{*offset, *length, record}};
    }
    return {};
}

// Joins big-endian byte pairs, so 00 56 becomes "V". An odd last byte is dropped.
std::u16string DecodeUtf16BE(std::span<const uint8_t> bytes)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]);
        text.push_back(unit);
        // The text ends after its first line break, which stays as its last unit.
        if (unit == u'\r' || unit == u'\n')
            break;
    }
    return text;
}

// Stops at the first zero byte, or at the end of the record if there is none.
std::u16string DecodeAnsi(std::span<const uint8_t> bytes)
{
    size_t length = 0;
    while (length < bytes.size() && bytes[length] != 0)
        ++length;
    return lumo::AnsiToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), length));
}

// Limits the scan to records whose text can be decoded here. On platform 3, language 1033 is US
// English and 1041 Japanese; platform 1 also admits its own codes 0 for English and 11 for
// Japanese.
bool Considered(uint16_t platform, uint16_t encoding, uint16_t language)
{
    switch (platform) {
    case 0:
        return true;
    case 1:
        return (language == 0 || language == 11 || language == 1033 || language == 1041) &&
               (encoding == 0 || encoding == 1);
    case 3:
        return (language == 1033 || language == 1041) && encoding <= 2;
    default:
        return false;
    }
}

// Sums the table as big-endian 32-bit words, wrapping on overflow, and writes the result to the
// checksum field 4 bytes into the directory record. It must run after the last edit to the table.
void StoreChecksum(std::span<uint8_t> font, const NameTable& table)
{
    uint32_t sum = 0;
    // Rounds up to whole words: a length of 10 becomes 12, while 8 stays 8 thanks to the outer
    // remainder.
    const size_t padded = table.length + (4 - table.length % 4) % 4;
    for (size_t i = 0; i < padded; i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k) {
            const size_t at = table.offset + i + k;
            // Padding past the end of the data counts as zero bytes.
            word = word << 8 | (at < font.size() ? font[at] : 0);
        }
        sum += word;
    }
    const size_t field = table.directoryRecord + 4;
    if (!ByteReader(font).Has(field, 4))
        return;
    font[field] = static_cast<uint8_t>(sum >> 24);
    font[field + 1] = static_cast<uint8_t>(sum >> 16);
    font[field + 2] = static_cast<uint8_t>(sum >> 8);
    font[field + 3] = static_cast<uint8_t>(sum);
}

// One scan over the name records. `writable` is the same bytes as `font` when the family
// records are to be altered, otherwise empty.
NameResult ReadNameImpl(std::span<const uint8_t> font, std::span<uint8_t> writable, uint16_t nameId,
                        bool procTtc)
{
    const FaceLookup lookup = FindNameTable(font, procTtc);
    if (lookup.code != ResultOk || !lookup.table)
        return {lookup.code, {}};
    const NameTable& table = *lookup.table;
    const ByteReader in(font.subspan(table.offset, table.length));
    const std::optional<uint16_t> count = in.U16BE(2);
    const std::optional<uint16_t> storage = in.U16BE(4);
    if (!count || !storage)
        return {ResultOk, {}};

    // One slot per kind of record, because the preferred one may come anywhere in the table. A
    // later record of the same kind replaces an earlier one.
    std::u16string result, macJapanese, windowsEnglish, macEnglish;
    for (size_t i = 0; i < *count; ++i) {
        // The table starts with 6 bytes of header, followed by records of 12 bytes, so record 2
        // starts at byte 30.
        const size_t record = 6 + 12 * static_cast<size_t>(i);
        const std::optional<uint16_t> platform = in.U16BE(record);
        const std::optional<uint16_t> encoding = in.U16BE(record + 2);
        const std::optional<uint16_t> language = in.U16BE(record + 4);
        const std::optional<uint16_t> id = in.U16BE(record + 6);
        const std::optional<uint16_t> length = in.U16BE(record + 8);
        const std::optional<uint16_t> offset = in.U16BE(record + 10);
        if (!platform || !encoding || !language || !id || !length || !offset)
            break;
        if (*id != nameId || !Considered(*platform, *encoding, *language))
            continue;
        const size_t start = static_cast<size_t>(*storage) + *offset;
        // The cap of 520 bytes gives at most 260 UTF-16 units, which the resize below cuts to 259.
        const size_t bytes = std::min<size_t>(*length, kMaxNameBytes);
        const std::optional<std::span<const uint8_t>> string = in.Bytes(start, bytes);
        std::u16string text;
        if (string)
            text = *platform == 1 ? DecodeAnsi(*string) : DecodeUtf16BE(*string);
        if (text.size() > kMaxNameUnits)
            text.resize(kMaxNameUnits);

        // The text has been decoded by now, so the caller still gets the old name. A present
        // `string` and a length of at least 2 guarantee that both bytes written lie inside the
        // table.
        if (!writable.empty() && string && *length >= 2) {
            uint8_t* first = writable.data() + table.offset + start;
            const bool isV = first[0] == 0x00 && first[1] == 0x56;
            first[0] = 0x00;
            first[1] = isV ? 0x57 : 0x56;
        }

        // Windows Japanese is the first choice, so the scan ends here and later records are
        // neither read nor altered.
        if (*platform == 3 && *language == 1041) {
            result = std::move(text);
            break;
        }
        if (*platform == 3)
            windowsEnglish = std::move(text);
        else if (*platform == 1 && (*language == 11 || *language == 1041))
            macJapanese = std::move(text);
        else if (*platform == 1)
            macEnglish = std::move(text);
    }
    // Without a Windows Japanese text the order is Mac Japanese, Windows English, Mac English.
    // Platform 0 records take part in the scan, but their text is not used.
    if (result.empty())
        result = !macJapanese.empty() ? macJapanese : !windowsEnglish.empty() ? windowsEnglish : macEnglish;
    if (!writable.empty())
        StoreChecksum(writable, table);
    return {ResultOk, std::move(result)};
}

} // namespace

// Decides from the head alone, so a collection whose first face starts beyond the given bytes is
// turned down.
bool Probe(std::span<const uint8_t> head, bool procTtc)
{
    const ByteReader in(head);
    if (IsCollectionTag(head)) {
        if (!procTtc)
            return false;
        const std::optional<uint32_t> version = in.U32BE(4);
        if (!version || (*version != kCollection1 && *version != kCollection2))
            return false;
        const std::optional<uint32_t> first = in.U32BE(12);
        if (!first)
            return false;
        const std::optional<uint32_t> faceVersion = in.U32BE(*first);
        return faceVersion && *faceVersion == kTrueTypeVersion;
    }
    const std::optional<uint32_t> version = in.U32BE(0);
    return version && (*version == kTrueTypeVersion || *version == kCffTag);
}

NameResult ReadName(std::span<const uint8_t> font, uint16_t nameId, bool procTtc)
{
    // The empty span makes the scan read-only.
    return ReadNameImpl(font, {}, nameId, procTtc);
}

NameResult ReadAndAlterFamily(std::span<uint8_t> font, bool procTtc)
{
    // Both spans cover the same bytes, so offsets found by reading also hold for writing.
    return ReadNameImpl(font, font, kNameFamily, procTtc);
}

// "Arial" becomes "Vrial" and "Verdana" becomes "Werdana", so the name always differs from the
// original. An empty family gives "V".
std::u16string AlteredFamily(std::u16string_view family)
{
    std::u16string altered(family.empty() ? std::u16string_view(u"V") : family);
    if (!family.empty())
        altered[0] = family[0] == u'V' ? u'W' : u'V';
    return altered;
}

// Zero units don't count as control characters.
bool HasControlCharacter(std::u16string_view text)
{
    for (size_t i = 0; i < text.size() && i < 260; ++i) {
        if (text[i] >= 1 && text[i] <= 31)
            return true;
    }
    return false;
}

} // namespace lumo::fontsheet
