#include <sys/resource.h>

#include <algorithm>
#include <fstream>

#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

class PngSuite : public test::ScratchTest {};

// Every good PngSuite file decodes to what ImageMagick reads from it (as 8-bit RGBA); the
// corrupt x* files give nothing.
TEST_F(PngSuite, DecodesEveryGoodFileAndRefusesTheCorruptOnes)
{
    const fs::path dir = test::TestData() / "pngsuite" / "png";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 150u);
    // One ImageMagick run for the lot: the n-th good file becomes ref-<n>.rgba. Its gamma handling
    // is turned off, as the decoder shows samples as stored.
    std::string list;
    for (const fs::path& file : files)
        if (file.filename().string()[0] != 'x')
            list += " '" + file.string() + "'";
    Run("convert" + list + " -set colorspace sRGB -depth 8 +adjoin RGBA:ref-%d.rgba");

    int good = 0, corrupt = 0, markedOpaque = 0;
    for (const fs::path& file : files) {
        const std::string name = file.stem().string();
        SCOPED_TRACE(name);
        const auto bytes = test::ReadBytes(file);
        const auto bmp = DecodeBytes(Bytes(bytes));
        if (name[0] == 'x') {
            EXPECT_FALSE(bmp);
            ++corrupt;
            continue;
        }
        ASSERT_TRUE(bmp);
        ++good;
        const auto rgba = test::ReadBytes(Path("ref-" + std::to_string(good - 1) + ".rgba"));
        ASSERT_EQ(rgba.size(), bmp->sizeBytes());
        int worst = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            const uint8_t* p = bmp->data() + i;
            if (p[3] == 0 && rgba[i + 3] == 0)
                continue;
            worst = std::max({worst, std::abs(p[2] - rgba[i]), std::abs(p[1] - rgba[i + 1]),
                              std::abs(p[0] - rgba[i + 2]), std::abs(p[3] - rgba[i + 3])});
        }
        // 16-bit samples are cut to their high byte here and rounded there.
        EXPECT_LE(worst, 1);
        // A picture said to be opaque must be, or its transparency would be lost.
        if (bmp->knownOpaque()) {
            ++markedOpaque;
            for (size_t i = 3; i < rgba.size(); i += 4)
                ASSERT_EQ(rgba[i], 255) << i / 4;
        }
    }
    EXPECT_GT(markedOpaque, 50);
    EXPECT_EQ(corrupt, 14);
    EXPECT_GT(good, 140);
}

TEST(PngSourceDepthRule, ChannelsTimesBitsOrThePaletteSize)
{
    const struct {
        const char* file;
        int depth;
    } cases[] = {
        {"basn0g01", 1},  {"basn0g16", 16}, {"basn2c08", 24}, {"basn2c16", 48},
        {"basn3p02", 2},  {"basn3p04", 4},  {"basn3p08", 8},  {"basn4a08", 16},
        {"basn6a16", 64}, {"pp0n2c16", 8}, // a truecolour file with a suggested 216-entry palette
        {"pp0n6a08", 8},  {"basn3p01", 1},
    };
    for (const auto& c : cases) {
        const auto bytes =
            test::ReadBytes(test::TestData() / "pngsuite" / "png" / (std::string(c.file) + ".png"));
        EXPECT_EQ(PngSourceDepth(Bytes(bytes)), c.depth) << c.file;
    }
    const uint8_t notPng[] = {'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_EQ(PngSourceDepth(Bytes(notPng)), -1);
}

TEST(PngReader, HugeAndTruncatedFilesGiveNothing)
{
    auto bytes = test::ReadBytes(test::TestData() / "pngsuite" / "png" / "basn2c08.png");
    ASSERT_TRUE(DecodeBytes(Bytes(bytes)));
    for (size_t cut : {size_t{8}, size_t{30}, bytes.size() / 2, bytes.size() - 13})
        EXPECT_FALSE(DecodeBytes(Bytes(bytes.data(), cut))) << cut;
    // 60000 x 60000 in IHDR (CRC fixed up): refused by the pixel budget, not by an abort.
    const uint8_t side[] = {0, 0, 0xEA, 0x60};
    std::copy(side, side + 4, bytes.begin() + 16);
    std::copy(side, side + 4, bytes.begin() + 20);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < 29; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    EXPECT_FALSE(DecodeBytes(Bytes(bytes)));
}

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A chunk after IHDR claims 1.9 GB of text in a file of a few hundred bytes: refused, without
// libpng first setting aside (and clearing) room for all it claims.
TEST(PngReader, ChunkClaimingMoreThanTheFileCostsNoMemory)
{
    auto bytes = test::ReadBytes(test::TestData() / "pngsuite" / "png" / "basn2c08.png");
    const uint8_t claim[] = {0x74, 0x45, 0x58, 0x74, 't', 'E', 'X', 't', 'd', 'a', 't', 'e'};
    bytes.insert(bytes.begin() + 33, claim, claim + sizeof claim);
    const long before = PeakKilobytes();
    EXPECT_FALSE(DecodeBytes(Bytes(bytes)));
    EXPECT_LT(PeakKilobytes() - before, 256 * 1024);
}

} // namespace
} // namespace lumo

namespace lumo {
namespace {

class HugePng : public test::ScratchTest {};

// A PNG larger than any bitmap is refused whole, but shown averaged down to what covers the view;
// so is a normal-sized one shown shrunk, which is whole when asked for whole. An interlaced one
// comes in passes over the whole picture and is always read whole.
TEST_F(HugePng, IsShownAveragedDownToTheShownSize)
{
    // 20000 x 14000 one-bit grey: black up to x = 10008, white after; 35 MB to inflate.
    std::ofstream(Path("make.py")) << R"(import struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
row = bytes(1) + bytes(1251) + bytes([255]) * 1249
with open("huge.png", "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 20000, 14000, 1, 0, 0, 0, 0)))
    out.write(chunk(b"IDAT", zlib.compress(row * 14000, 1)) + chunk(b"IEND", b""))
)";
    Run("python3 make.py");
    EXPECT_FALSE(DecodeFile(Path("huge.png")));
    const auto huge = DecodeFile(Path("huge.png"), DecodeOptions{.shown = [](int, int) {
                                     return Size{1000, 700};
                                 }});
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->width(), 1250); // 1/16: 1/32 would no longer cover 1000 x 700
    EXPECT_EQ(huge->height(), 875);
    EXPECT_TRUE(huge->reduced());
    EXPECT_EQ(huge->fullWidth(), 20000);
    EXPECT_EQ(huge->fullHeight(), 14000);
    EXPECT_EQ(test::Px(*huge, 0, 0), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(test::Px(*huge, 1249, 874), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(test::Px(*huge, 625, 400), (std::array<int, 4>{128, 128, 128, 255})); // half and half

    test::WriteBytes(Path("card.ppm"), test::TestCardPpm());
    Run("convert card.ppm card.png && convert card.ppm -interlace PNG interlaced.png");
    const auto card = DecodeFile(Path("card.png"), DecodeOptions{.shown = [](int, int) {
                                     return Size{16, 12};
                                 }});
    const auto whole = DecodeFile(Path("card.png"));
    ASSERT_TRUE(card && whole);
    EXPECT_EQ(card->width(), whole->width() / 4);
    EXPECT_TRUE(card->reduced());
    EXPECT_EQ(card->fullWidth(), whole->width());
    EXPECT_FALSE(whole->reduced());
    const auto interlaced = DecodeFile(Path("interlaced.png"), DecodeOptions{.shown = [](int, int) {
                                           return Size{16, 12};
                                       }});
    ASSERT_TRUE(interlaced);
    EXPECT_FALSE(interlaced->reduced());
}

} // namespace
} // namespace lumo
