/*
 * Builds device-independent bitmaps by hand, as an info block and a pixel block, and passes them
 * to BitmapFromDib. For good input, InfoBlock and PackRows turn a DibCase into the two blocks, and
 * PixelAt reads the result back for comparison with the expected colours. Each case runs with its
 * rows stored in both orders, and the picture must come out the same. For bad input, headers that
 * promise more than their blocks hold, or ask for an unsupported format, must give no picture and
 * no read outside the blocks.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "plugin_api/plugin_api.h"
#include "viewer/imaging/dib.h"
#include "viewer/imaging/tests/test_support.h"

using namespace lumo;
using namespace lumo::test;

namespace {

// Rows padded to 4 bytes; `values` are top-down, each an index (8 bits or fewer), a 16-bit word,
// 0xRRGGBB (24) or 0xAARRGGBB (32).
std::vector<uint8_t> PackRows(int width, int height, int bitCount, const std::vector<uint32_t>& values,
                              bool bottomUp)
{
    // Rounds the row up to whole 32-bit words: three 24-bit pixels are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes.
    const size_t rowBytes = ((size_t(width) * bitCount + 31) / 32) * 4;
    std::vector<uint8_t> bits(rowBytes * height, 0);
    for (int y = 0; y < height; ++y) {
        // Bottom-up storage puts the top line, y = 0, in the last row of the block.
        uint8_t* row = bits.data() + rowBytes * (bottomUp ? height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            const uint32_t v = values[size_t(y) * width + x];
            if (bitCount <= 8) {
                const int perByte = 8 / bitCount;
                // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0. The values are ORed in, so the block must start zeroed and a value must
                // fit its bit count.
                row[x / perByte] |= uint8_t(v << (8 - bitCount * (1 + x % perByte)));
            } else {
                // Lowest byte first, so 0x102030 is stored as 30 20 10: blue, green, red.
                for (int b = 0; b < bitCount / 8; ++b)
                    row[x * bitCount / 8 + b] = uint8_t(v >> (8 * b));
            }
        }
    }
    return bits;
}

// Puts the bytes blue, green, red, alpha together as 0xAARRGGBB. Alpha is widened first because
// shifting it by 24 as an int could reach the sign bit.
uint32_t PixelAt(const Bitmap& b, int x, int y)
{
    const uint8_t* p = b.row(y) + 4 * x;
    return uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
}

// One 3 x 2 picture in a given format, with the pixels as stored and as they should come out.
struct DibCase {
    const char* name;
    int bitCount;
    std::vector<uint32_t> palette; // 0xRRGGBB
    // Zero stands for the full table of the depth, such as 256 entries at 8 bits.
    uint32_t colorsUsed;
    // 0 is plain pixels and 3 is bit fields, which need the masks below.
    uint32_t compression;
    std::vector<uint32_t> masks;    // bit fields (R, G, B)
    std::vector<uint32_t> values;   // 3 x 2, top-down
    std::vector<uint32_t> expected; // 0xAARRGGBB
};

// Lays the block out in the order a reader expects: header, then masks, then colour table. A
// negative height marks the rows as top-down. The width is fixed at 3 to match the cases.
std::vector<uint8_t> InfoBlock(const DibCase& c, int height)
{
    std::vector<uint8_t> info = DibHeader(3, height, c.bitCount, c.colorsUsed, c.compression);
    for (uint32_t m : c.masks)
        for (int b = 0; b < 4; ++b)
            info.push_back(uint8_t(m >> (8 * b)));
    // Table entries are stored blue, green, red and a zero byte.
    for (uint32_t rgb : c.palette) {
        info.push_back(uint8_t(rgb));
        info.push_back(uint8_t(rgb >> 8));
        info.push_back(uint8_t(rgb >> 16));
        info.push_back(0);
    }
    return info;
}

// Every entry differs in red and green, so a wrong index shows up; entry 1 is 0x01FE00. The count
// must not pass 256, or 255 - i turns negative.
std::vector<uint32_t> Ramp(int n)
{
    std::vector<uint32_t> p;
    for (int i = 0; i < n; ++i)
        p.push_back(uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i / 2));
    return p;
}

} // namespace

TEST(BitmapFromDib, EveryDepthBothRowOrders)
{
    const uint32_t O = 0xFF000000; // opaque
    // Narrow channels are stretched to the full 0 to 255: in 5-5-5, 0x4210 holds 16 of 31 in each
    // channel and gives 0x84; in 5-6-5, 0x0400 is green 32 of 63 and gives 0x82. The 32-bit fields
    // case puts the masks in an unusual order, so 0x11223344 reads as red 33, green 22, blue 11,
    // and the byte outside the masks is dropped, with the pixel made opaque.
    const std::vector<DibCase> cases = {
        {"1-bit",
         1,
         {0x0A141E, 0xC86432},
         0,
         0,
         {},
         {1, 0, 1, 0, 1, 1},
         {O | 0xC86432, O | 0x0A141E, O | 0xC86432, O | 0x0A141E, O | 0xC86432, O | 0xC86432}},
        {"4-bit",
         4,
         Ramp(16),
         0,
         0,
         {},
         {1, 2, 15, 3, 0, 7},
         {O | Ramp(16)[1], O | Ramp(16)[2], O | Ramp(16)[15], O | Ramp(16)[3], O | Ramp(16)[0],
          O | Ramp(16)[7]}},
        {"8-bit",
         8,
         Ramp(256),
         0,
         0,
         {},
         {255, 1, 2, 3, 128, 5},
         {O | Ramp(256)[255], O | Ramp(256)[1], O | Ramp(256)[2], O | Ramp(256)[3], O | Ramp(256)[128],
          O | Ramp(256)[5]}},
        // A short colour table: an index past it paints black.
        {"8-bit, 3 colours",
         8,
         Ramp(3),
         3,
         0,
         {},
         {0, 1, 2, 3, 200, 1},
         {O | Ramp(3)[0], O | Ramp(3)[1], O | Ramp(3)[2], O, O, O | Ramp(3)[1]}},
        {"16-bit 5-5-5",
         16,
         {},
         0,
         0,
         {},
         {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x0000, 0x4210},
         {O | 0xFF0000, O | 0x00FF00, O | 0x0000FF, O | 0xFFFFFF, O, O | 0x848484}},
        {"16-bit 5-6-5 fields",
         16,
         {},
         0,
         3,
         {0xF800, 0x07E0, 0x001F},
         {0xF800, 0x07E0, 0x001F, 0xFFFF, 0, 0x0400},
         {O | 0xFF0000, O | 0x00FF00, O | 0x0000FF, O | 0xFFFFFF, O, O | 0x008200}},
        {"24-bit",
         24,
         {},
         0,
         0,
         {},
         {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203},
         {O | 0x102030, O | 0x405060, O | 0x708090, O | 0xA0B0C0, O | 0xD0E0F0, O | 0x010203}},
        // The fourth byte of 32-bit pixels stays: the host decides later whether it means alpha.
        {"32-bit",
         32,
         {},
         0,
         0,
         {},
         {0x80102030, 0xFF405060, 0x00708090, 0x12A0B0C0, 0xFFD0E0F0, 0x01010203},
         {0x80102030, 0xFF405060, 0x00708090, 0x12A0B0C0, 0xFFD0E0F0, 0x01010203}},
        {"32-bit fields",
         32,
         {},
         0,
         3,
         {0x0000FF00, 0x00FF0000, 0xFF000000},
         {0x11223344, 0, 0, 0, 0, 0xFFFFFFFF},
         {O | 0x332211, O, O, O, O, O | 0xFFFFFF}},
        // Channels wider than 8 bits round to the nearest level, as a BMP file's do: green 3 of
        // 1023 is 1, where dropping the low bits would give 0.
        {"32-bit 10-10-10 fields",
         32,
         {},
         0,
         3,
         {0x3FF00000, 0x000FFC00, 0x000003FF},
         {1023u << 20 | 3u << 10 | 514u, 0, 0x3FFFFFFF, 0, 0, 0},
         {O | 0xFF0180, O, O | 0xFFFFFF, O, O, O}},
    };
    for (const DibCase& c : cases) {
        for (bool bottomUp : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (bottomUp ? " bottom-up" : " top-down"));
            // The sign of the height and the order of the packed rows must change together; the
            // expected pixels stay the same for both.
            const std::vector<uint8_t> info = InfoBlock(c, bottomUp ? 2 : -2);
            const std::vector<uint8_t> bits = PackRows(3, 2, c.bitCount, c.values, bottomUp);
            std::optional<DibPicture> dib = BitmapFromDib(info.data(), info.size(), bits.data(), bits.size());
            ASSERT_TRUE(dib);
            // The depth reported is that of the source, although the bitmap itself always has 32
            // bits per pixel.
            EXPECT_EQ(dib->bitCount, c.bitCount);
            ASSERT_EQ(dib->bitmap.width(), 3);
            ASSERT_EQ(dib->bitmap.height(), 2);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(PixelAt(dib->bitmap, i % 3, i / 3), c.expected[i]) << "pixel " << i;
        }
    }
}

TEST(BitmapFromDib, HeadersThatLieAboutTheirBlocksGiveNothing)
{
    // Two 24-bit pixels take 6 bytes, padded to 8 per row, so the block is 16 bytes and a third
    // row would need 24.
    const std::vector<uint8_t> bits24(8 * 2, 0x55); // exactly 2 rows of a 2-pixel 24-bit picture
    auto header = [](int w, int h, int bpp, uint32_t used = 0, uint32_t compression = 0) {
        return DibHeader(w, h, bpp, used, compression);
    };
    // Byte 0 is the low byte of the header's own size field, so writing it alone changes the size
    // claimed while the block keeps its 40 bytes.
    std::vector<uint8_t> biSizeTooLong = header(2, 2, 24);
    biSizeTooLong[0] = 200;
    std::vector<uint8_t> biSizeTooShort = header(2, 2, 24);
    biSizeTooShort[0] = 12;
    std::vector<uint8_t> paletteMissing = header(2, 2, 8); // 256 colours claimed, none present
    // At four bytes an entry, 0x40000000 colours come to 2^32 bytes, which wraps to 0 in 32-bit
    // arithmetic and would seem to fit.
    std::vector<uint8_t> manyColours = header(2, 2, 8, 0x40000000);
    // Compression 3 calls for three masks, 12 bytes, after the header, and the block ends before
    // them.
    std::vector<uint8_t> fieldsMissing = header(2, 2, 32, 0, 3);
    std::vector<uint8_t> v5 = header(2, 2, 24);
    v5[0] = 124; // a longer header than the block holds
    // Apart from the size cases, the pixel block is large enough, so the refusal must come from
    // the header: 8-bit rows need 8 of the 16 bytes and 32-bit rows exactly 16. INT32_MIN is there
    // because it has no positive counterpart in an int, so merely flipping its sign overflows.
    struct Case {
        const char* name;
        std::vector<uint8_t> info;
        size_t bitsSize;
    } cases[] = {
        {"rows beyond the pixel block", header(2, 3, 24), bits24.size()},
        {"pixel block one byte short", header(2, 2, 24), bits24.size() - 1},
        {"huge height", header(2, 0x7FFFFFFF, 24), bits24.size()},
        {"most negative height", header(2, INT32_MIN, 24), bits24.size()},
        {"huge width", header(0x7FFFFFFF, 1, 24), bits24.size()},
        {"zero width", header(0, 2, 24), bits24.size()},
        {"zero height", header(2, 0, 24), bits24.size()},
        {"header size past the block", biSizeTooLong, bits24.size()},
        {"header size below 40", biSizeTooShort, bits24.size()},
        {"V5 size in a 40-byte block", v5, bits24.size()},
        {"palette not in the block", paletteMissing, bits24.size()},
        {"colour count overflowing", manyColours, bits24.size()},
        {"bit fields not in the block", fieldsMissing, bits24.size()},
        {"2 bits per pixel", header(2, 2, 2), bits24.size()},
        {"RLE", header(2, 2, 8, 0, 1), bits24.size()},
        {"info block shorter than a header", std::vector<uint8_t>(39, 0), bits24.size()},
    };
    for (const Case& c : cases) {
        // Exact-size copies, so AddressSanitizer sees any read past either block.
        std::vector<uint8_t> info(c.info);
        // Allocated at the exact size, 15 bytes in the short case, since a larger buffer would
        // hide a read past the end.
        std::unique_ptr<uint8_t[]> bits(new uint8_t[c.bitsSize]);
        std::memcpy(bits.get(), bits24.data(), c.bitsSize);
        EXPECT_FALSE(BitmapFromDib(info.data(), info.size(), bits.get(), c.bitsSize)) << c.name;
    }
    // A null info block with a believable size must be refused before the header is read.
    EXPECT_FALSE(BitmapFromDib(nullptr, 40, bits24.data(), bits24.size()));
}
