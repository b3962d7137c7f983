// fontsplit through its exports: real and generated collections split into fonts that load, and
// damaged collections that give a result code instead of reading outside the file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/tests/scratch_folder.h"
#include "plugins/archive_framework/tests/archive_host.h"

using namespace lumo::archive_test;

namespace {

// Drives the plugin through listing and extraction, with collections taken from fixtures, from the
// system or built in memory from Table lists. MakeCollection lays those lists out as bytes, the
// Fontsplit fixture loads the plugin and supplies a folder, and the tests write a file there when
// they need a changed or generated one. A test usually lists first, since a record's position is
// the face index that extraction then takes. Members are checked by font loaders, by table
// comparison or byte by byte, and the damage tests patch a good file at computed offsets.
struct Table {
    std::string tag;
    std::vector<uint8_t> data;
};

// A collection whose faces each list the given tables (data laid out once per face).
std::vector<uint8_t> MakeCollection(const std::vector<std::vector<Table>>& faces,
                                    uint32_t version = 0x00010000)
{
    // The header is 12 bytes plus one 4-byte directory position per face, sized up front so that
    // each position can be filled in once its face is reached.
    std::vector<uint8_t> out(12 + 4 * faces.size(), 0);
    std::memcpy(out.data(), "ttcf", 4);
    PutU32(out, 4, version);
    PutU32(out, 8, static_cast<uint32_t>(faces.size()));
    for (size_t f = 0; f < faces.size(); ++f) {
        const auto& tables = faces[f];
        // The directory starts wherever the previous face's data ended. With one face that is 12 +
        // 4 = 16, and with three tables the data begins at 16 + 12 + 48 = 76.
        const size_t directory = out.size();
        PutU32(out, 12 + 4 * f, static_cast<uint32_t>(directory));
        // Room for all the records must exist before the first table is appended, because offsets
        // are taken from the end of the buffer. The search fields stay zero.
        out.resize(directory + 12 + 16 * tables.size(), 0);
        PutU32(out, directory, 0x00010000);
        PutU16(out, directory + 4, static_cast<uint16_t>(tables.size()));
        for (size_t t = 0; t < tables.size(); ++t) {
            // A record is tag, checksum, offset, length, 4 bytes each. The checksum at +4 is left
            // zero, so a right checksum in an extracted font has to come from the plugin.
            const size_t record = directory + 12 + 16 * t;
            std::memcpy(out.data() + record, tables[t].tag.data(), 4);
            // The current end is where the insert below puts the data, so this line has to run
            // first. No padding is added: tables of 5 and 8 bytes from 76 on put the next ones at
            // 81 and 89.
            PutU32(out, record + 8, static_cast<uint32_t>(out.size()));
            PutU32(out, record + 12, static_cast<uint32_t>(tables[t].data.size()));
            out.insert(out.end(), tables[t].data.begin(), tables[t].data.end());
        }
    }
    return out;
}

class Fontsplit : public ::testing::Test {
  protected:
    Plugin plugin{"fontsplit"};
    lumo::ScratchFolder dir;

    // A fatal failure here keeps the test body from running, so no test calls into a plugin that
    // did not load.
    void SetUp() override { ASSERT_TRUE(plugin.loaded()); }
};

} // namespace

// Follows each collection from listing to loadable member, then compares tables for the whole
// batch at the end.
TEST_F(Fontsplit, RealCollectionsSplitIntoValidFontsWithTheOriginalTables)
{
    struct Case {
        fs::path collection;
        // Expected member names in face order; their number is also the expected length of the
        // listing.
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {Fixture("tiny.ttc"), {"tiny00.ttf", "tiny01.ttf"}},
        {Fixture("dejavu.ttc"), {"dejavu00.ttf", "dejavu01.ttf"}},
        // A CFF collection from the system: members keep the ".ttf" name whatever the outlines.
        {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc",
         {"NotoSerifCJK-Bold00.ttf", "NotoSerifCJK-Bold01.ttf", "NotoSerifCJK-Bold02.ttf",
          "NotoSerifCJK-Bold03.ttf", "NotoSerifCJK-Bold04.ttf"}},
    };
    std::vector<Comparison> comparisons;
    for (const Case& c : cases) {
        std::vector<ArchiveEntryInfoW> list;
        ASSERT_EQ(plugin.ListW(c.collection, list), ResultOk) << c.collection;
        ASSERT_EQ(list.size(), c.names.size()) << c.collection;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(Narrow(list[i].fileName), c.names[i]);
            EXPECT_STREQ(list[i].method, "ttf");
            // The position is the face index that ExtractMember reads back, so it has to match the
            // place in the list.
            EXPECT_EQ(list[i].position, i);
            // FillRecord is handed a single size per face, the measured size of the standalone
            // font, and both fields are expected to show it.
            EXPECT_EQ(list[i].compressedSize, list[i].originalSize);
            EXPECT_EQ(list[i].path[0], 0);
        }
        // The big collection checks its first face; the small ones every face.
        const bool big = list.size() > 2;
        for (size_t i = 0; i < (big ? 1 : list.size()); ++i) {
            std::vector<uint8_t> member;
            ASSERT_EQ(plugin.ExtractW(c.collection, i, member), ResultOk);
            EXPECT_EQ(member.size(), list[i].originalSize);
            EXPECT_TRUE(FreeTypeOpens(member)) << c.names[i];
            // Each member gets its own file name, because the files must still be there when
            // CompareTables reads them after the loop.
            const fs::path file = dir.Path() / c.names[i];
            WriteBytes(file, member);
            EXPECT_TRUE(OtsAccepts(file)) << c.names[i];
            comparisons.push_back({file, c.collection, static_cast<int>(i)});
        }
    }
    EXPECT_EQ(CompareTables(comparisons), "");
}

TEST_F(Fontsplit, SharedTablesAreCopiedIntoEachMember)
{
    // Both faces of tiny.ttc point at one glyf table; each member holds a full copy.
    const std::vector<uint8_t> ttc = ReadBytes(Fixture("tiny.ttc"));
    // Walks a face's directory and returns the offset field, at +8, of its glyf record. Zero can
    // stand for "not found" because the collection's own header occupies offset 0.
    const auto glyfOffset = [&](uint32_t face) {
        const uint32_t at = GetU32(ttc, 12 + 4 * face);
        for (uint16_t t = 0; t < GetU16(ttc, at + 4); ++t)
            if (std::memcmp(ttc.data() + at + 12 + 16 * t, "glyf", 4) == 0)
                return GetU32(ttc, at + 12 + 16 * t + 8);
        return 0u;
    };
    // Without this check, two faces lacking glyf would both give 0 and pass the equality below.
    ASSERT_NE(glyfOffset(0), 0u);
    ASSERT_EQ(glyfOffset(0), glyfOffset(1)) << "fixture no longer shares glyf";
    for (uint64_t face : {0, 1}) {
        std::vector<uint8_t> member;
        ASSERT_EQ(plugin.ExtractW(Fixture("tiny.ttc"), face, member), ResultOk);
        WriteBytes(dir.Path() / "m.ttf", member);
        EXPECT_TRUE(OtsAccepts(dir.Path() / "m.ttf"));
        EXPECT_TRUE(FreeTypeOpens(member));
    }
}

// The tags are deliberately out of alphabetical order, so a plugin that sorted the records would
// fail here.
TEST_F(Fontsplit, TablesArePaddedAndChecksummedInTheFacesOwnOrder)
{
    // Lengths 5, 8 and 3 make 12 + 48 + 8 + 8 + 4 = 80 bytes; the second table's checksum is
    // the sum of its two words.
    const std::vector<Table> tables = {
        {"zzzz", {1, 2, 3, 4, 5}}, {"aaaa", {0, 0, 0, 0xFF, 0, 0, 0, 1}}, {"mmmm", {0xAA, 0xBB, 0xCC}}};
    WriteBytes(dir.Path() / "pad.ttc", MakeCollection({tables}));
    std::vector<ArchiveEntryInfoW> list;
    ASSERT_EQ(plugin.ListW(dir.Path() / "pad.ttc", list), ResultOk);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].originalSize, 80u);
    std::vector<uint8_t> m;
    ASSERT_EQ(plugin.ExtractW(dir.Path() / "pad.ttc", 0, m), ResultOk);
    ASSERT_EQ(m.size(), 80u);
    EXPECT_EQ(GetU32(m, 0), 0x00010000u);
    EXPECT_EQ(GetU16(m, 4), 3);
    // Checksums add big-endian words with the zero padding included: 5 bytes give 0x01020304 +
    // 0x05000000 = 0x06020304. Offsets start at 12 + 48 = 60 and advance by padded lengths 8 and
    // 8, giving 68 and 76.
    const uint32_t expected[3][3] = {// checksum, offset, length
                                     {0x01020304u + 0x05000000u, 60, 5},
                                     {0x00000100u, 68, 8},
                                     {0xAABBCC00u, 76, 3}};
    // Within record t the tag is at 12 + 16t, the checksum at 16 + 16t, the offset at 20 + 16t and
    // the length at 24 + 16t. The length is the unpadded one.
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(std::string(m.begin() + 12 + 16 * t, m.begin() + 16 + 16 * t), tables[t].tag);
        EXPECT_EQ(GetU32(m, 16 + 16 * t), expected[t][0]) << t;
        EXPECT_EQ(GetU32(m, 20 + 16 * t), expected[t][1]) << t;
        EXPECT_EQ(GetU32(m, 24 + 16 * t), expected[t][2]) << t;
    }
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 60, m.begin() + 68),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    // The last table is padded too, so the font ends on a 4-byte boundary at 80.
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 76, m.end()), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0}));
}

TEST_F(Fontsplit, AtMostTenFacesAreListedAndNamesDropOnlyTheLastExtension)
{
    std::vector<ArchiveEntryInfoW> list;
    fs::copy_file(Fixture("twelve.ttc"), dir.Path() / "sample.bold.ttc");
    ASSERT_EQ(plugin.ListW(dir.Path() / "sample.bold.ttc", list), ResultOk);
    ASSERT_EQ(list.size(), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(Narrow(list[i].fileName), "sample.bold0" + std::to_string(i) + ".ttf");
    std::vector<uint8_t> member;
    // Position 10 is one past the ten listed, so the listing's limit is expected to hold for
    // extraction as well.
    EXPECT_EQ(plugin.ExtractW(dir.Path() / "sample.bold.ttc", 10, member), ResultUnsupported);

    // A name too long for the record keeps its number and extension; the stem gives way.
    const std::string longStem(230, 'n');
    fs::copy_file(Fixture("tiny.ttc"), dir.Path() / (longStem + ".ttc"));
    ASSERT_EQ(plugin.ListW(dir.Path() / (longStem + ".ttc"), list), ResultOk);
    ASSERT_EQ(list.size(), 2u);
    // The suffix "01.ttf" takes 6 characters, so 193 of the 230 stem characters remain and the
    // name comes to 199.
    EXPECT_EQ(Narrow(list[1].fileName), std::string(193, 'n') + "01.ttf");
    // Extraction to a folder must use the same shortened name as the listing.
    ASSERT_EQ(plugin.ExtractToFolderW(dir.Path() / (longStem + ".ttc"), 1, dir.Path()), ResultOk);
    EXPECT_TRUE(fs::exists(dir.Path() / (std::string(193, 'n') + "01.ttf")));
    // A name without extension gets the number appended.
    fs::copy_file(Fixture("tiny.ttc"), dir.Path() / "noext");
    ASSERT_EQ(plugin.ListW(dir.Path() / "noext", list), ResultOk);
    EXPECT_EQ(Narrow(list[0].fileName), "noext00.ttf");
}

TEST_F(Fontsplit, SignatureNeedsTheTagAndVersionOneOrTwo)
{
    struct Case {
        // Exactly four characters without a terminator, which lets a case hold a zero byte and
        // matches the 4-byte copy below.
        const char tag[4];
        uint32_t version;
        int supported;
    };
    const Case cases[] = {
        {{'t', 't', 'c', 'f'}, 0x00010000, 1}, {{'T', 'T', 'C', 'F'}, 0x00020000, 1},
        {{'t', 't', 'c', 'f'}, 0x00030000, 0}, {{'t', 't', 'c', 0}, 0x00010000, 0},
        {{'t', 't', 'c', 'g'}, 0x00010000, 0}, {{'t', 't', 'c', 'f'}, 0x00000001, 0},
    };
    for (const Case& c : cases) {
        // Only the first eight bytes of a working collection are changed, so the signature alone
        // decides the outcome.
        std::vector<uint8_t> ttc = ReadBytes(Fixture("tiny.ttc"));
        std::memcpy(ttc.data(), c.tag, 4);
        PutU32(ttc, 4, c.version);
        HeadBuffer head(ttc);
        EXPECT_EQ(plugin.IsSupportedW(u"x", head.get()), c.supported) << std::hex << c.version;
        WriteBytes(dir.Path() / "sig.ttc", ttc);
        std::vector<ArchiveEntryInfoW> list;
        // Listing must refuse what the signature check refuses, even when it is called directly on
        // the file.
        EXPECT_EQ(plugin.ListW(dir.Path() / "sig.ttc", list), c.supported ? ResultOk : ResultUnsupported);
    }
}

// The expected results follow BuildListing: damage to face 0 refuses the collection, damage to
// face 1 just ends the list after one member, and a collection with no faces lists as empty.
TEST_F(Fontsplit, DamagedCollectionsGiveACodeAndNeverAFontWithForeignBytes)
{
    const std::vector<uint8_t> good = ReadBytes(Fixture("tiny.ttc"));
    // Directory positions of the two faces. The first table record is 12 bytes further on, with
    // its offset field at +8 and its length at +12.
    const uint32_t face0 = GetU32(good, 12), face1 = GetU32(good, 16);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int listResult;
        size_t members; // listed when listResult is ResultOk
    };
    const Case cases[] = {
        {"numFonts huge", [](auto& b) { PutU32(b, 8, 0xFFFFFFFF); }, ResultOk, 2},
        {"face 1 position past the end", [](auto& b) { PutU32(b, 16, 0xFFFFFFF0); }, ResultOk, 1},
        {"face 0 position past the end", [](auto& b) { PutU32(b, 12, 0x7FFFFFF0); }, ResultUnsupported, 0},
        {"numTables huge", [&](auto& b) { PutU16(b, face0 + 4, 0xFFFF); }, ResultUnsupported, 0},
        {"table past the end", [&](auto& b) { PutU32(b, face1 + 12 + 8, 0xFFFFFF00); }, ResultOk, 1},
        {"offset plus length wraps 32 bits",
         [&](auto& b) {
             // In 32 bits 0xFFFFFFF0 + 0x20 comes to 0x10, which looks like a place inside the
             // file; the range check has to work without that wrap.
             PutU32(b, face1 + 12 + 8, 0xFFFFFFF0);
             PutU32(b, face1 + 12 + 12, 0x20);
         },
         ResultOk, 1},
        {"length runs past the end", [&](auto& b) { PutU32(b, face0 + 12 + 12, 0x10000000); },
         ResultUnsupported, 0},
        {"cut inside face 1's directory", [&](auto& b) { b.resize(face1 + 20); }, ResultOk, 1},
        {"cut inside the header", [](auto& b) { b.resize(14); }, ResultUnsupported, 0},
        {"no faces, file of 12 bytes", [](auto& b) { b.resize(12), PutU32(b, 8, 0); }, ResultOk, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        const fs::path file = dir.Path() / "damaged.ttc";
        WriteBytes(file, bytes);
        // A fresh list per case, since its size is compared even when listing fails and must then
        // be 0.
        std::vector<ArchiveEntryInfoW> list;
        EXPECT_EQ(plugin.ListW(file, list), c.listResult) << c.what;
        EXPECT_EQ(list.size(), c.members) << c.what;
        // Whatever is still listed beside the damage has to extract and load.
        for (const auto& record : list) {
            std::vector<uint8_t> member;
            ASSERT_EQ(plugin.ExtractW(file, record.position, member), ResultOk) << c.what;
            EXPECT_TRUE(FreeTypeOpens(member)) << c.what;
        }
        // Whatever is asked, no position past the listed ones yields anything.
        std::vector<uint8_t> member;
        // The number of members is also the first position not listed: 1 when face 1 is damaged, 0
        // when nothing is listed.
        EXPECT_NE(plugin.ExtractW(file, c.members, member), ResultOk) << c.what;
    }
}
