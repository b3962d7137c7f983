/*
 * Checks header recognition and the reading and altering of font names directly on byte vectors,
 * without loading the plug-in. Small headers built by hand go to Probe, while fixture fonts go to
 * ReadName and ReadAndAlterFamily. The latter changes the vector it is given, so the tests pass it
 * fonts of their own and then read the result back through ReadName or look at the raw bytes. The
 * flag passed along with the bytes turns collection processing on.
 */
#include "plugins/fontsheet/font_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "plugin_api/plugin_api.h"
#include "plugins/fontsheet/tests/test_support.h"

using namespace lumo::fontsheet;
using lumo::fontsheet_test::Fixture;
using lumo::fontsheet_test::ReadBytes;

// fontconfig keeps a few blocks of its configuration for the life of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by its plain C name, hence the C linkage and the
    // default visibility. Leaks with the library in their allocation stack are then not reported.
    return "leak:libfontconfig.so\n";
}

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    // Padded with zeros to at least 16 bytes so that the version decides the result and not the
    // length. The "too short" case builds its vector directly for that reason.
    bytes.resize(std::max<size_t>(bytes.size(), 16), 0);
    return bytes;
}

// A collection header whose first face starts at byte 16 with the given sfnt version.
std::vector<uint8_t> Collection(const char* tag, uint32_t version, std::initializer_list<int> face)
{
    std::vector<uint8_t> bytes(tag, tag + 4);
    // Written with the highest byte first: 0x10000 becomes 0, 1, 0, 0.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(version >> shift));
    // One face and its offset. Tag, version, count and offset take four bytes each, so the face
    // follows directly at byte 16; when it is empty, the offset points just past the end.
    bytes.insert(bytes.end(), {0, 0, 0, 1, 0, 0, 0, 16});
    for (int v : face)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

size_t Find(const std::vector<uint8_t>& data, std::u16string_view text)
{
    // Names are searched in big-endian UTF-16, so each character becomes its high byte and then
    // its low byte.
    std::vector<uint8_t> needle;
    for (char16_t c : text) {
        needle.push_back(static_cast<uint8_t>(c >> 8));
        needle.push_back(static_cast<uint8_t>(c));
    }
    const auto it = std::search(data.begin(), data.end(), needle.begin(), needle.end());
    return it == data.end() ? std::string::npos : static_cast<size_t>(it - data.begin());
}

uint32_t U32(const std::vector<uint8_t>& d, size_t at)
{
    // Reads a big-endian number. The bytes are widened before the shift because a top byte of 0x80
    // or more would not fit a signed int, and the caller must leave four bytes from `at`.
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

} // namespace

TEST(FontProbe, RecognisesOnlyTrueTypeAndCffFacesAndTheirCollections)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
        bool procTtc;
        bool expected;
    };
    const Case cases[] = {
        {"TrueType", Bytes({0, 1, 0, 0}), false, true},
        {"CFF", Bytes({'O', 'T', 'T', 'O'}), false, true},
        {"Apple 'true'", Bytes({0x74, 0x72, 0x75, 0x65}), false, false},
        {"version 2", Bytes({0, 2, 0, 0}), false, false},
        {"too short", {0, 1, 0}, false, false},
        {"collection, processing off", Collection("ttcf", 0x10000, {0, 1, 0, 0}), false, false},
        {"collection 1.0", Collection("ttcf", 0x10000, {0, 1, 0, 0}), true, true},
        {"collection 2.0, tag in capitals", Collection("TTCF", 0x20000, {0, 1, 0, 0}), true, true},
        {"collection with CFF first face", Collection("ttcf", 0x10000, {'O', 'T', 'T', 'O'}), true, false},
        {"collection version 3", Collection("ttcf", 0x30000, {0, 1, 0, 0}), true, false},
        {"first face beyond the head", Collection("ttcf", 0x10000, {}), true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Probe(c.head, c.procTtc), c.expected) << c.what;
}

TEST(NameReader, ReadsTheNamesTheSheetShows)
{
    const std::vector<uint8_t> font = ReadBytes(Fixture("vfamily.ttf"));
    EXPECT_EQ(ReadName(font, kNameFamily, false).text, u"Vemtest");
    EXPECT_EQ(ReadName(font, kNameFullName, false).text, u"Vemtest Book");
    EXPECT_EQ(ReadName(font, kNameVersion, false).text, u"Version 1.000");
    // A text of several lines is cut after its first line break, which it keeps.
    EXPECT_EQ(ReadName(font, kNameCopyright, false).text, u"First line\n");
    // The line break that was kept counts as a control character.
    EXPECT_TRUE(HasControlCharacter(ReadName(font, kNameCopyright, false).text));
    EXPECT_FALSE(HasControlCharacter(u"Vemtest Book"));
}

TEST(NameReader, PrefersJapaneseAndIgnoresOtherLanguages)
{
    EXPECT_EQ(ReadName(ReadBytes(Fixture("japanese.ttf")), kNameFamily, false).text, u"Jpfamily");
    // This font also has family names in other languages, Cnfamily and Vngfamily, and the reader
    // passes over them in favour of the English one.
    EXPECT_EQ(ReadName(ReadBytes(Fixture("chinese.ttf")), kNameFamily, false).text, u"Engfamily");
}

TEST(NameReader, CollectionsNeedCollectionProcessing)
{
    const std::vector<uint8_t> pair = ReadBytes(Fixture("pair.ttc"));
    EXPECT_EQ(ReadName(pair, kNameFamily, false).code, ResultUnsupported);
    const NameResult first = ReadName(pair, kNameFamily, true);
    EXPECT_EQ(first.code, ResultOk);
    EXPECT_EQ(first.text, u"Vemtest");
    // A face that is neither TrueType nor CFF is refused; a font without a naming table is not.
    std::vector<uint8_t> other = ReadBytes(Fixture("plain.ttf"));
    // Turns the sfnt version 0, 1, 0, 0 into 0, 2, 0, 0, which Probe refuses as well.
    other[1] = 2;
    EXPECT_EQ(ReadName(other, kNameFamily, false).code, ResultUnsupported);
    const NameResult none = ReadName(ReadBytes(Fixture("noname.ttf")), kNameFullName, false);
    EXPECT_EQ(none.code, ResultOk);
    EXPECT_EQ(none.text, u"");
}

TEST(NameReader, AlteringChangesFamilyRecordsAndTheTableChecksum)
{
    std::vector<uint8_t> font = ReadBytes(Fixture("vfamily.ttf"));
    // The returned text is the family as it was before the change; the new name is obtained by
    // passing that text to AlteredFamily.
    const NameResult before = ReadAndAlterFamily(font, false);
    EXPECT_EQ(before.text, u"Vemtest");
    EXPECT_EQ(AlteredFamily(before.text), u"Wemtest");
    // The Windows record now reads with a W; the full name is another record and stays.
    EXPECT_EQ(ReadName(font, kNameFamily, false).text, u"Wemtest");
    EXPECT_EQ(ReadName(font, kNameFullName, false).text, u"Vemtest Book");

    // The directory's checksum of the naming table matches its new bytes.
    const uint16_t tables = static_cast<uint16_t>(font[4] << 8 | font[5]);
    bool checked = false;
    for (size_t i = 0; i < tables; ++i) {
        // The directory starts after a 12-byte header and has 16 bytes per table: tag, checksum,
        // offset and length, four bytes each.
        const size_t record = 12 + 16 * i;
        if (U32(font, record) != 0x6E616D65)
            continue;
        const uint32_t offset = U32(font, record + 8), length = U32(font, record + 12);
        uint32_t sum = 0;
        // The sum runs over whole four-byte words, so the length is rounded up: 10 bytes are
        // summed as 12. Bytes past the end of the font count as zero, and the sum is meant to wrap
        // at 32 bits.
        for (uint32_t k = 0; k < (length + 3) / 4 * 4; k += 4) {
            uint32_t word = 0;
            for (uint32_t b = 0; b < 4; ++b)
                word = word << 8 | (offset + k + b < font.size() ? font[offset + k + b] : 0);
            sum += word;
        }
        EXPECT_EQ(U32(font, record + 4), sum);
        checked = true;
    }
    // Without this the test would pass when the loop finds no naming table at all.
    EXPECT_TRUE(checked);

    // Records in languages the reader does not consider are left as they are.
    std::vector<uint8_t> chinese = ReadBytes(Fixture("chinese.ttf"));
    ReadAndAlterFamily(chinese, false);
    EXPECT_NE(Find(chinese, u"Cnfamily"), std::string::npos);
    EXPECT_NE(Find(chinese, u"Vngfamily"), std::string::npos);
}

TEST(NameReader, AlteredFamilyKeepsTheLength)
{
    // The first letter becomes V, or W where it is V already, so the new name differs from the old
    // one at the same length. Empty text is the exception and gives a single letter.
    EXPECT_EQ(AlteredFamily(u"Arial"), u"Vrial");
    EXPECT_EQ(AlteredFamily(u"Verdana"), u"Werdana");
    EXPECT_EQ(AlteredFamily(u"Wingdings"), u"Vingdings");
    EXPECT_EQ(AlteredFamily(u""), u"V");
}

TEST(NameReader, TruncatedAndCorruptFontsGiveEmptyTextsOrRefusals)
{
    const std::vector<uint8_t> font = ReadBytes(Fixture("vfamily.ttf"));
    // Every prefix of a real font: nothing is read outside the bytes (the sanitizers watch).
    for (size_t size = 0; size <= font.size(); size += 7) {
        std::vector<uint8_t> cut(font.begin(), font.begin() + static_cast<long>(size));
        const NameResult name = ReadName(cut, kNameFullName, true);
        EXPECT_TRUE(name.code == ResultOk || name.code == ResultUnsupported);
        // The result is ignored, since only the reads and writes matter here. It runs last because
        // it may change the bytes of cut.
        ReadAndAlterFamily(cut, true);
    }
    // Offsets and counts at their largest values.
    std::vector<uint8_t> corrupt = font;
    // Visits exactly as many records as the font has tables. Only the low byte of the count is
    // used, which is enough below 256 tables.
    for (size_t at = 12; at + 16 <= 12 + 16 * size_t(corrupt[5]); at += 16) {
        if (U32(corrupt, at) == 0x6E616D65) {
            const uint32_t offset = U32(corrupt, at + 8);
            // Both fields become 65535, so the records and the strings they point to run far past
            // the end of the table.
            corrupt[offset + 2] = corrupt[offset + 3] = 0xFF; // record count
            corrupt[offset + 4] = corrupt[offset + 5] = 0xFF; // string storage offset
        }
    }
    EXPECT_EQ(ReadName(corrupt, kNameFamily, false).text, u"");
    std::vector<uint8_t> table = font;
    // Sets the upper half of the offset in the first directory entry, which makes it at least
    // 0xFFFF0000. The name reader must still return normally.
    table[12 + 8] = table[12 + 9] = 0xFF; // first table's offset far outside
    EXPECT_TRUE(ReadName(table, kNameFamily, false).code == ResultOk);
}
