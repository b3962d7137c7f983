// fontunbox1 through its exports: WOFF files from two encoders rebuilt into the fonts they wrap,
// the directory rules, and damaged files that give a result code.
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/tests/scratch_folder.h"
#include "plugins/archive_framework/tests/archive_host.h"

using namespace lumo::archive_test;

namespace {

// Packs Table lists into WOFF files, or takes encoder-made ones from fixtures, and checks the font
// the plugin rebuilds from them. MakeWoff produces a file whose header and directory agree, so a
// test can break one field and know what caused the result. The fixture's Member saves such a
// file, lists it and extracts its one member for the tests that look at bytes. Listing only
// measures while extraction also inflates, which is why the damage cases carry a separate expected
// result for each.
struct Table {
    std::string tag;
    std::vector<uint8_t> data;
    // Stores the table as a zlib stream instead of raw bytes.
    bool compress = false;
    // Written to the directory as given. Arbitrary values work because the plugin copies the
    // checksum without verifying it.
    uint32_t checksum = 0;
};

// A WOFF file holding the tables in the given directory order; totalSfntSize is computed unless
// given. Metadata and private bytes, when given, follow the tables.
std::vector<uint8_t> MakeWoff(const std::vector<Table>& tables, const char flavor[4] = "\0\1\0\0",
                              std::optional<uint32_t> total = std::nullopt, std::vector<uint8_t> trailer = {})
{
    // A 44-byte header and 20 bytes per directory entry come first; table data is appended behind
    // them.
    std::vector<uint8_t> out(44 + 20 * tables.size(), 0);
    std::memcpy(out.data(), "wOFF", 4);
    std::memcpy(out.data() + 4, flavor, 4);
    PutU16(out, 12, static_cast<uint16_t>(tables.size()));
    // Running size of the rebuilt font: 12 bytes of header and 16 per record, then each table's
    // padded original length. ConvertWoff adds up the same sum and refuses a file that states
    // another.
    uint32_t sfnt = 12 + 16 * static_cast<uint32_t>(tables.size());
    for (size_t i = 0; i < tables.size(); ++i) {
        const Table& t = tables[i];
        std::vector<uint8_t> stored = t.data;
        if (t.compress) {
            // n goes in as the capacity and comes back as the bytes written, hence the second
            // resize.
            uLongf n = compressBound(t.data.size());
            stored.resize(n);
            compress(stored.data(), &n, t.data.data(), t.data.size());
            stored.resize(n);
            // Equal lengths mark a table as stored raw, and a longer stored length is refused. A
            // stream that did not shrink would therefore be copied as it is or rejected, not
            // inflated.
            EXPECT_LT(stored.size(), t.data.size()) << "table " << t.tag << " does not compress";
        }
        const size_t entry = 44 + 20 * i;
        std::memcpy(out.data() + entry, t.tag.data(), 4);
        // Taken before the insert, so it is where the data will start. The stored length below
        // leaves out the padding.
        PutU32(out, entry + 4, static_cast<uint32_t>(out.size()));
        PutU32(out, entry + 8, static_cast<uint32_t>(stored.size()));
        PutU32(out, entry + 12, static_cast<uint32_t>(t.data.size()));
        PutU32(out, entry + 16, t.checksum);
        out.insert(out.end(), stored.begin(), stored.end());
        // Pads in the file so the next table starts on a multiple of 4; 13 stored bytes take up
        // 16.
        out.resize((out.size() + 3) & ~size_t{3}, 0);
        sfnt += (static_cast<uint32_t>(t.data.size()) + 3) & ~3u;
    }
    // The trailer is not added to sfnt, since it is no part of the rebuilt font. Its bytes need
    // not be a real stream, as ConvertWoff does not read these header fields.
    if (!trailer.empty()) {
        PutU32(out, 24, static_cast<uint32_t>(out.size())); // metaOffset
        PutU32(out, 28, static_cast<uint32_t>(trailer.size()));
        PutU32(out, 32, static_cast<uint32_t>(trailer.size()));
        out.insert(out.end(), trailer.begin(), trailer.end());
    }
    PutU32(out, 8, static_cast<uint32_t>(out.size()));
    PutU32(out, 16, total.value_or(sfnt));
    return out;
}

// Table data that deflate can shrink, as real tables mostly are.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> b(n);
    // Repeats three neighbouring values: seed 1 gives 1, 2, 3, 1, 2, 3 and so on.
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i % 3);
    return b;
}

class Fontunbox1 : public ::testing::Test {
  protected:
    Plugin plugin{"fontunbox1"};
    lumo::ScratchFolder dir;

    void SetUp() override { ASSERT_TRUE(plugin.loaded()); }

    // Lists and extracts `woff` saved under `name`; the member, or empty on any failure.
    std::vector<uint8_t> Member(const std::vector<uint8_t>& woff, const std::string& name = "t.woff")
    {
        WriteBytes(dir.Path() / name, woff);
        std::vector<ArchiveEntryInfoW> list;
        std::vector<uint8_t> member;
        // Empty can only mean failure, because even a font without tables has a 12-byte header.
        // Callers have to check for it before they rely on the bytes.
        if (plugin.ListW(dir.Path() / name, list) != ResultOk || list.size() != 1 ||
            plugin.ExtractW(dir.Path() / name, 0, member) != ResultOk)
            return {};
        return member;
    }
};

} // namespace

// Runs encoder output with both flavors from listing to loadable font. The flavor decides the
// extension: OTTO gives .otf, the other accepted one .ttf.
TEST_F(Fontunbox1, WoffFromBothEncodersBecomesTheWrappedFont)
{
    struct Case {
        const char* woff;
        const char* member;
    };
    const Case cases[] = {
        {"mono-zopfli.woff", "mono-zopfli.ttf"},         // sfnt2woff-zopfli, DejaVu Sans Mono
        {"serif-fonttools.woff", "serif-fonttools.ttf"}, // fontTools, DejaVu Serif
        {"tiny.woff", "tiny.ttf"},
        {"tiny-cff.woff", "tiny-cff.otf"}, // flavor OTTO
    };
    std::vector<Comparison> comparisons;
    for (const Case& c : cases) {
        const fs::path woff = Fixture(c.woff);
        std::vector<ArchiveEntryInfoW> list;
        ASSERT_EQ(plugin.ListW(woff, list), ResultOk) << c.woff;
        ASSERT_EQ(list.size(), 1u);
        const std::vector<uint8_t> bytes = ReadBytes(woff);
        EXPECT_EQ(Narrow(list[0].fileName), c.member);
        EXPECT_STREQ(list[0].method, "woff");
        EXPECT_EQ(list[0].position, 0u);
        // Offset 16 holds totalSfntSize, the size of the rebuilt font. Both size fields show it,
        // so compressedSize is not the size of the WOFF file.
        EXPECT_EQ(list[0].originalSize, GetU32(bytes, 16));
        EXPECT_EQ(list[0].compressedSize, GetU32(bytes, 16));
        std::vector<uint8_t> member;
        ASSERT_EQ(plugin.ExtractW(woff, 0, member), ResultOk) << c.woff;
        EXPECT_EQ(member.size(), list[0].originalSize);
        EXPECT_TRUE(FreeTypeOpens(member)) << c.woff;
        WriteBytes(dir.Path() / c.member, member);
        EXPECT_TRUE(OtsAccepts(dir.Path() / c.member)) << c.woff;
        comparisons.push_back({dir.Path() / c.member, woff, 0});
    }
    EXPECT_EQ(CompareTables(comparisons), "");
}

TEST_F(Fontunbox1, RecordsComeOutInTagOrderWithTheSearchFields)
{
    // Directory order name, head, cmap: the member runs cmap, head, name, records and data alike.
    const std::vector<Table> tables = {{"name", Bytes(13, 1), false, 0x11111111},
                                       {"head", Bytes(54, 2), true, 0x22222222},
                                       {"cmap", Bytes(40, 3), true, 0x33333333}};
    const std::vector<uint8_t> m = Member(MakeWoff(tables, "OTTO"), "order.woff");
    // 12 bytes of header and 48 of records, then cmap 40, head 54 padded to 56 and name 13 padded
    // to 16: 172 in all.
    ASSERT_EQ(m.size(), 12u + 48 + 40 + 56 + 16);
    EXPECT_EQ(std::string(m.begin(), m.begin() + 4), "OTTO");
    EXPECT_EQ(GetU16(m, 4), 3);
    // The largest power of two not above 3 tables is 2, so the range is 2 * 16 = 32, the selector
    // log2(2) = 1 and the shift 48 - 32 = 16.
    EXPECT_EQ(GetU16(m, 6), 32);  // searchRange
    EXPECT_EQ(GetU16(m, 8), 1);   // entrySelector
    EXPECT_EQ(GetU16(m, 10), 16); // rangeShift
    const char* order[] = {"cmap", "head", "name"};
    // Index into tables for each output place, the reverse of the directory order.
    const size_t source[] = {2, 1, 0};
    // Data starts after the header and three records, 12 + 48.
    uint32_t offset = 60;
    for (int i = 0; i < 3; ++i) {
        const Table& t = tables[source[i]];
        EXPECT_EQ(std::string(m.begin() + 12 + 16 * i, m.begin() + 16 + 16 * i), order[i]);
        EXPECT_EQ(GetU32(m, 16 + 16 * i), t.checksum); // taken over, not computed
        EXPECT_EQ(GetU32(m, 20 + 16 * i), offset);
        EXPECT_EQ(GetU32(m, 24 + 16 * i), t.data.size());
        // Covers both storage forms: cmap and head had to be inflated, name was copied.
        EXPECT_TRUE(std::equal(t.data.begin(), t.data.end(), m.begin() + offset)) << order[i];
        offset += (static_cast<uint32_t>(t.data.size()) + 3) & ~3u;
    }
    // name's 13 bytes are followed by 3 zero bytes, up to the end.
    EXPECT_EQ(std::vector<uint8_t>(m.end() - 3, m.end()), (std::vector<uint8_t>{0, 0, 0}));

    struct Search {
        size_t n;
        uint16_t range, selector, shift;
    };
    // Nine tables round down to 8, giving 128, 3 and 144 - 128 = 16. Sixteen is itself a power of
    // two, so nothing is left for the shift. With no tables there is no power to take and all
    // three fields are 0.
    for (const Search s :
         {Search{9, 128, 3, 16}, Search{1, 16, 0, 0}, Search{0, 0, 0, 0}, Search{16, 256, 4, 0}}) {
        // The tags run tabl, tbbl, tcbl and so on, distinct and already in order.
        std::vector<Table> many;
        for (size_t i = 0; i < s.n; ++i)
            many.push_back({std::string("t") + char('a' + i) + "bl", Bytes(4, uint8_t(i)), false, 0});
        const std::vector<uint8_t> font = Member(MakeWoff(many), "search.woff");
        // Each table adds a 16-byte record and 4 bytes of data, so nine tables make 12 + 180 =
        // 192.
        ASSERT_EQ(font.size(), 12 + 20 * s.n) << s.n;
        EXPECT_EQ(GetU16(font, 6), s.range) << s.n;
        EXPECT_EQ(GetU16(font, 8), s.selector) << s.n;
        EXPECT_EQ(GetU16(font, 10), s.shift) << s.n;
    }
}

TEST_F(Fontunbox1, MetadataAndPrivateBytesLeaveNoTrace)
{
    const std::vector<Table> tables = {{"head", Bytes(54, 9), true, 1}, {"name", Bytes(30, 8), false, 2}};
    const std::vector<uint8_t> plain = Member(MakeWoff(tables), "plain.woff");
    // If both conversions failed, two empty results would compare equal below and the test would
    // prove nothing.
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(Member(MakeWoff(tables, "\0\1\0\0", std::nullopt, Bytes(300, 4)), "meta.woff"), plain);
}

TEST_F(Fontunbox1, SignatureAndFlavor)
{
    struct Case {
        // Four bytes plus the literal's terminator; only the first four are copied into the file.
        const char sig[5];
        const char flavor[5];
        int supported;
        const char* member;
    };
    const Case cases[] = {
        {"wOFF", "\0\1\0\0", 1, "s.ttf"},  {"WOFF", "\0\1\0\0", 1, "s.ttf"}, {"wOFF", "OTTO", 1, "s.otf"},
        {"wOFF", "true", 0, nullptr},      {"wOFF", "ttcf", 0, nullptr},     {"wOF2", "\0\1\0\0", 0, nullptr},
        {"wOF\0", "\0\1\0\0", 0, nullptr},
    };
    for (const Case& c : cases) {
        // The table stays valid in each case, so only the eight bytes patched below can cause a
        // refusal.
        std::vector<uint8_t> woff = MakeWoff({{"head", Bytes(54, 1), true, 0}});
        std::memcpy(woff.data(), c.sig, 4);
        std::memcpy(woff.data() + 4, c.flavor, 4);
        HeadBuffer head(woff);
        EXPECT_EQ(plugin.IsSupportedW(u"x", head.get()), c.supported) << c.sig << c.flavor;
        WriteBytes(dir.Path() / "s.woff", woff);
        std::vector<ArchiveEntryInfoW> list;
        EXPECT_EQ(plugin.ListW(dir.Path() / "s.woff", list), c.supported ? ResultOk : ResultUnsupported);
        // Refused cases have no member name. The check for an empty list keeps a failed listing
        // from being indexed.
        if (c.member && !list.empty()) {
            EXPECT_EQ(Narrow(list[0].fileName), c.member);
        }
    }
}

// Each case breaks one aspect of a sound two-table file and asks for it by listing, by extraction
// to memory and by extraction to a folder.
TEST_F(Fontunbox1, DamagedFilesGiveACodeAndNeverAFontWithGarbage)
{
    const std::vector<Table> tables = {{"head", Bytes(54, 1), true, 0}, {"name", Bytes(13, 2), false, 0}};
    const std::vector<uint8_t> good = MakeWoff(tables);
    // 12 + 32 + 56 + 16 = 116. The head entry starts at 44 and the name entry at 64, which the
    // offsets in the cases build on.
    const uint32_t total = GetU32(good, 16);
    struct Case {
        // More than a label: it names the case's output folder, and one text is compared below to
        // adjust the total. Keep the texts unique, usable as folder names and in step with that
        // comparison.
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int listResult;
        int extractResult;
    };
    const Case cases[] = {
        {"cut in the header", [](auto& b) { b.erase(b.begin() + 30, b.end()); }, ResultUnsupported,
         ResultUnsupported},
        {"cut in the directory", [](auto& b) { b.erase(b.begin() + 50, b.end()); }, ResultUnsupported,
         ResultUnsupported},
        {"cut in the last table", [](auto& b) { b.erase(b.end() - 6, b.end()); }, ResultUnsupported,
         ResultUnsupported},
        {"numTables huge", [](auto& b) { PutU16(b, 12, 0xFFFF); }, ResultUnsupported, ResultUnsupported},
        {"table offset past the end", [](auto& b) { PutU32(b, 44 + 4, 0xFFFFFF00); }, ResultUnsupported,
         ResultUnsupported},
        {"offset plus length wraps 32 bits",
         [](auto& b) {
             // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits and would seem to lie in the file. Both
             // lengths are set to 0x20 so that the rule comparing them is not what refuses it.
             PutU32(b, 64 + 4, 0xFFFFFFF0);
             PutU32(b, 64 + 8, 0x20);
             PutU32(b, 64 + 12, 0x20);
         },
         ResultUnsupported, ResultUnsupported},
        {"origLength near 4 GiB", [](auto& b) { PutU32(b, 44 + 12, 0xFFFFFFF0); }, ResultUnsupported,
         ResultUnsupported},
        {"compLength above origLength", [](auto& b) { PutU32(b, 44 + 12, 2); }, ResultUnsupported,
         ResultUnsupported},
        {"totalSfntSize smaller than the tables", [=](auto& b) { PutU32(b, 16, total - 4); },
         ResultUnsupported, ResultUnsupported},
        {"totalSfntSize larger than the tables", [=](auto& b) { PutU32(b, 16, total + 0x40000000); },
         ResultUnsupported, ResultUnsupported},
        {"totalSfntSize 0", [](auto& b) { PutU32(b, 16, 0); }, ResultUnsupported, ResultUnsupported},
        // Structure intact, stream broken: listed, then refused at extraction.
        {"compressed table does not inflate", [](auto& b) { b[GetU32(b, 44 + 4) + 3] ^= 0xFF; }, ResultOk,
         ResultUnsupported},
        {"compressed table inflates short", [](auto& b) { PutU32(b, 44 + 12, 58); }, ResultOk,
         ResultUnsupported},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        // totalSfntSize follows an origLength change only where the case says so.
        if (std::string(c.what) == "compressed table inflates short")
            PutU32(bytes, 16, total + 4);
        // In the short-inflate case head claims 58 bytes instead of 54, which pads to 60 instead
        // of 56. Raising the total by 4 lets the size check pass, so the refusal comes from the
        // inflated length.
        WriteBytes(dir.Path() / "bad.woff", bytes);
        std::vector<ArchiveEntryInfoW> list;
        EXPECT_EQ(plugin.ListW(dir.Path() / "bad.woff", list), c.listResult) << c.what;
        std::vector<uint8_t> member;
        // Extraction is tried even where listing was refused, since ExtractMember measures the
        // file for itself.
        EXPECT_EQ(plugin.ExtractW(dir.Path() / "bad.woff", 0, member), c.extractResult) << c.what;
        const fs::path out = dir.Path() / c.what;
        fs::create_directories(out);
        EXPECT_EQ(plugin.ExtractToFolderW(dir.Path() / "bad.woff", 0, out), c.extractResult) << c.what;
        // A refused extraction must not leave a partial file behind. A separate folder per case
        // keeps one case's leftovers from being blamed on another.
        EXPECT_TRUE(fs::is_empty(out)) << c.what;
    }
    // An empty font is what such a file holds: 12 bytes.
    const std::vector<uint8_t> empty = Member(MakeWoff({}), "empty.woff");
    // The flavor 0x00010000, then a table count and three search fields that are all zero.
    EXPECT_EQ(empty, (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}
