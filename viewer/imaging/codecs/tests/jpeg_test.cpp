#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

class JpegReader : public test::ScratchTest {};

TEST_F(JpegReader, ColourGreyAndAdobeCmyk)
{
    test::WriteBytes(Path("card.ppm"), test::TestCardPpm());
    Run("cjpeg -quality 100 -sample 1x1 -outfile rgb.jpg card.ppm");
    Run("cjpeg -quality 100 -grayscale -outfile grey.jpg card.ppm");
    Run("convert card.ppm -colorspace CMYK -quality 100 cmyk.jpg");
    Run("cjpeg -quality 100 -progressive -outfile progressive.jpg card.ppm");
    const struct {
        const char* file;
        bool grey;
        int tolerance;
    } cases[] = {
        {"rgb.jpg", false, 4}, {"grey.jpg", true, 3}, {"cmyk.jpg", false, 6}, {"progressive.jpg", false, 4}};
    for (const auto& c : cases) {
        const auto bmp = DecodeFile(Path(c.file));
        ASSERT_TRUE(bmp) << c.file;
        EXPECT_EQ(bmp->width(), 64);
        EXPECT_EQ(bmp->height(), 48);
        EXPECT_LE(test::DifferenceFromCard(*bmp, c.grey), c.tolerance) << c.file;
        EXPECT_TRUE(bmp->knownOpaque()) << c.file;
        for (size_t i = 3; i < bmp->sizeBytes(); i += 4)
            ASSERT_EQ(bmp->data()[i], 255) << c.file;
    }
    // CMYK really is what the file holds (four components with Adobe's marker).
    const auto cmyk = test::ReadBytes(Path("cmyk.jpg"));
    EXPECT_NE(std::search(cmyk.begin(), cmyk.end(), std::begin("Adobe"), std::end("Adobe") - 1), cmyk.end());
}

// Shrinking while decoding picks the smallest of 1/8, 1/4 and 1/2 that covers the size the
// picture will be shown at, gives the same pixels as the library's own tool at that scale, and
// names the source's size.
TEST_F(JpegReader, ReducedDecodeCoversTheShownSize)
{
    test::WriteBytes(Path("card.ppm"), test::TestCardPpm());
    Run("cjpeg -quality 95 -outfile rgb.jpg card.ppm");
    Run("convert card.ppm -colorspace CMYK -quality 100 cmyk.jpg");
    const struct {
        const char* file;
        Size shown;
        int eighths; // of the size the decoder makes; 8: whole
    } cases[] = {
        {"rgb.jpg", {8, 6}, 1},    {"rgb.jpg", {9, 6}, 2},   {"rgb.jpg", {16, 12}, 2},
        {"rgb.jpg", {16, 13}, 3},  {"rgb.jpg", {32, 24}, 4}, {"rgb.jpg", {33, 1}, 5},
        {"rgb.jpg", {56, 42}, 7},  {"rgb.jpg", {57, 1}, 8},  {"rgb.jpg", {64, 48}, 8},
        {"cmyk.jpg", {20, 10}, 3},
    };
    for (const auto& c : cases) {
        const std::string at = std::string(c.file) + " at " + std::to_string(c.shown.width) + "x" +
                               std::to_string(c.shown.height);
        Size asked;
        const auto bmp = DecodeFile(Path(c.file), DecodeOptions{.shown = [&](int w, int h) {
                                        asked = {w, h};
                                        return c.shown;
                                    }});
        ASSERT_TRUE(bmp) << at;
        EXPECT_EQ(asked, (Size{64, 48})) << at;
        EXPECT_EQ(bmp->width(), 64 * c.eighths / 8) << at;
        EXPECT_EQ(bmp->height(), 48 * c.eighths / 8) << at;
        EXPECT_EQ(bmp->reduced(), c.eighths < 8) << at;
        EXPECT_EQ(bmp->fullWidth(), 64) << at;
        EXPECT_EQ(bmp->fullHeight(), 48) << at;
        EXPECT_TRUE(bmp->knownOpaque()) << at;
        if (std::string(c.file) == "rgb.jpg") {
            // The decoder's own scaled inverse DCT, as djpeg makes it.
            const std::string reference = "ref" + std::to_string(c.eighths) + ".bmp";
            Run("djpeg -scale " + std::to_string(c.eighths) + "/8 -bmp -outfile " + reference + " rgb.jpg");
            const auto expected = DecodeFile(Path(reference));
            ASSERT_TRUE(expected) << at;
            EXPECT_EQ(test::MaxDifference(*bmp, *expected), 0) << at;
        }
    }
    // Formats that cannot shrink while decoding give the whole picture.
    Run("convert card.ppm card.bmp");
    const auto bmp = DecodeFile(Path("card.bmp"), DecodeOptions{.shown = [](int, int) {
                                    return Size{8, 6};
                                }});
    ASSERT_TRUE(bmp);
    EXPECT_FALSE(bmp->reduced());
    EXPECT_EQ(bmp->width(), 64);
}

TEST_F(JpegReader, HugeHeaderAndTruncationFailCleanly)
{
    test::WriteBytes(Path("card.ppm"), test::TestCardPpm());
    Run("cjpeg -baseline -outfile card.jpg card.ppm");
    auto bytes = test::ReadBytes(Path("card.jpg"));
    // SOF0 holds height and width at +5 and +7; 60000 x 60000 is beyond the pixel budget.
    const uint8_t sofMarker[] = {0xFF, 0xC0};
    const auto sof = std::search(bytes.begin(), bytes.end(), std::begin(sofMarker), std::end(sofMarker));
    ASSERT_NE(sof, bytes.end());
    auto huge = bytes;
    const size_t at = static_cast<size_t>(sof - bytes.begin());
    huge[at + 5] = huge[at + 7] = 0xEA;
    huge[at + 6] = huge[at + 8] = 0x60;
    EXPECT_FALSE(DecodeBytes(Bytes(huge)));
    // Cut inside the headers: nothing. Cut inside the scan: the decoder fills in the rest.
    for (size_t cut : {size_t{3}, size_t{20}, at + 4})
        EXPECT_FALSE(DecodeBytes(Bytes(bytes.data(), cut))) << cut;
    EXPECT_TRUE(DecodeBytes(Bytes(bytes.data(), bytes.size() - 40)));
    bytes.resize(bytes.size() / 2);
    for (uint8_t& b : bytes)
        b ^= 0x5A;
    EXPECT_FALSE(DecodeBytes(Bytes(bytes)));
}

// ---- Exif --------------------------------------------------------------------------------

// SOI, an optional JFIF APP0, then APP1 with an Exif block whose IFD0 holds a dummy tag and then
// Orientation = `value`.
std::vector<uint8_t> ExifJpeg(uint16_t value, bool bigEndian, bool app0)
{
    std::vector<uint8_t> out = {0xFF, 0xD8};
    if (app0)
        out.insert(out.end(), {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    std::vector<uint8_t> tiff;
    auto u16 = [&](uint16_t v) {
        if (bigEndian)
            tiff.insert(tiff.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
        else
            tiff.insert(tiff.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    };
    auto u32 = [&](uint32_t v) {
        if (bigEndian)
            u16(static_cast<uint16_t>(v >> 16)), u16(static_cast<uint16_t>(v));
        else
            u16(static_cast<uint16_t>(v)), u16(static_cast<uint16_t>(v >> 16));
    };
    tiff.insert(tiff.end(), bigEndian ? std::initializer_list<uint8_t>{'M', 'M'}
                                      : std::initializer_list<uint8_t>{'I', 'I'});
    u16(42), u32(8), u16(2);
    u16(0x010F), u16(2), u32(4), u32(0x41424300); // Make "ABC"
    u16(0x0112), u16(3), u32(1), u16(value), u16(0);
    u32(0);
    const size_t length = 2 + 6 + tiff.size();
    out.insert(out.end(), {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
    out.insert(out.end(), tiff.begin(), tiff.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// A progressive file whose second scan is repeated `copies` more times before EOI. libjpeg reads a
// repeated scan again (it only warns), a pass over the whole picture each time.
std::vector<uint8_t> WithRepeatedScan(const std::vector<uint8_t>& jpeg, int copies)
{
    const uint8_t sosMarker[] = {0xFF, 0xDA};
    const auto first = std::search(jpeg.begin(), jpeg.end(), std::begin(sosMarker), std::end(sosMarker));
    const auto second = first == jpeg.end()
                            ? first
                            : std::search(first + 2, jpeg.end(), std::begin(sosMarker), std::end(sosMarker));
    if (second == jpeg.end()) {
        ADD_FAILURE() << "fewer than two scans";
        return {};
    }
    // The scan runs to the next marker: 0xFF followed by neither a stuffed 0 nor a restart.
    auto end = second + 2;
    while (end + 1 < jpeg.end() && !(end[0] == 0xFF && end[1] != 0 && (end[1] < 0xD0 || end[1] > 0xD7)))
        ++end;
    EXPECT_TRUE(end + 2 == jpeg.end()) << "the scan is not the last one";
    std::vector<uint8_t> out(jpeg.begin(), jpeg.end() - 2);
    for (int i = 0; i < copies; ++i)
        out.insert(out.end(), second, end);
    out.insert(out.end(), jpeg.end() - 2, jpeg.end());
    return out;
}

TEST_F(JpegReader, AThousandScansAreReadAndMoreAreRefused)
{
    test::WriteBytes(Path("card.ppm"), test::TestCardPpm());
    // Two scans: the DC coefficients, then every AC coefficient of the one component.
    Run("printf '0: 0-0, 0, 0;\\n0: 1-63, 0, 0;\\n' > scans.txt && cjpeg -grayscale -scans scans.txt "
        "-outfile card.jpg card.ppm");
    const auto bytes = test::ReadBytes(Path("card.jpg"));
    const auto card = DecodeBytes(Bytes(bytes));
    ASSERT_TRUE(card);
    const auto thousand = DecodeBytes(Bytes(WithRepeatedScan(bytes, 998)));
    ASSERT_TRUE(thousand);
    EXPECT_EQ(test::MaxDifference(*card, *thousand), 0);
    EXPECT_FALSE(DecodeBytes(Bytes(WithRepeatedScan(bytes, 999))));
}

TEST(Exif, AllEightOrientationsInBothByteOrders)
{
    const struct {
        int rotation;
        bool mirror;
    } view[9] = {{0, false}, {0, false},  {0, true},   {180, false}, {180, true},
                 {90, true}, {90, false}, {270, true}, {270, false}};
    for (bool big : {false, true})
        for (bool app0 : {false, true})
            for (uint16_t v = 1; v <= 8; ++v) {
                SCOPED_TRACE(std::to_string(v) + (big ? " MM" : " II") + (app0 ? " after APP0" : ""));
                const auto bytes = ExifJpeg(v, big, app0);
                const uint32_t raw = ReadExifOrientation(Bytes(bytes));
                // A big-endian SHORT read as the whole 32-bit field lands in the upper half.
                EXPECT_EQ(raw, big ? uint32_t{v} << 16 : v);
                int rotation = -1;
                bool mirror = !view[v].mirror;
                ASSERT_TRUE(OrientationToView(raw, rotation, mirror));
                EXPECT_EQ(rotation, view[v].rotation);
                EXPECT_EQ(mirror, view[v].mirror);
            }
}

TEST(Exif, MissingOrBrokenBlocksGiveZero)
{
    const auto good = ExifJpeg(6, false, true);
    for (size_t cut = 0; cut < good.size() - 2; ++cut)
        EXPECT_EQ(ReadExifOrientation(Bytes(good.data(), cut)), cut >= 64 ? 6u : 0u) << cut;
    auto notJpeg = good;
    notJpeg[1] = 0xD9;
    EXPECT_EQ(ReadExifOrientation(Bytes(notJpeg)), 0u);
    auto notExif = good;
    notExif[22 + 4] = 'e';
    EXPECT_EQ(ReadExifOrientation(Bytes(notExif)), 0u);
    auto farIfd = ExifJpeg(3, true, false);
    farIfd[2 + 4 + 6 + 4] = 0x7F; // IFD0 offset far beyond the data
    EXPECT_EQ(ReadExifOrientation(Bytes(farIfd)), 0u);

    // Values outside the table leave the view alone; 0 and 0x10000 mean "normal".
    int rotation = 90;
    bool mirror = true;
    EXPECT_FALSE(OrientationToView(9, rotation, mirror));
    EXPECT_FALSE(OrientationToView(0x90000, rotation, mirror));
    EXPECT_FALSE(OrientationToView(0x60001, rotation, mirror));
    EXPECT_EQ(rotation, 90);
    EXPECT_TRUE(mirror);
    for (uint32_t normal : {0u, 1u, 0x10000u}) {
        rotation = 90, mirror = true;
        EXPECT_TRUE(OrientationToView(normal, rotation, mirror));
        EXPECT_EQ(rotation, 0);
        EXPECT_FALSE(mirror);
    }
}

TEST_F(JpegReader, ExifInARealFileIsReadAndTheFileStillDecodes)
{
    test::WriteBytes(Path("card.ppm"), test::TestCardPpm());
    Run("cjpeg -outfile card.jpg card.ppm");
    auto bytes = test::ReadBytes(Path("card.jpg"));
    // Put an Exif APP1 straight after the JFIF APP0 that cjpeg wrote.
    ASSERT_EQ(bytes[3], 0xE0);
    const size_t app0End = 4 + (bytes[4] << 8 | bytes[5]);
    auto exif = ExifJpeg(8, true, false);
    bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(app0End), exif.begin() + 2, exif.end() - 2);
    EXPECT_EQ(ReadExifOrientation(Bytes(bytes)), 0x80000u);
    int rotation = 0;
    bool mirror = true;
    ASSERT_TRUE(OrientationToView(ReadExifOrientation(Bytes(bytes)), rotation, mirror));
    EXPECT_EQ(rotation, 270);
    EXPECT_FALSE(mirror);
    const auto bmp = DecodeBytes(Bytes(bytes));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width(), 64);
}

} // namespace
} // namespace lumo
