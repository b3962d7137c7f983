#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

class IconReader : public test::ScratchTest {};

TEST_F(IconReader, PicksEachImageWithWrapping)
{
    test::WriteBytes(Path("card.ppm"), test::TestCardPpm(256, 256));
    // The small images are 32-bit DIBs; the 256-pixel one is an RGB PNG or a 32-bit DIB, as the
    // ImageMagick release chooses.
    Run("convert card.ppm -define icon:auto-resize=256,48,16 three.ico");
    const auto bytes = test::ReadBytes(Path("three.ico"));
    const int sizes[] = {256, 48, 16};
    ASSERT_GT(bytes.size(), 22u);
    const size_t firstImage =
        bytes[18] | bytes[19] << 8 | bytes[20] << 16 | static_cast<size_t>(bytes[21]) << 24;
    ASSERT_GT(bytes.size(), firstImage + 4);
    const bool firstIsPng =
        bytes[firstImage + 1] == 'P' && bytes[firstImage + 2] == 'N' && bytes[firstImage + 3] == 'G';
    ASSERT_EQ(IconImageCount(Bytes(bytes)), 3);
    for (int asked : {0, 1, 2, 3, -1}) {
        SCOPED_TRACE(asked);
        const int want = asked == 3 ? 0 : asked == -1 ? 2 : asked;
        ASSERT_EQ(WrapFrame(asked, 3), want);
        const auto image = PickIconImage(Bytes(bytes), want);
        ASSERT_TRUE(image);
        const Bitmap* bmp = &image->bitmap;
        EXPECT_EQ(image->frameCount, 3);
        EXPECT_EQ(bmp->width(), sizes[want]);
        EXPECT_EQ(bmp->height(), sizes[want]);
        EXPECT_EQ(image->depth,
                  want == 0 && firstIsPng ? 24 : 32); // the PNG rule for a PNG image (RGB), else the DIB's
        // The top-left corner is black-ish, the bottom-right red-green-ish.
        const auto corner = test::Px(*bmp, sizes[want] - 1, sizes[want] - 1);
        EXPECT_GT(corner[2], 200);
        EXPECT_GT(corner[1], 200);
        EXPECT_EQ(corner[3], 255);
    }
    EXPECT_FALSE(PickIconImage(Bytes(bytes), 3)); // past the directory
    EXPECT_FALSE(PickIconImage(Bytes(bytes), -1));
    // The stand-in decoder shows image 0 of an icon.
    const auto first = DecodeFile(Path("three.ico"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 256);

    Run("convert card.ppm -resize 32x32 one.ico");
    const auto one = test::ReadBytes(Path("one.ico"));
    ASSERT_TRUE(PickIconImage(Bytes(one), 0));
    EXPECT_EQ(IconImageCount(Bytes(one)), 1);
}

// An 8-bit icon: 2 x 2 colour bits, then the AND mask that makes the right column transparent.
std::vector<uint8_t> PaletteIcon()
{
    std::vector<uint8_t> dib = {40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 8, 0};
    dib.resize(40, 0);
    for (int i = 0; i < 256; ++i)
        dib.insert(dib.end(), {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i), 0});
    dib.insert(dib.end(), {1, 2, 0, 0, 3, 4, 0, 0});       // rows bottom-up, padded to 4 bytes
    dib.insert(dib.end(), {0x40, 0, 0, 0, 0x40, 0, 0, 0}); // mask: x = 1 transparent
    std::vector<uint8_t> ico = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 8, 0};
    const uint32_t size = static_cast<uint32_t>(dib.size());
    ico.insert(ico.end(), {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), 0, 0, 22, 0, 0, 0});
    ico.insert(ico.end(), dib.begin(), dib.end());
    return ico;
}

TEST(IconDirectory, PaletteImageWithMaskAndBrokenDirectories)
{
    const auto ico = PaletteIcon();
    const auto image = PickIconImage(Bytes(ico), 0);
    ASSERT_TRUE(image);
    const Bitmap* bmp = &image->bitmap;
    EXPECT_EQ(image->depth, 8);
    EXPECT_EQ(image->frameCount, 1);
    ASSERT_EQ(bmp->width(), 2);
    ASSERT_EQ(bmp->height(), 2);
    EXPECT_EQ(test::Px(*bmp, 0, 0), (std::array<int, 4>{3, 0, 252, 255}));
    EXPECT_EQ(test::Px(*bmp, 0, 1), (std::array<int, 4>{1, 0, 254, 255}));
    EXPECT_EQ(test::Px(*bmp, 1, 0)[3], 0);
    EXPECT_EQ(test::Px(*bmp, 1, 1)[3], 0);

    // Every cut of the file and a directory pointing outside it fail cleanly.
    for (size_t cut = 0; cut < ico.size(); ++cut)
        EXPECT_FALSE(PickIconImage(Bytes(ico.data(), cut), 0)) << cut;
    auto outside = ico;
    outside[18] = 0xF0;
    EXPECT_FALSE(PickIconImage(Bytes(outside), 0));
    auto zero = ico;
    zero[4] = 0;
    EXPECT_EQ(IconImageCount(Bytes(zero)), 0);
    EXPECT_FALSE(PickIconImage(Bytes(zero), 0));
}

} // namespace
} // namespace lumo
