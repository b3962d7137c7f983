/*
 * Checks the WebP decoder on files made at test time by ImageMagick and the libwebp tools.
 * Animations are decoded frame by frame and compared with the colours they were drawn from, after
 * a few header bytes are patched to values the tool won't write or that are easy to recognise.
 * Stills go through the frame call and through the general file decoder, which can also shrink
 * them to a wanted size. Cut and oversized files must give nothing.
 */
#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

// Holds the expected picture of the animation, which must stay in step with the convert commands
// in the first test.
class WebPFrames : public test::ScratchTest {
  protected:
    // The colour of source frame k at (x, y): red; a blue square at (4..9, 4..9) in frame 1;
    // green all over in frame 2.
    static std::array<int, 4> Source(int k, int x, int y)
    {
        // Colours are in the B, G, R, A order of Px; ImageMagick's "green" is 128, not 255.
        if (k == 2)
            return {0, 128, 0, 255};
        if (k == 1 && x >= 4 && x <= 9 && y >= 4 && y <= 9)
            return {255, 0, 0, 255};
        return {0, 0, 255, 255};
    }
};

// Decodes each frame by its wrapped number and checks its timing, loop count, background and
// pixels. The numbers 3 and -1 must land on frames 0 and 2.
TEST_F(WebPFrames, AnimatedFramesMetadataAndWrapping)
{
    Run("convert -size 16x16 xc:red a.png");
    Run("convert -size 16x16 xc:red -fill blue -draw 'rectangle 4,4 9,9' b.png");
    Run("convert -size 16x16 xc:green c.png");
    Run("img2webp -loop 3 -lossless -d 80 a.png -d 40 b.png -d 1 c.png -o anim.webp");
    auto bytes = test::ReadBytes(Path("anim.webp"));
    // The tool refuses a duration of 0, so the last frame's 24-bit duration is cleared here.
    const char anmf[] = "ANMF";
    // The last match is the third frame's chunk. Stopping at anmf + 4 leaves out the string's
    // closing zero byte.
    auto last = std::find_end(bytes.begin(), bytes.end(), anmf, anmf + 4);
    ASSERT_NE(last, bytes.end());
    // Past the chunk's tag and size, 8 bytes, and the frame's x, y, width and height, 3 bytes
    // each.
    const size_t duration = static_cast<size_t>(last - bytes.begin()) + 8 + 12;
    // The 1 given as -d 1 confirms the offset, and clearing this low byte makes the whole duration
    // 0.
    ASSERT_EQ(bytes[duration], 1);
    bytes[duration] = 0;
    // Background in the ANIM chunk, stored blue, green, red, alpha.
    const char anim[] = "ANIM";
    const auto animAt = std::search(bytes.begin(), bytes.end(), anim, anim + 4);
    ASSERT_NE(animAt, bytes.end());
    const uint8_t background[] = {0x11, 0x22, 0x33, 0x80};
    // The background follows the chunk's 8-byte head. Its first three bytes read back as 0x112233,
    // blue on top, with the alpha left out.
    std::copy(background, background + 4, animAt + 8);
    const int delays[] = {80, 40, 100}; // a duration of 0 shows for 100 ms
    ASSERT_EQ(WebPFrameCount(Bytes(bytes)), 3);
    EXPECT_FALSE(DecodeWebPFrame(Bytes(bytes), 3)); // past the last
    for (int asked : {0, 1, 2, 3, -1}) {
        SCOPED_TRACE(asked);
        const int k = asked == 3 ? 0 : asked == -1 ? 2 : asked;
        ASSERT_EQ(WrapFrame(asked, 3), k);
        const auto frame = DecodeWebPFrame(Bytes(bytes), k);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->frameCount, 3);
        EXPECT_EQ(frame->info.delay, delays[k]);
        EXPECT_EQ(frame->info.loopCount, 3);
        EXPECT_EQ(frame->info.background, 0x112233);
        EXPECT_TRUE(frame->info.code & 8); // animated
        // A frame may cover just a part of the canvas, so its bitmap is held against its own
        // rectangle, not against 16 x 16.
        EXPECT_EQ(frame->bitmap.width(), frame->info.width);
        EXPECT_EQ(frame->bitmap.height(), frame->info.height);
        int opaque = 0;
        for (int y = 0; y < frame->bitmap.height(); ++y)
            for (int x = 0; x < frame->bitmap.width(); ++x) {
                const auto p = test::Px(frame->bitmap, x, y);
                if (p[3] == 0)
                    continue; // left to what is below
                ++opaque;
                // Adding the frame's corner gives canvas coordinates: in a frame placed at (4, 4),
                // pixel (0, 0) is compared with Source at (4, 4), which is blue in frame 1.
                EXPECT_EQ(p, Source(k, frame->info.left + x, frame->info.top + y)) << x << "," << y;
            }
        // A wholly transparent frame would skip each comparison above and pass unseen.
        EXPECT_GT(opaque, 0);
    }
}

// A still counts as one frame without the animated bit, and damaged copies of it are refused.
TEST_F(WebPFrames, StillPictureWithAlphaAndBrokenFiles)
{
    Run("convert -size 8x4 xc:'rgba(255,0,0,0.5)' half.png");
    Run("cwebp -quiet -lossless half.png -o half.webp");
    const auto bytes = test::ReadBytes(Path("half.webp"));
    EXPECT_EQ(WebPFrameCount(Bytes(bytes)), 1);
    const auto frame = DecodeWebPFrame(Bytes(bytes), 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->frameCount, 1);
    EXPECT_TRUE(frame->hasAlpha);
    EXPECT_EQ(frame->info.code & 8, 0);
    EXPECT_EQ(frame->info.width, 8);
    EXPECT_EQ(frame->info.height, 4);
    const auto p = test::Px(frame->bitmap, 3, 2);
    EXPECT_EQ(p[2], 255); // straight alpha: the colour is not multiplied
    EXPECT_NEAR(p[3], 128, 1);

    // No bytes, the 12-byte RIFF header alone, a little of the picture data, and a file lacking
    // its last three bytes.
    for (size_t cut : {size_t{0}, size_t{12}, size_t{30}, bytes.size() - 3})
        EXPECT_FALSE(DecodeWebPFrame(Bytes(bytes.data(), cut), 0)) << cut;
    auto huge = bytes; // lossless header: 14-bit width - 1 and height - 1 after the 0x2F
    // The RIFF header of 12 bytes and the chunk head of 8 put the signature at 20; the check makes
    // sure the file has this plain layout before it is patched.
    ASSERT_EQ(huge[20], 0x2F);
    // Both 14-bit sizes become 0x3FFF, so 16384 x 16384; the four bits left over in these bytes
    // are set too.
    huge[21] = huge[22] = huge[23] = huge[24] = 0xFF;
    EXPECT_FALSE(DecodeWebPFrame(Bytes(huge), 0));
}

// A still goes the codec layer's way too, scaled by libwebp to what covers the shown size; an
// animation does not.
TEST_F(WebPFrames, StillsDecodeReducedToTheShownSize)
{
    test::WriteBytes(Path("card.ppm"), test::TestCardPpm());
    Run("convert card.ppm card.png && cwebp -quiet -lossless card.png -o card.webp");
    const struct {
        // The result covers the shown size with its shape kept and is never enlarged. For 17 x 12
        // the width decides, and 48 * 17 / 64 = 12.75 becomes 13; for 8 x 30 the height does, and
        // 64 * 30 / 48 = 40.
        Size shown;
        Size expected;
    } cases[] = {
        {{16, 12}, {16, 12}}, {{17, 12}, {17, 13}}, {{8, 30}, {40, 30}},
        {{64, 48}, {64, 48}}, {{99, 80}, {64, 48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown.width << "x" << c.shown.height);
        const auto bmp =
            DecodeFile(Path("card.webp"), DecodeOptions{.shown = [&](int, int) { return c.shown; }});
        ASSERT_TRUE(bmp);
        EXPECT_EQ((Size{bmp->width(), bmp->height()}), c.expected);
        EXPECT_EQ(bmp->reduced(), c.expected.width < 64);
        // The full size is still reported when the picture was decoded smaller.
        EXPECT_EQ(bmp->fullWidth(), 64);
        EXPECT_EQ(bmp->fullHeight(), 48);
        EXPECT_TRUE(bmp->knownOpaque());
    }
    // Averaged down, as the view would shrink the whole picture.
    Run("convert card.png -filter box -resize 16x12! ref.png");
    // At a quarter of the size each pixel stands for a 4 x 4 block, which the box filter of the
    // reference averages.
    const auto quarter = DecodeFile(Path("card.webp"), DecodeOptions{.shown = [](int, int) {
                                        return Size{16, 12};
                                    }});
    const auto reference = DecodeFile(Path("ref.png"));
    ASSERT_TRUE(quarter && reference);
    EXPECT_LE(test::MaxDifference(*quarter, *reference), 2);
    const auto whole = DecodeFile(Path("card.webp"));
    const auto png = DecodeFile(Path("card.png"));
    ASSERT_TRUE(whole && png);
    // Lossless and not reduced, so it must match the PNG exactly.
    EXPECT_EQ(test::MaxDifference(*whole, *png), 0);

    Run("convert -size 8x4 xc:'rgba(255,0,0,0.5)' half.png && cwebp -quiet -lossless half.png -o half.webp");
    const auto half = DecodeFile(Path("half.webp"));
    ASSERT_TRUE(half);
    EXPECT_FALSE(half->knownOpaque());
    EXPECT_NEAR(test::Px(*half, 3, 2)[3], 128, 1);

    Run("convert -size 16x16 xc:red a.png && convert -size 16x16 xc:green b.png && "
        "img2webp -lossless a.png b.png -o anim.webp");
    // Refused with a shown size and without one; animations are read through DecodeWebPFrame.
    EXPECT_FALSE(DecodeFile(Path("anim.webp"), DecodeOptions{.shown = [](int, int) { return Size{4, 4}; }}));
    EXPECT_FALSE(DecodeFile(Path("anim.webp")));
}

} // namespace
} // namespace lumo
