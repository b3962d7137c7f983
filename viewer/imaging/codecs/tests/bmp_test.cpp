#include <array>

#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

using test::Px;

// The BMP Suite's good files against the renderings it ships.
TEST(BmpSuite, GoodFilesMatchTheirReferenceRenderings)
{
    struct Case {
        const char* bmp;
        const char* reference;
        int tolerance; // 5- and 6-bit channels may round differently when widened to 8 bits
    };
    const Case cases[] = {
        {"pal1", "pal1", 0},
        {"pal1wb", "pal1", 0},
        {"pal1bg", "pal1bg", 0},
        {"pal4", "pal4", 0},
        {"pal4gs", "pal4gs", 0},
        {"pal4rle", "pal4", 0},
        {"pal8", "pal8", 0},
        {"pal8-0", "pal8", 0},
        {"pal8gs", "pal8gs", 0},
        {"pal8rle", "pal8", 0},
        {"pal8w126", "pal8w126", 0},
        {"pal8w125", "pal8w125", 0},
        {"pal8w124", "pal8w124", 0},
        {"pal8topdown", "pal8", 0},
        {"pal8nonsquare", "pal8nonsquare-e", 0},
        {"pal8os2", "pal8", 0},
        {"pal8v4", "pal8", 0},
        {"pal8v5", "pal8", 0},
        {"rgb16", "rgb16", 1},
        {"rgb16bfdef", "rgb16", 1},
        {"rgb16-565", "rgb16-565", 1},
        {"rgb16-565pal", "rgb16-565", 1},
        {"rgb24", "rgb24", 0},
        {"rgb24pal", "rgb24", 0},
        {"rgb32", "rgb24", 0},
        {"rgb32bf", "rgb24", 0},
        {"rgb32bfdef", "rgb24", 0},
    };
    const auto dir = test::TestData() / "bmpsuite";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bmp);
        const auto got = DecodeFile((dir / "g" / (std::string(c.bmp) + ".bmp")).string());
        const auto want = DecodeFile((dir / "html" / (std::string(c.reference) + ".png")).string());
        ASSERT_TRUE(got);
        ASSERT_TRUE(want);
        ASSERT_EQ(got->width(), want->width());
        ASSERT_EQ(got->height(), want->height());
        EXPECT_LE(test::MaxDifference(*got, *want), c.tolerance);
    }
}

// ---- hand-built files: every header size and depth on a 4 x 2 picture ----------------------

constexpr std::array<std::array<uint8_t, 4>, 4> kColours = {{
    {0, 0, 255, 255}, // red (B, G, R, A)
    {0, 255, 0, 255}, // green
    {255, 0, 0, 128}, // blue, half transparent where the format keeps alpha
    {255, 255, 255, 255},
}};

// Writes numbers low byte first, as BMP stores them. Fields known only later, such as the pixel
// offset, go in as 0 and are filled in with Set32.
struct Builder {
    std::vector<uint8_t> out;
    void U8(uint8_t v) { out.push_back(v); }
    void U16(uint16_t v) { U8(v & 0xFF), U8(v >> 8); }
    void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
    // Overwrites four bytes that must already be there; it does not lengthen the buffer.
    void Set32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// The header's size in bytes decides which fields BuildBmp writes: 12 has 16-bit dimensions, 16
// ends after the bit count, and larger ones go on with the compression. The masks count only with
// compression 3.
struct BmpSpec {
    uint32_t header;
    int bits;
    uint32_t compression; // 0 RGB, 3 bit fields
    bool topDown;
    std::array<uint32_t, 4> masks; // R, G, B, A for bit fields
};

// One bit can tell only two colours apart; the other depths use all four.
int Colours(int bits)
{
    return bits == 1 ? 2 : 4;
}
// A diagonal pattern, so that flipped or shifted rows show up: with four colours row 0 is 0 1 2 3
// and row 1 is 1 2 3 0.
int IndexAt(int x, int y, int bits)
{
    return (x + y) % Colours(bits);
}

std::vector<uint8_t> BuildBmp(const BmpSpec& s)
{
    const int w = 4, h = 2;
    Builder b;
    // The zeros are the file size at byte 2, a reserved field at 6 and the pixel offset at 10; the
    // first and last are set once known.
    b.U8('B'), b.U8('M'), b.U32(0), b.U32(0), b.U32(0);
    b.U32(s.header);
    if (s.header == 12) {
        b.U16(w), b.U16(h), b.U16(1), b.U16(static_cast<uint16_t>(s.bits));
    } else {
        // A negative height marks rows stored from the top down.
        b.U32(w), b.U32(static_cast<uint32_t>(s.topDown ? -h : h)), b.U16(1),
            b.U16(static_cast<uint16_t>(s.bits));
        if (s.header > 16) {
            // The last two fields are colour counts; 0 for the colours used means a full palette
            // of 1 << bits entries, which is what gets written below.
            b.U32(s.compression), b.U32(0), b.U32(2835), b.U32(2835), b.U32(0), b.U32(0);
            // From 52 bytes on the header has room for three masks, from 56 also for alpha. The
            // 64-byte header is built only with compression 0, so these words stay 0 there.
            const int inHeader = s.header >= 56 ? 4 : s.header >= 52 ? 3 : 0;
            for (int i = 0; i < inHeader; ++i)
                b.U32(s.compression == 3 ? s.masks[i] : 0);
            while (b.out.size() < 14 + s.header)
                b.U8(0);
            // A 40-byte header has no room for masks, so three words follow it and there is no
            // place for an alpha mask.
            if (s.header == 40 && s.compression == 3)
                for (int i = 0; i < 3; ++i)
                    b.U32(s.masks[i]);
        }
    }
    if (s.bits <= 8)
        for (int i = 0; i < (1 << s.bits); ++i) {
            // An 8-bit palette repeats the four colours to fill its 256 entries, though pixels use
            // only indexes 0 to 3.
            const auto& c = kColours[i % 4];
            b.U8(c[0]), b.U8(c[1]), b.U8(c[2]);
            // Palette entries are 3 bytes long after a 12-byte header and 4 after the others.
            if (s.header != 12)
                b.U8(0);
        }
    b.Set32(10, static_cast<uint32_t>(b.out.size()));
    // Rows are padded to a multiple of 4 bytes: four 24-bit pixels make 96 bits, or 12 bytes,
    // while four 1-bit pixels still take 4.
    const size_t rowBytes = (w * s.bits + 31) / 32 * 4;
    for (int r = 0; r < h; ++r) {
        // r counts rows as stored, y as shown: a bottom-up file starts with y = 1.
        const int y = s.topDown ? r : h - 1 - r;
        std::vector<uint8_t> row(rowBytes, 0);
        for (int x = 0; x < w; ++x) {
            const int i = IndexAt(x, y, s.bits);
            const auto& c = kColours[i];
            if (s.bits <= 8) {
                // Pixels fill a byte from its high bits down: at 2 bits, x = 1 is shifted by 8 - 2
                // - 2 = 4.
                row[x * s.bits / 8] |= static_cast<uint8_t>(i << (8 - s.bits - x * s.bits % 8));
            } else if (s.bits == 24) {
                row[3 * x] = c[0], row[3 * x + 1] = c[1], row[3 * x + 2] = c[2];
            } else {
                const auto& m = s.masks;
                // Scales an 8-bit value to the width of the mask, rounded, and moves it there: 128
                // under 0xF000 gives (128 * 15 + 127) / 255 = 8, stored as 0x8000.
                auto place = [](uint32_t mask, uint8_t v) {
                    // An empty mask is a channel the format lacks; __builtin_ctz is undefined for
                    // 0.
                    if (!mask)
                        return 0u;
                    const int shift = __builtin_ctz(mask);
                    const uint32_t max = mask >> shift;
                    return ((v * max + 127) / 255) << shift;
                };
                // Without masks, 16 bits are read as 5-5-5 and 32 bits as 8-8-8 under an unused
                // top byte. The colours are in B, G, R, A order, so the red mask takes c[2].
                uint32_t v = s.compression == 3 ? place(m[0], c[2]) | place(m[1], c[1]) | place(m[2], c[0]) |
                                                      place(m[3], c[3])
                             : s.bits == 16 ? place(0x7C00, c[2]) | place(0x3E0, c[1]) | place(0x1F, c[0])
                                            : place(0xFF0000, c[2]) | place(0xFF00, c[1]) | place(0xFF, c[0]);
                for (int k = 0; k < s.bits / 8; ++k)
                    row[s.bits / 8 * x + k] = static_cast<uint8_t>(v >> (8 * k));
            }
        }
        b.out.insert(b.out.end(), row.begin(), row.end());
    }
    b.Set32(2, static_cast<uint32_t>(b.out.size()));
    return b.out;
}

TEST(BmpReader, EveryHeaderSizeAndDepth)
{
    const std::array<uint32_t, 4> m565 = {0xF800, 0x07E0, 0x001F, 0};
    const std::array<uint32_t, 4> m4444 = {0x0F00, 0x00F0, 0x000F, 0xF000};
    const std::array<uint32_t, 4> m8888 = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    const std::array<uint32_t, 4> none = {};
    std::vector<BmpSpec> specs;
    for (uint32_t header : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
        for (int bits : {1, 2, 4, 8, 24})
            specs.push_back({header, bits, 0, false, none});
    for (uint32_t header : {40u, 124u}) {
        specs.push_back({header, 16, 0, false, none});
        specs.push_back({header, 32, 0, false, none});
        specs.push_back({header, 8, 0, true, none});
        specs.push_back({header, 24, 0, true, none});
    }
    for (uint32_t header : {40u, 52u, 56u, 108u, 124u}) {
        specs.push_back({header, 16, 3, false, m565});
        specs.push_back({header, 32, 3, false, m8888});
    }
    for (uint32_t header : {56u, 108u, 124u})
        specs.push_back({header, 16, 3, true, m4444});

    for (const BmpSpec& s : specs) {
        SCOPED_TRACE("header " + std::to_string(s.header) + " bits " + std::to_string(s.bits) + " comp " +
                     std::to_string(s.compression) + (s.topDown ? " top-down" : ""));
        const auto bytes = BuildBmp(s);
        const auto bmp = DecodeBytes(Bytes(bytes));
        ASSERT_TRUE(bmp);
        ASSERT_EQ(bmp->width(), 4);
        ASSERT_EQ(bmp->height(), 2);
        const bool alpha = s.compression == 3 && s.masks[3] != 0 && s.header >= 56;
        const int tolerance = s.bits == 16 ? 9 : 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                const auto& c = kColours[IndexAt(x, y, s.bits)];
                const auto p = Px(*bmp, x, y);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(p[k], c[k], tolerance) << x << "," << y;
                EXPECT_NEAR(p[3], alpha ? c[3] : 255, tolerance) << x << "," << y;
            }
        // The depth rule reads only the header: real bit counts for 12 and 40, else 32.
        const int depth = BmpSourceDepth(Bytes(bytes));
        EXPECT_EQ(depth, s.header == 12 || s.header == 40 ? s.bits : 32);
    }
}

TEST(BmpReader, RunLengthEscapes)
{
    // 8-bit RLE, 4 x 3: an encoded run, an absolute run, a delta past an unpainted pixel, end.
    Builder b;
    b.U8('B'), b.U8('M'), b.U32(0), b.U32(0), b.U32(0);
    b.U32(40), b.U32(4), b.U32(3), b.U16(1), b.U16(8), b.U32(1), b.U32(0), b.U32(0), b.U32(0), b.U32(4),
        b.U32(0);
    for (const auto& c : kColours)
        b.U8(c[0]), b.U8(c[1]), b.U8(c[2]), b.U8(0);
    b.Set32(10, static_cast<uint32_t>(b.out.size()));
    const uint8_t stream[] = {4, 1, 0, 0,             // bottom row: 4 x green; end of line
                              0, 3, 2, 3, 1, 0, 0, 0, // absolute 3 (padded): blue white green; EOL
                              0, 2, 1, 0,             // delta: right 1
                              2, 3, 0, 1};            // 2 x white; end of picture
    b.out.insert(b.out.end(), std::begin(stream), std::end(stream));
    const auto bmp = DecodeBytes(Bytes(b.out));
    ASSERT_TRUE(bmp);
    const auto colour = [](int i) {
        const auto& c = kColours[i];
        return std::array<int, 4>{c[0], c[1], c[2], 255};
    };
    EXPECT_EQ(Px(*bmp, 0, 2), colour(1));
    EXPECT_EQ(Px(*bmp, 3, 2), colour(1));
    EXPECT_EQ(Px(*bmp, 0, 1), colour(2));
    EXPECT_EQ(Px(*bmp, 1, 1), colour(3));
    EXPECT_EQ(Px(*bmp, 2, 1), colour(1));
    EXPECT_EQ(Px(*bmp, 0, 0), colour(0)); // skipped by the delta: index 0
    EXPECT_EQ(Px(*bmp, 1, 0), colour(3));
    EXPECT_EQ(Px(*bmp, 2, 0), colour(3));
}

// File header and a 40- or 64-byte header of w x h with `bits` and `compression`; the pixels go
// right after it.
Builder HeaderOnly(uint32_t header, int w, int h, int bits, uint32_t compression, uint32_t sizeImage = 0)
{
    Builder b;
    b.U8('B'), b.U8('M'), b.U32(0), b.U32(0), b.U32(0);
    b.U32(header), b.U32(static_cast<uint32_t>(w)), b.U32(static_cast<uint32_t>(h)), b.U16(1),
        b.U16(static_cast<uint16_t>(bits)), b.U32(compression), b.U32(sizeImage), b.U32(0), b.U32(0),
        b.U32(0), b.U32(0);
    // The fields above fill 40 bytes. Longer headers are filled up with zeros, so that the pixel
    // offset set below lies right behind the full header.
    while (b.out.size() < 14 + header)
        b.U8(0);
    b.Set32(10, static_cast<uint32_t>(b.out.size()));
    return b;
}

// A run-length picture is only as wide as its stream can reach (2 bytes fill at most 255 pixels):
// one row of long runs opens however wide it is, a few bytes claiming a megapixel row do not.
TEST(BmpReader, RunLengthWidthBoundedByTheStream)
{
    const struct {
        int bits;
        int runs; // of 255 pixels, then the end of the picture
        int width;
        bool opens;
    } cases[] = {
        {8, 40, 40 * 255, true}, {4, 40, 40 * 255, true}, {8, 1, 255, true},
        {8, 0, 1 << 20, false},  {4, 1, 1 << 20, false},  {8, 40, 200 * 255, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "RLE" << c.bits << " " << c.runs << " runs, width " << c.width);
        Builder b;
        b.U8('B'), b.U8('M'), b.U32(0), b.U32(0), b.U32(0);
        b.U32(40), b.U32(uint32_t(c.width)), b.U32(1), b.U16(1), b.U16(uint16_t(c.bits)),
            b.U32(c.bits == 8 ? 1 : 2), b.U32(0), b.U32(0), b.U32(0), b.U32(4), b.U32(0);
        for (const auto& colour : kColours)
            b.U8(colour[0]), b.U8(colour[1]), b.U8(colour[2]), b.U8(0);
        b.Set32(10, static_cast<uint32_t>(b.out.size()));
        for (int r = 0; r < c.runs; ++r)
            b.U8(255), b.U8(c.bits == 8 ? 1 : 0x11); // index 1 (green), both nibbles for RLE4
        b.U8(0), b.U8(1);
        const auto bmp = DecodeBytes(Bytes(b.out));
        ASSERT_EQ(bmp.has_value(), c.opens);
        if (bmp) {
            EXPECT_EQ(bmp->width(), c.width);
            EXPECT_EQ(Px(*bmp, c.width - 1, 0), (std::array<int, 4>{0, 255, 0, 255}));
        }
    }
}

TEST(BmpReader, Os2RunLength24)
{
    // 4 x 2, bottom-up: a run of 1 and an absolute run of 3 (padded to a word), then a delta into
    // the top row and one pixel; the pixels around it are never painted.
    Builder b = HeaderOnly(64, 4, 2, 24, 4);
    const uint8_t stream[] = {1, 10, 20, 30,                         // run: B10 G20 R30
                              0, 3,  1,  2,  3, 4, 5, 6, 7, 8, 9, 0, // absolute: 3 pixels
                              0, 0,                                  // end of line
                              0, 2,  1,  0,                          // delta: right 1
                              1, 70, 80, 90, 0, 1};                  // one pixel; end
    b.out.insert(b.out.end(), std::begin(stream), std::end(stream));
    const auto bmp = DecodeBytes(Bytes(b.out));
    ASSERT_TRUE(bmp);
    using P = std::array<int, 4>;
    const P rows[2][4] = {{{0, 0, 0, 255}, {70, 80, 90, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}},
                          {{10, 20, 30, 255}, {1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Px(*bmp, x, y), rows[y][x]) << x << "," << y;
    // The same code in a Windows header is an embedded JPEG, and these bytes are none.
    Builder windows = HeaderOnly(40, 4, 2, 24, 4);
    windows.out.insert(windows.out.end(), std::begin(stream), std::end(stream));
    EXPECT_FALSE(DecodeBytes(Bytes(windows.out)));
}

TEST(BmpReader, SixtyFourBitLinearFixedPoint)
{
    // Channels are signed 2.13 fixed point in linear light: 8192 is 1.0.
    const struct {
        int16_t b, g, r, a;
        std::array<int, 4> shown;
    } cases[] = {
        {8192, 0, 8192, 8192, {255, 0, 255, 255}},
        {4096, 1024, 16384, 4096, {188, 99, 255, 128}}, // 0.5 and 0.125 through the sRGB curve
        {-8192, 8191, 0, 0, {0, 255, 0, 0}},
    };
    Builder b = HeaderOnly(40, 3, 1, 64, 0);
    for (const auto& c : cases)
        for (int16_t v : {c.b, c.g, c.r, c.a})
            b.U16(static_cast<uint16_t>(v));
    b.U32(0); // the row ends on a 4-byte boundary already; a spare word changes nothing
    const auto bmp = DecodeBytes(Bytes(b.out));
    ASSERT_TRUE(bmp);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(Px(*bmp, x, 0), cases[x].shown) << x;
}

class BmpEmbedded : public test::ScratchTest {};

TEST_F(BmpEmbedded, JpegAndPngInsideABmp)
{
    test::WriteBytes(Path("card.ppm"), test::TestCardPpm());
    Run("convert card.ppm card.png && convert card.ppm -quality 95 card.jpg");
    for (const auto& [file, compression] : {std::pair{"card.png", 5u}, std::pair{"card.jpg", 4u}}) {
        SCOPED_TRACE(file);
        const auto inner = test::ReadBytes(Path(file));
        const auto direct = DecodeBytes(Bytes(inner));
        ASSERT_TRUE(direct);
        // Both ways of giving the size: exact, and 0 for the rest of the file. The header's own 1 x 1
        // yields to the embedded picture's size.
        for (uint32_t sizeImage : {static_cast<uint32_t>(inner.size()), 0u}) {
            Builder b = HeaderOnly(124, 1, 1, 0, compression, sizeImage);
            b.out.insert(b.out.end(), inner.begin(), inner.end());
            const auto bmp = DecodeBytes(Bytes(b.out));
            ASSERT_TRUE(bmp);
            ASSERT_EQ(bmp->width(), 64);
            EXPECT_EQ(test::MaxDifference(*bmp, *direct), 0);
        }
        // The other kind's code, or a cut-off file, is refused.
        Builder wrong = HeaderOnly(40, 1, 1, 0, compression == 4 ? 5 : 4);
        wrong.out.insert(wrong.out.end(), inner.begin(), inner.end());
        EXPECT_FALSE(DecodeBytes(Bytes(wrong.out)));
        Builder cut = HeaderOnly(40, 1, 1, 0, compression);
        cut.out.insert(cut.out.end(), inner.begin(), inner.begin() + 40);
        EXPECT_FALSE(DecodeBytes(Bytes(cut.out)));
    }
}

TEST(BmpReader, RefusesHugeTruncatedAndMalformedHeaders)
{
    const std::array<uint32_t, 4> none = {};
    const auto good = BuildBmp({40, 24, 0, false, none});
    auto huge = good;
    huge[18] = 0x60, huge[19] = 0xEA, huge[22] = 0x60, huge[23] = 0xEA; // 60000 x 60000
    EXPECT_FALSE(DecodeBytes(Bytes(huge)));
    for (size_t cut : {size_t{10}, size_t{20}, size_t{54}, good.size() - 1})
        EXPECT_FALSE(DecodeBytes(Bytes(good.data(), cut))) << cut;
    auto badDepth = good;
    badDepth[28] = 7;
    EXPECT_FALSE(DecodeBytes(Bytes(badDepth)));
    auto badHeader = good;
    badHeader[14] = 41;
    EXPECT_FALSE(DecodeBytes(Bytes(badHeader)));
    auto intMin = good;
    intMin[22] = 0, intMin[23] = 0, intMin[24] = 0, intMin[25] = 0x80; // height INT32_MIN
    EXPECT_FALSE(DecodeBytes(Bytes(intMin)));
    EXPECT_EQ(BmpSourceDepth(Bytes(good.data(), 16)), -1);
    EXPECT_EQ(BmpSourceDepth(std::string("/nonexistent/file.bmp")), -1);
}

} // namespace
} // namespace lumo
