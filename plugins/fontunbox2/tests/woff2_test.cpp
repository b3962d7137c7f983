// fontunbox2 through its exports: WOFF2 files from the reference encoder and from fontTools
// rebuilt by our decoder into the fonts fontTools reads from them, files that break a rule the
// format sets for decoders refused, the header-only listing, and damaged or odd headers.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/tests/scratch_folder.h"
#include "plugins/archive_framework/tests/archive_host.h"

using namespace lumo::archive_test;

namespace {

constexpr uint32_t kCeiling = 30 * 1024 * 1024; // the decoder's output limit

fs::path Case(const std::string& name)
{
    return fs::path(WOFF2_CASES) / name;
}

class Fontunbox2 : public ::testing::Test {
  protected:
    Plugin plugin{"fontunbox2"};
    lumo::ScratchFolder dir;

    void SetUp() override { ASSERT_TRUE(plugin.loaded()); }
};

} // namespace

TEST_F(Fontunbox2, ReferenceEncodedFilesBecomeValidFonts)
{
    struct Case {
        const char* woff2;
        const char* member;
    };
    const Case cases[] = {
        {"mono2.woff2", "mono2.ttf"}, // DejaVu Sans Mono, glyf transformed
        {"tiny-a.woff2", "tiny-a.ttf"},
        {"tiny-cff.woff2", "tiny-cff.otf"}, // flavor OTTO
    };
    std::vector<Comparison> comparisons;
    for (const Case& c : cases) {
        const fs::path woff2 = Fixture(c.woff2);
        std::vector<ArchiveEntryInfoW> list;
        ASSERT_EQ(plugin.ListW(woff2, list), ResultOk) << c.woff2;
        ASSERT_EQ(list.size(), 1u);
        const uint32_t declared = GetU32(ReadBytes(woff2), 16);
        EXPECT_EQ(Narrow(list[0].fileName), c.member);
        EXPECT_STREQ(list[0].method, "woff2");
        EXPECT_EQ(list[0].position, 0u);
        EXPECT_EQ(list[0].originalSize, declared);
        EXPECT_EQ(list[0].compressedSize, declared);
        std::vector<uint8_t> member;
        ASSERT_EQ(plugin.ExtractW(woff2, 0, member), ResultOk) << c.woff2;
        EXPECT_GE(member.size(), declared);
        EXPECT_TRUE(FreeTypeOpens(member)) << c.woff2;
        ASSERT_EQ(plugin.ExtractToFolderW(woff2, 0, dir.Path()), ResultOk);
        EXPECT_EQ(ReadBytes(dir.Path() / c.member), member);
        EXPECT_TRUE(OtsAccepts(dir.Path() / c.member)) << c.woff2;
        comparisons.push_back({dir.Path() / c.member, woff2, 0});
    }
    EXPECT_EQ(CompareTables(comparisons), "");
}

// Each file is made by fontTools and decoded by it too: the member must hold the same tables
// (glyphs compared where glyf and loca are rebuilt, head without its whole-font checksum).
TEST_F(Fontunbox2, FontToolsFilesDecodeToWhatFontToolsReads)
{
    const char* const cases[] = {
        "plain.woff2",           // glyf and loca transformed
        "hmtx.woff2",            // hmtx too, both bearing arrays dropped
        "null.woff2",            // nothing transformed: glyf and loca as they are
        "loca-first.woff2",      // transformed loca listed before glyf
        "loca-first-null.woff2", // untransformed loca stored before glyf
        "reserved.woff2",        // header's reserved field not zero: no reason to refuse
        "blocks.woff2",          // metadata and private blocks after the font data
    };
    std::vector<Comparison> comparisons;
    for (const char* name : cases) {
        const fs::path out = dir.Path() / name;
        fs::create_directories(out);
        ASSERT_EQ(plugin.ExtractToFolderW(Case(name), 0, out), ResultOk) << name;
        const fs::path member = out / (fs::path(name).stem().string() + ".ttf");
        EXPECT_TRUE(FreeTypeOpens(ReadBytes(member))) << name;
        EXPECT_TRUE(OtsAccepts(member)) << name;
        comparisons.push_back({member, Case(name), 0});
    }
    EXPECT_EQ(CompareTables(comparisons), "");
}

// fontTools cannot read this one: glyph A's flag that its contours may overlap is kept in a
// bitmap after the glyf streams, and must come back on the glyph's first point.
TEST_F(Fontunbox2, OverlapFlagComesBackFromItsBitmap)
{
    ASSERT_EQ(plugin.ExtractToFolderW(Case("overlap.woff2"), 0, dir.Path()), ResultOk);
    const std::string script =
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont('" +
        (dir.Path() / "overlap.ttf").string() +
        "')\n"
        "g = f['glyf']\n"
        "print([n for n in f.getGlyphOrder() if g[n].numberOfContours > 0 and g[n].flags[0] & 0x40])";
    std::string output;
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c " + Quote(script), &output), 0) << output;
    EXPECT_EQ(output, "['A']\n");
}

// Every file here has an intact header, so it is listed; a decoder must not hand out any of
// them, so extraction fails and leaves no file behind.
TEST_F(Fontunbox2, FilesBreakingADecoderRuleAreRefused)
{
    const char* const cases[] = {
        "num-tables-over.woff2",        // directory runs into the font data
        "num-tables-under.woff2",       // directory entries left over as font data
        "num-tables-zero.woff2",        //
        "length-lies.woff2",            // header's length is not the file's
        "trailing-data.woff2",          // bytes after the last block
        "stream-longer.woff2",          // table data beyond what the directory lists
        "duplicate-table.woff2",        // one tag twice
        "base128-leading-zero.woff2",   // a length written with a leading zero byte
        "glyf-version-1.woff2",         // transform versions the format does not define
        "glyf-version-2.woff2",         //
        "hmtx-version-2.woff2",         //
        "cmap-version-1.woff2",         //
        "glyf-alone-transformed.woff2", // glyf and loca are transformed together or not at all
        "loca-alone-transformed.woff2", //
        "loca-transform-length.woff2",  // transformed loca takes stream bytes
        "loca-orig-length.woff2",       // loca's length does not fit the glyph count
        "maxp-more-glyphs.woff2",       // nor maxp's
        "hmtx-flags-none.woff2",        // hmtx transform that drops nothing
        "hmtx-flags-reserved.woff2",    // reserved hmtx flag bits
        "empty-glyph-with-box.woff2",   // an empty glyph with a bounding box
        "composite-without-box.woff2",  // a composite glyph without one
        "meta-overlaps-data.woff2",     // metadata block inside the font data
        "priv-beyond-end.woff2",        // private block past the end of the file
        "blocks-swapped.woff2",         // private block before the metadata
        "gap-before-priv.woff2",        // more than alignment padding between blocks
        "padding-not-zero.woff2",       // padding that is not zero bytes
    };
    for (const char* name : cases) {
        std::vector<ArchiveEntryInfoW> list;
        ASSERT_EQ(plugin.ListW(Case(name), list), ResultOk) << name;
        std::vector<uint8_t> member;
        EXPECT_EQ(plugin.ExtractW(Case(name), 0, member), ResultUnsupported) << name;
        const fs::path out = dir.Path() / name;
        fs::create_directories(out);
        EXPECT_EQ(plugin.ExtractToFolderW(Case(name), 0, out), ResultUnsupported) << name;
        EXPECT_TRUE(fs::is_empty(out)) << name;
    }
}

TEST_F(Fontunbox2, CollectionsAndOtherFlavorsAreRefused)
{
    struct Case {
        const char sig[5];
        const char flavor[5];
        int supported;
    };
    const Case cases[] = {{"wOF2", "OTTO", 1}, {"WOF2", "\0\1\0\0", 1}, {"wOF2", "ttcf", 0},
                          {"wOF2", "true", 0}, {"wOFF", "\0\1\0\0", 0}, {"wOF\0", "\0\1\0\0", 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = ReadBytes(Fixture("tiny-a.woff2"));
        std::memcpy(bytes.data(), c.sig, 4);
        std::memcpy(bytes.data() + 4, c.flavor, 4);
        HeadBuffer head(bytes);
        EXPECT_EQ(plugin.IsSupportedW(u"x", head.get()), c.supported) << c.sig << c.flavor;
        WriteBytes(dir.Path() / "f.woff2", bytes);
        std::vector<ArchiveEntryInfoW> list;
        EXPECT_EQ(plugin.ListW(dir.Path() / "f.woff2", list), c.supported ? ResultOk : ResultUnsupported);
    }
}

TEST_F(Fontunbox2, ADamagedBodyIsListedButNotExtracted)
{
    const std::vector<uint8_t> good = ReadBytes(Fixture("mono2.woff2"));
    struct Case {
        const char* what;
        size_t keep;   // bytes kept (0: all)
        size_t flipAt; // byte flipped (0: none)
    };
    const Case cases[] = {
        {"stream corrupted", 0, good.size() / 2},
        {"cut in half", good.size() / 2, 0},
        {"header only", 48, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.flipAt)
            bytes[c.flipAt] ^= 0x55;
        if (c.keep)
            bytes.resize(c.keep);
        WriteBytes(dir.Path() / "bad.woff2", bytes);
        std::vector<ArchiveEntryInfoW> list;
        ASSERT_EQ(plugin.ListW(dir.Path() / "bad.woff2", list), ResultOk) << c.what;
        EXPECT_EQ(list[0].originalSize, GetU32(good, 16));
        std::vector<uint8_t> member;
        EXPECT_EQ(plugin.ExtractW(dir.Path() / "bad.woff2", 0, member), ResultUnsupported) << c.what;
        const fs::path out = dir.Path() / "out";
        fs::create_directories(out);
        EXPECT_EQ(plugin.ExtractToFolderW(dir.Path() / "bad.woff2", 0, out), ResultUnsupported) << c.what;
        EXPECT_TRUE(fs::is_empty(out));
    }
    // Too short for the declared size, or declaring none: not listed.
    for (size_t keep : {8, 19}) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + keep);
        WriteBytes(dir.Path() / "short.woff2", bytes);
        std::vector<ArchiveEntryInfoW> list;
        EXPECT_EQ(plugin.ListW(dir.Path() / "short.woff2", list), ResultUnsupported) << keep;
    }
    std::vector<uint8_t> zero = good;
    PutU32(zero, 16, 0);
    WriteBytes(dir.Path() / "zero.woff2", zero);
    std::vector<ArchiveEntryInfoW> list;
    EXPECT_EQ(plugin.ListW(dir.Path() / "zero.woff2", list), ResultUnsupported);
}

TEST_F(Fontunbox2, DeclaredSizeOnlySizesTheBufferAndTheWholeFontIsDelivered)
{
    std::vector<uint8_t> reference;
    ASSERT_EQ(plugin.ExtractW(Fixture("tiny-a.woff2"), 0, reference), ResultOk);
    std::vector<uint8_t> original = ReadBytes(Fixture("tiny-a.woff2"));
    const uint32_t declared = GetU32(original, 16);
    ASSERT_EQ(reference.size(), declared);

    // 40 MiB declared: the buffer stops at the decoder's 30 MiB ceiling, the font leads it.
    std::vector<uint8_t> big = original;
    PutU32(big, 16, 40u << 20);
    WriteBytes(dir.Path() / "big.woff2", big);
    std::vector<ArchiveEntryInfoW> list;
    ASSERT_EQ(plugin.ListW(dir.Path() / "big.woff2", list), ResultOk);
    EXPECT_EQ(list[0].originalSize, 40u << 20);
    std::vector<uint8_t> member;
    ASSERT_EQ(plugin.ExtractW(dir.Path() / "big.woff2", 0, member), ResultOk);
    ASSERT_EQ(member.size(), kCeiling);
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), member.begin()));
    EXPECT_TRUE(
        std::all_of(member.begin() + reference.size(), member.end(), [](uint8_t b) { return b == 0; }));
    // The file gets the block, never more than it holds.
    const fs::path out = dir.Path() / "out-big";
    fs::create_directories(out);
    ASSERT_EQ(plugin.ExtractToFolderW(dir.Path() / "big.woff2", 0, out), ResultOk);
    EXPECT_EQ(fs::file_size(out / "big.ttf"), kCeiling);

    // Declared too small: the decoder writes past it, and the font is delivered whole, in memory
    // and in the folder, rather than cut to the listed size.
    std::vector<uint8_t> small = original;
    PutU32(small, 16, 100);
    WriteBytes(dir.Path() / "small.woff2", small);
    ASSERT_EQ(plugin.ListW(dir.Path() / "small.woff2", list), ResultOk);
    EXPECT_EQ(list[0].originalSize, 100u);
    ASSERT_EQ(plugin.ExtractW(dir.Path() / "small.woff2", 0, member), ResultOk);
    EXPECT_EQ(member, reference);
    const fs::path outSmall = dir.Path() / "out-small";
    fs::create_directories(outSmall);
    ASSERT_EQ(plugin.ExtractToFolderW(dir.Path() / "small.woff2", 0, outSmall), ResultOk);
    EXPECT_EQ(ReadBytes(outSmall / "small.ttf"), reference);
    EXPECT_TRUE(OtsAccepts(outSmall / "small.ttf"));
}
