/*
 * Builds small animated PNGs by hand and checks how their frames are found, described and cut out.
 * Two solid pictures written by convert are split into header and pixel data, and an Apng
 * reassembles those pieces with animation chunks around them. The tests then go from
 * ParseApngChunks, whose code is handed to BuildApngFrame, to a standalone PNG that DecodeBytes
 * reads. The decoder object is held against that same path. Chunks land in the order of the calls,
 * so each test spells out the layout of its file.
 */
#include <zlib.h>

#include "viewer/imaging/codecs/codecs_internal.h"
#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

struct PngParts {
    std::vector<uint8_t> ihdr; // the 13 data bytes
    std::vector<uint8_t> idat; // every IDAT's data, joined
};

// Starts after the 8-byte signature and steps from chunk to chunk: 4 bytes of length, 4 of type, n
// of data and 4 of CRC, hence 12 + n. CRCs are not checked.
PngParts Split(const std::vector<uint8_t>& png)
{
    PngParts parts;
    for (size_t p = 8; p + 12 <= png.size();) {
        const size_t n = png[p] << 24 | png[p + 1] << 16 | png[p + 2] << 8 | png[p + 3];
        const std::string type(png.begin() + p + 4, png.begin() + p + 8);
        const auto data = png.begin() + static_cast<ptrdiff_t>(p + 8);
        if (type == "IHDR")
            parts.ihdr.assign(data, data + 13);
        // The IDAT chunks of a PNG carry one zlib stream cut at arbitrary places, so they are
        // appended; joined, they can go back as a single IDAT or fdAT.
        if (type == "IDAT")
            parts.idat.insert(parts.idat.end(), data, data + static_cast<ptrdiff_t>(n));
        p += 12 + n;
    }
    return parts;
}

struct Apng {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // One numbering shared by fcTL and fdAT, as APNG requires, so Fctl and Fdat must be called in
    // file order.
    uint32_t sequence = 0;
    static void Be32(std::vector<uint8_t>& v, uint32_t x)
    {
        v.insert(v.end(), {static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(x >> 16),
                           static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x)});
    }
    void Chunk(const char* type, const std::vector<uint8_t>& data)
    {
        Be32(out, static_cast<uint32_t>(data.size()));
        // The length is already written: the CRC covers the type and the data but not the length,
        // which is why it starts here and spans data.size() + 4 bytes.
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        Be32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(data.size() + 4))));
    }
    void Actl(uint32_t frames, uint32_t plays)
    {
        std::vector<uint8_t> d;
        Be32(d, frames), Be32(d, plays);
        Chunk("acTL", d);
    }
    // The 26 data bytes of an fcTL: five 32-bit numbers, two 16-bit ones for the delay as a
    // fraction of a second, then the dispose and blend bytes.
    void Fctl(uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint16_t num, uint16_t den, uint8_t dispose,
              uint8_t blend)
    {
        std::vector<uint8_t> d;
        Be32(d, sequence++), Be32(d, w), Be32(d, h), Be32(d, x), Be32(d, y);
        d.insert(d.end(), {static_cast<uint8_t>(num >> 8), static_cast<uint8_t>(num),
                           static_cast<uint8_t>(den >> 8), static_cast<uint8_t>(den), dispose, blend});
        Chunk("fcTL", d);
    }
    void Fdat(const std::vector<uint8_t>& data)
    {
        std::vector<uint8_t> d;
        Be32(d, sequence++);
        d.insert(d.end(), data.begin(), data.end());
        Chunk("fdAT", d);
    }
};

class ApngFrames : public test::ScratchTest {
  protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        // PNG24 forces 8-bit RGB; left to choose, convert could store a single colour as a palette
        // or with fewer bits. An APNG has one IHDR, so both frames' data must fit its depth and
        // colour type.
        Run("convert -size 4x4 xc:red PNG24:red.png");
        Run("convert -size 2x2 xc:blue PNG24:blue.png");
        red_ = Split(test::ReadBytes(Path("red.png")));
        blue_ = Split(test::ReadBytes(Path("blue.png")));
        ASSERT_EQ(red_.ihdr.size(), 13u);
        ASSERT_EQ(red_.ihdr[8], 8); // 8-bit RGB, as both frames must share
        ASSERT_EQ(red_.ihdr[9], 2);
    }
    PngParts red_, blue_;
};

TEST_F(ApngFrames, DefaultImageAsFrameZeroThenAnFdatFrame)
{
    Apng a;
    a.Chunk("IHDR", red_.ihdr);
    a.Actl(2, 7);
    a.Fctl(4, 4, 0, 0, 1, 0, 2, 1); // 1/100 s, dispose to previous (background on frame 0), blend over
    a.Chunk("IDAT", red_.idat);
    a.Fctl(2, 2, 1, 2, 0, 5, 0, 0); // no delay, no dispose, blend source
    a.Fdat(blue_.idat);
    a.Chunk("IEND", {});

    const struct {
        // A delay denominator of 0 stands for 100, so 1/0 comes out as 10 ms. The expected code is
        // negative for the frame whose data is in IDAT and positive for the one in fdAT. Asked for
        // 2 or -1, WrapFrame goes round to frames 0 and 1.
        int asked, index, left, top, width, height, delay, code;
    } cases[] = {{0, 0, 0, 0, 4, 4, 10, -(2 + 8)},
                 {1, 1, 1, 2, 2, 2, 0, 1},
                 {2, 0, 0, 0, 4, 4, 10, -10},
                 {-1, 1, 1, 2, 2, 2, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        ASSERT_EQ(ApngFrameCount(Bytes(a.out)), 2);
        ASSERT_EQ(WrapFrame(c.asked, 2), c.index);
        const auto meta = ParseApngChunks(Bytes(a.out), c.index);
        ASSERT_TRUE(meta);
        EXPECT_TRUE(meta->animated);
        EXPECT_EQ(meta->frameCount, 2);
        EXPECT_EQ(meta->depth, 24);
        EXPECT_EQ(meta->info.left, c.left);
        EXPECT_EQ(meta->info.top, c.top);
        EXPECT_EQ(meta->info.width, c.width);
        EXPECT_EQ(meta->info.height, c.height);
        EXPECT_EQ(meta->info.delay, c.delay);
        EXPECT_EQ(meta->info.code, c.code);

        const auto png = BuildApngFrame(Bytes(a.out), c.index, meta->info.code);
        ASSERT_TRUE(png);
        const auto bmp = DecodeBytes(Bytes(*png));
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->width(), c.width);
        EXPECT_EQ(bmp->height(), c.height);
        // Pixels are B, G, R, A. Position 1,1 is inside the cut-out frame itself, which is not
        // drawn onto the 4x4 canvas.
        EXPECT_EQ(test::Px(*bmp, 1, 1),
                  c.index == 0 ? (std::array<int, 4>{0, 0, 255, 255}) : (std::array<int, 4>{255, 0, 0, 255}));
    }
    // Truncated anywhere: the walk stops without reading past the end.
    for (size_t cut = 0; cut < a.out.size(); ++cut) {
        (void)ApngFrameCount(Bytes(a.out.data(), cut));
        const auto meta = ParseApngChunks(Bytes(a.out.data(), cut), 1);
        // 26 bytes reach just past the colour type: 8 of signature, 8 of chunk header, then width,
        // height, depth and colour type (4 + 4 + 1 + 1). From there on a description is expected,
        // even before the fcTL of frame 1.
        EXPECT_EQ(meta.has_value(), cut >= 26) << cut;
        (void)BuildApngFrame(Bytes(a.out.data(), cut), 1, 1);
    }
}

// The decoder object cuts out each frame with the code its chunks give, as the steps did by hand.
TEST_F(ApngFrames, DecoderObjectStepsTheFrames)
{
    Apng a;
    a.Chunk("IHDR", red_.ihdr);
    a.Actl(2, 7);
    a.Fctl(4, 4, 0, 0, 1, 0, 2, 1);
    a.Chunk("IDAT", red_.idat);
    a.Fctl(2, 2, 1, 2, 0, 5, 0, 0);
    a.Fdat(blue_.idat);
    a.Chunk("IEND", {});
    const SharedBytes bytes = std::make_shared<const std::vector<uint8_t>>(a.out);
    const std::unique_ptr<Decoder> decoder = codec::CreatePngDecoder(bytes);
    ASSERT_EQ(decoder->count(), 2);
    // Last frame first, so a frame must not depend on the one before it having been decoded.
    for (int index : {1, 0}) {
        SCOPED_TRACE(index);
        const auto meta = ParseApngChunks(Bytes(a.out), index);
        ASSERT_TRUE(meta);
        const std::optional<FrameFacts> facts = decoder->Facts(index);
        ASSERT_TRUE(facts);
        EXPECT_TRUE(facts->animated);
        EXPECT_EQ(facts->depth, 24);
        EXPECT_EQ(facts->info.code, meta->info.code);
        const std::optional<DecodedFrame> frame = decoder->Decode(index);
        ASSERT_TRUE(frame);
        const auto want = DecodeBytes(Bytes(*BuildApngFrame(Bytes(a.out), index, meta->info.code)));
        ASSERT_TRUE(want);
        EXPECT_EQ(test::Px(frame->bitmap, 1, 1), test::Px(*want, 1, 1));
        EXPECT_EQ(frame->bitmap.width(), want->width());
        EXPECT_EQ(frame->info.left, meta->info.left);
        EXPECT_EQ(frame->info.delay, meta->info.delay);
        // Expected for both frames, although their source is RGB without alpha.
        EXPECT_TRUE(frame->hasAlpha);
    }
}

TEST_F(ApngFrames, HiddenDefaultImageAndStillPng)
{
    Apng a;
    a.Chunk("IHDR", red_.ihdr);
    a.Actl(1, 0);
    a.Chunk("IDAT", red_.idat);     // the default image, not part of the animation
    // The first fcTL follows IDAT, so frame 0 is the blue fdAT picture and the red one is not
    // counted.
    a.Fctl(2, 2, 2, 2, 3, 0, 1, 0); // 3/100 s, dispose to background
    a.Fdat(blue_.idat);
    a.Chunk("IEND", {});
    EXPECT_EQ(ApngFrameCount(Bytes(a.out)), 1);
    const auto meta = ParseApngChunks(Bytes(a.out), 0);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->info.code, 2);
    EXPECT_EQ(meta->info.delay, 30);
    const auto png = BuildApngFrame(Bytes(a.out), 0, meta->info.code);
    ASSERT_TRUE(png);
    const auto bmp = DecodeBytes(Bytes(*png));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width(), 2);
    EXPECT_EQ(test::Px(*bmp, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));

    // A PNG without acTL counts no frames, yet index 0 still describes it: the full size, no delay
    // and code -1.
    const auto still = test::ReadBytes(Path("red.png"));
    EXPECT_EQ(ApngFrameCount(Bytes(still)), 0);
    const auto stillMeta = ParseApngChunks(Bytes(still), 0);
    ASSERT_TRUE(stillMeta);
    EXPECT_FALSE(stillMeta->animated);
    EXPECT_EQ(stillMeta->info.code, -1);
    EXPECT_EQ(stillMeta->info.delay, 0);
    EXPECT_EQ(stillMeta->info.width, 4);
    EXPECT_EQ(stillMeta->info.height, 4);
    EXPECT_FALSE(BuildApngFrame(Bytes(still), 0, -1)); // no fcTL: no frame to cut out
}

} // namespace
} // namespace lumo
