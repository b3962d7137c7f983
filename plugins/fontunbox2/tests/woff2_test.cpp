// fontunbox2 through its exports: WOFF2 files from the reference encoder rebuilt by the woff2
// decoder, the header-only listing, and damaged or odd headers.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/tests/scratch_folder.h"
#include "plugins/archive_framework/tests/archive_host.h"

using namespace lumo::archive_test;

namespace {

constexpr uint32_t kCeiling = 30 * 1024 * 1024; // the decoder's output limit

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
