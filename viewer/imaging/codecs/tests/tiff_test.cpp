#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

class TiffReader : public test::ScratchTest {};

// The byte order the file name promises ("be" files are Motorola order).
bool StartsWithOrder(const std::vector<uint8_t>& bytes, const std::string& name)
{
    if (bytes.size() < 2)
        return false;
    const bool big = bytes[0] == 'M';
    return name.rfind("be", 0) == 0 || name.rfind("rgba", 0) == 0 || name.rfind("lzw", 0) == 0 ? big : !big;
}

TEST_F(TiffReader, BothByteOrdersDepthsAndAlpha)
{
    test::WriteBytes(Path("card.ppm"), test::TestCardPpm());
    const struct {
        const char* file;
        const char* options;
        int depth;
        bool grey;
        int alpha; // expected alpha, or -1 for none
    } cases[] = {
        {"le.tif", "-define tiff:endian=lsb", 24, false, -1},
        {"be.tif", "-define tiff:endian=msb", 24, false, -1},
        {"be16.tif", "-define tiff:endian=msb -depth 16", 48, false, -1},
        {"grey.tif", "-define tiff:endian=lsb -colorspace Gray", 8, true, -1},
        {"lzw.tif", "-define tiff:endian=msb -compress LZW", 24, false, -1},
        {"rgba.tif", "-define tiff:endian=msb -alpha set -channel A -evaluate set 50% +channel", 32, false,
         128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Run(std::string("convert card.ppm ") + c.options + " " + c.file);
        const auto bytes = test::ReadBytes(Path(c.file));
        ASSERT_TRUE(StartsWithOrder(bytes, c.file));
        const auto bmp = DecodeWithWic(Path(c.file));
        ASSERT_TRUE(bmp);
        ASSERT_EQ(bmp->width(), 64);
        EXPECT_EQ(TiffSourceDepth(Path(c.file)), c.depth);
        if (c.grey) {
            // ImageMagick picks its own grey weights: compare with the samples it stored.
            Run(std::string("convert ") + c.file + " -depth 8 gray:grey.raw");
            const auto grey = test::ReadBytes(Path("grey.raw"));
            ASSERT_EQ(grey.size(), 64u * 48);
            int worst = 0;
            for (int i = 0; i < 64 * 48; ++i)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(bmp->data()[4 * i + k] - grey[i]));
            EXPECT_EQ(worst, 0);
        } else if (c.alpha < 0) {
            EXPECT_LE(test::DifferenceFromCard(*bmp), 1);
        } else {
            // Colours come back straight, not multiplied by their alpha.
            const auto p = test::Px(*bmp, 63, 47);
            EXPECT_NEAR(p[3], c.alpha, 1);
            EXPECT_NEAR(p[2], 255, 2);
            EXPECT_NEAR(p[1], 255, 2);
            EXPECT_NEAR(p[0], 128, 2);
        }
        const auto fromMemory = DecodeWithWic(Bytes(bytes));
        ASSERT_TRUE(fromMemory);
        EXPECT_EQ(test::MaxDifference(*bmp, *fromMemory), 0);
    }
}

// ---- the depth walk on hand-built directories ------------------------------------------------

struct TiffBuilder {
    bool big;
    std::vector<uint8_t> out;
    void U16(uint16_t v)
    {
        if (big)
            out.insert(out.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
        else
            out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    }
    void U32(uint32_t v)
    {
        big ? (U16(static_cast<uint16_t>(v >> 16)), U16(static_cast<uint16_t>(v)))
            : (U16(static_cast<uint16_t>(v)), U16(static_cast<uint16_t>(v >> 16)));
    }
    // Header and IFD0 at 8 with BitsPerSample (count, values inline or at 100) and, when
    // `samples` > 0, SamplesPerPixel.
    TiffBuilder(bool bigEndian, std::vector<uint16_t> bits, uint16_t samples) : big(bigEndian)
    {
        out = big ? std::vector<uint8_t>{'M', 'M', 0, 42} : std::vector<uint8_t>{'I', 'I', 42, 0};
        U32(8);
        U16(samples ? 3 : 2);
        U16(256), U16(3), U32(1), U16(1), U16(0); // ImageWidth
        U16(258), U16(3), U32(static_cast<uint32_t>(bits.size()));
        if (bits.size() * 2 <= 4) {
            for (uint16_t b : bits)
                U16(b);
            for (size_t i = bits.size(); i < 2; ++i)
                U16(0);
        } else {
            U32(100);
        }
        if (samples)
            U16(277), U16(3), U32(1), U16(samples), U16(0);
        U32(0);
        out.resize(100, 0);
        if (bits.size() * 2 > 4)
            for (uint16_t b : bits)
                U16(b);
    }
};

TEST(TiffDepth, TagWalkInBothByteOrders)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        EXPECT_EQ(TiffSourceDepth(Bytes(TiffBuilder(big, {1}, 1).out)), 1);
        EXPECT_EQ(TiffSourceDepth(Bytes(TiffBuilder(big, {8, 8, 8}, 3).out)), 24);
        EXPECT_EQ(TiffSourceDepth(Bytes(TiffBuilder(big, {16, 16, 16, 16}, 4).out)), 64);
        EXPECT_EQ(TiffSourceDepth(Bytes(TiffBuilder(big, {8, 8}, 2).out)), 16);   // inline pair
        EXPECT_EQ(TiffSourceDepth(Bytes(TiffBuilder(big, {8, 8, 8}, 0).out)), 0); // no SamplesPerPixel
        const auto whole = TiffBuilder(big, {8, 8, 8}, 3).out;
        // Values out of the data, a directory cut short, no header: unreadable.
        EXPECT_EQ(TiffSourceDepth(Bytes(whole.data(), 103)), -1);
        EXPECT_EQ(TiffSourceDepth(Bytes(whole.data(), 30)), -1);
        EXPECT_EQ(TiffSourceDepth(Bytes(whole.data(), 6)), -1);
    }
    EXPECT_EQ(TiffSourceDepth(std::string("/nonexistent.tif")), -1);
}

} // namespace
} // namespace lumo
