/*
 * Checks the TIFF decoder against pictures whose right pixels are known: a generated test card,
 * raw samples written beside each fixture, and a plain decode of the same source. Fixtures are
 * made in the test's scratch folder by outside tools, then decoded by path or from bytes. A case
 * list written by a script drives the largest test, which re-encodes each listed file in the ways
 * its kind allows. Broken input comes from cutting good files short or patching a directory entry.
 * The depth reader is also fed directories built byte by byte, which need no tool.
 */
#include <cstdio>
#include <fstream>

#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

// Gives the tests below a scratch folder and Run; the depth test on hand-built bytes does without
// it.
class TiffReader : public test::ScratchTest {};

// The byte order the file name promises ("be" files are Motorola order).
bool StartsWithOrder(const std::vector<uint8_t>& bytes, const std::string& name)
{
    // Fewer than two bytes hold no byte order mark, and the check fails without reading them.
    if (bytes.size() < 2)
        return false;
    const bool big = bytes[0] == 'M';
    // The conditional binds looser than ||, so the whole chain of names picks the expected order.
    // Names such as "le.tif" and "grey.tif" fall to the last branch and must not begin with 'M'.
    return name.rfind("be", 0) == 0 || name.rfind("rgba", 0) == 0 || name.rfind("lzw", 0) == 0 ? big : !big;
}

// Each case converts the same card with other options, then checks byte order, depth and pixels,
// so a failure points at one layout. The depth expected is the bits of a whole pixel: three
// samples of 16 bits make 48.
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
        // Confirms that the tool obeyed the endian option; otherwise a case could pass without
        // trying the byte order it is there for.
        ASSERT_TRUE(StartsWithOrder(bytes, c.file));
        const auto bmp = DecodeFile(Path(c.file));
        ASSERT_TRUE(bmp);
        ASSERT_EQ(bmp->width(), 64);
        EXPECT_EQ(TiffSourceDepth(Path(c.file)), c.depth);
        if (c.grey) {
            // ImageMagick picks its own grey weights: compare with the samples it stored.
            Run(std::string("convert ") + c.file + " -depth 8 gray:grey.raw");
            const auto grey = test::ReadBytes(Path("grey.raw"));
            // One byte per pixel, 64 x 48 = 3072, checked before the loop below indexes the
            // samples by pixel number.
            ASSERT_EQ(grey.size(), 64u * 48);
            int worst = 0;
            // Blue, green and red must each equal the stored grey sample exactly; alpha, at k = 3,
            // is left out.
            for (int i = 0; i < 64 * 48; ++i)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(bmp->data()[4 * i + k] - grey[i]));
            EXPECT_EQ(worst, 0);
        } else if (c.alpha < 0) {
            EXPECT_LE(test::DifferenceFromCard(*bmp), 1);
        } else {
            // Colours come back straight, not multiplied by their alpha.
            const auto p = test::Px(*bmp, 63, 47);
            // The last pixel of the card has red 63 * 255 / 63 = 255, green 47 * 255 / 47 = 255
            // and blue 128. Multiplied by an alpha of 128 the red would come back near 128, far
            // outside the tolerance of 2.
            EXPECT_NEAR(p[3], c.alpha, 1);
            EXPECT_NEAR(p[2], 255, 2);
            EXPECT_NEAR(p[1], 255, 2);
            EXPECT_NEAR(p[0], 128, 2);
        }
        // The path and the memory route must give the same picture to the last bit.
        const auto fromMemory = DecodeBytes(Bytes(bytes));
        ASSERT_TRUE(fromMemory);
        EXPECT_EQ(test::MaxDifference(*bmp, *fromMemory), 0);
    }
}

// ---- every sample layout, against numpy's reading of the samples written ------------------

struct TiffCase {
    // The fields stand in the order of a line in cases.txt. The file and page together name the
    // .bgra file with the expected pixels, tolerance is the largest channel difference allowed,
    // and kind selects the encodings to try.
    std::string file;
    int page = 0, width = 0, height = 0, tolerance = 0;
    std::string kind;
};

// Runs the script that fills the folder with TIFF files, expected pixels and cases.txt, and
// returns the parsed list. Some callers want just the files and drop the list.
std::vector<TiffCase> MakeTiffCases(const std::string& folder)
{
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has one
    // to return. The script gets "." as its folder since RunIn has already changed into it.
    EXPECT_EQ(test::RunIn(folder, "/usr/bin/python3 " LUMO_SOURCE_DIR
                                  "/viewer/imaging/codecs/tests/make_tiff_cases.py ."),
              0);
    std::vector<TiffCase> cases;
    std::ifstream in(folder + "/cases.txt");
    // Fields are split at white space, so a name or kind can't contain a blank. Reading stops at
    // the first line that doesn't parse, which leaves a short list rather than an error.
    for (TiffCase c; in >> c.file >> c.page >> c.width >> c.height >> c.tolerance >> c.kind;)
        cases.push_back(c);
    return cases;
}

// Largest channel difference from the expected BGRA; -1 when the sizes differ.
int DifferenceFromExpected(const Bitmap& b, const TiffCase& c, const std::vector<uint8_t>& expected)
{
    // Equal sizes keep the loop below inside both buffers. A missing .bgra file reads as no bytes
    // and so ends here as well.
    if (b.width() != c.width || b.height() != c.height || expected.size() != b.sizeBytes())
        return -1;
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(int{b.data()[i]} - expected[i]));
    return worst;
}

// Decodes one page and turns it by the orientation it reports, because the expected pixels are
// stored upright. No page gives no bitmap.
std::optional<Bitmap> DecodePage(const std::vector<uint8_t>& bytes, int page)
{
    std::optional<DecodedFrame> picked = PickTiffPage(Bytes(bytes), page);
    if (!picked)
        return std::nullopt;
    return test::Upright(std::move(picked->bitmap));
}

// Crosses the script's files with the encodings that suit their kind and compares each decoded
// page with the same expected pixels, whatever the encoding.
TEST_F(TiffReader, EverySampleLayoutAndEncoding)
{
    const std::string folder = scratch_.Path();
    const std::vector<TiffCase> cases = MakeTiffCases(folder);
    // A script that failed or stopped early would leave few cases and let the loops pass with
    // little tried.
    ASSERT_GT(cases.size(), 50u);
    // Re-encodings by libtiff's own tool, each for the kinds of file it can hold. "" is the file
    // as our writer made it.
    const struct {
        // Flags for tiffcp, and the kinds, separated by single blanks, of the files to re-encode
        // with them.
        const char* options;
        const char* kinds;
    } encodings[] = {
        {"", "int int8 bilevel float ycbcr lab orient pages planes planes16"},
        {"-c lzw", "int int8 bilevel float lab orient pages planes planes16"},
        {"-c zip", "int int8 bilevel float planes planes16"},
        {"-c packbits", "int int8 bilevel"},
        {"-c lzma", "int int8 float"},
        {"-c zstd", "int int8 float planes"},
        {"-c lerc", "int8"},
        {"-c lzw:2", "int8"},
        {"-c zip:3", "float"},
        {"-t -w 16 -l 16", "int int8 bilevel float lab orient pages"},
        {"-p separate", "int8"},
        {"-p separate -t -w 16 -l 32 -c zip", "int8"},
        {"-f lsb2msb", "int bilevel"},
        {"-B", "int int8 bilevel float lab orient pages planes planes16"},
        {"-B -c lzw -p separate", "int8"},
        {"-r 3", "int int8 float planes16"},
        {"-c g3", "bilevel"},
        {"-c g3:2d", "bilevel"},
        {"-c g4", "bilevel"},
        // The high dynamic range codings, from floats of CIE XYZ or luminance alone.
        {"-c sgilog", "logluv logl"},
        {"-c sgilog24", "logluv"},
    };
    // Read once, keyed by file and page such as "pages3.tif.1", since a case comes round again
    // under several encodings.
    std::map<std::string, std::vector<uint8_t>> expected;
    for (const TiffCase& c : cases)
        expected[c.file + "." + std::to_string(c.page)] =
            test::ReadBytes(folder + "/" + c.file + "." + std::to_string(c.page) + ".bgra");
    int tried = 0;
    for (const auto& e : encodings) {
        for (const TiffCase& c : cases) {
            // Blanks around both strings make whole words match: " int " isn't found in " int8
            // bilevel ", though "int" alone would be.
            if ((" " + std::string(e.kinds) + " ").find(" " + c.kind + " ") == std::string::npos)
                continue;
            SCOPED_TRACE(c.file + " page " + std::to_string(c.page) + " tiffcp " + e.options);
            std::string file = c.file;
            if (*e.options) {
                file = "re.tif";
                // The ASSERT inside Run returns from Run alone, so this loop goes on after a
                // failed tiffcp. Removing the last output first keeps an old picture from being
                // compared in its place.
                std::remove(Path(file).c_str());
                Run(std::string("tiffcp ") + e.options + " " + c.file + " " + file);
            }
            const auto bytes = test::ReadBytes(Path(file));
            const std::optional<Bitmap> bmp = DecodePage(bytes, c.page);
            ASSERT_TRUE(bmp);
            const int difference =
                DifferenceFromExpected(*bmp, c, expected[c.file + "." + std::to_string(c.page)]);
            // Checked apart from the tolerance, as the -1 for differing sizes would pass the upper
            // limit below.
            EXPECT_GE(difference, 0) << "size " << bmp->width() << "x" << bmp->height();
            EXPECT_LE(difference, c.tolerance);
            ++tried;
        }
    }
    // Guards the kind matching itself: a misspelt kind would skip its cases silently.
    EXPECT_GT(tried, 300);
}

// Compares a lossy copy with the decode of its source, each within a tolerance of its own.
TEST_F(TiffReader, LossyCompressions)
{
    // Against our own reading of the uncompressed source, which the table above holds exact.
    test::WriteBytes(Path("card.ppm"), test::TestCardPpm());
    Run("convert card.ppm card.tif && convert card.ppm -colorspace Gray grey.tif");
    const struct {
        const char* source;
        const char* options;
        int tolerance;
    } cases[] = {
        {"card.tif", "-c jpeg:90 -r 16", 6}, // YCbCr, 2 x 2 subsampled, converted by libjpeg
        {"card.tif", "-c jpeg:r:90 -r 16", 4}, {"card.tif", "-c jpeg:90 -t -w 16 -l 16", 6},
        {"grey.tif", "-c jpeg:90 -r 16", 4},   {"card.tif", "-c webp", 16}, // the default quality of 75
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.options);
        Run(std::string("tiffcp ") + c.options + " " + c.source + " lossy.tif");
        const auto source = DecodeFile(Path(c.source));
        const auto bmp = DecodeFile(Path("lossy.tif"));
        ASSERT_TRUE(source);
        ASSERT_TRUE(bmp);
        ASSERT_EQ(bmp->width(), 64);
        EXPECT_LE(test::MaxDifference(*bmp, *source), c.tolerance);
    }
}

// WrapFrame turns any asked number into a page, and PickTiffPage takes just the result. The three
// pages differ in width and depth, so a wrong page shows at once.
TEST_F(TiffReader, PagesWrapAndCount)
{
    const std::string folder = scratch_.Path();
    MakeTiffCases(folder);
    const auto bytes = test::ReadBytes(Path("pages3.tif"));
    EXPECT_EQ(TiffPageCount(Path("pages3.tif")), 3);
    EXPECT_EQ(TiffPageCount(Path("grey_u8.tif")), 1);
    // A text file, not a TIFF, counts as no pages.
    EXPECT_EQ(TiffPageCount(Path("cases.txt")), 0);
    const struct {
        // With three pages, asking for 3 comes round to 0 and asking for -1 goes to the last, 2.
        int ask, shown, width, depth;
    } steps[] = {{0, 0, 5, 8}, {2, 2, 3, 4}, {3, 0, 5, 8}, {-1, 2, 3, 4}, {1, 1, 7, 16}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.ask);
        ASSERT_EQ(WrapFrame(s.ask, 3), s.shown);
        const auto page = PickTiffPage(Bytes(bytes), s.shown);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->frameCount, 3);
        EXPECT_EQ(page->bitmap.width(), s.width);
        EXPECT_EQ(page->depth, s.depth);
    }
    EXPECT_FALSE(PickTiffPage(Bytes(bytes), 3)); // past the last directory
    const auto single = test::ReadBytes(Path("grey_u8.tif"));
    const auto page = PickTiffPage(Bytes(single), 0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->frameCount, 1);
}

// Rewrites the 32-bit value of `tag` in the first directory of a little-endian classic TIFF.
bool SetTag(std::vector<uint8_t>& file, uint16_t tag, uint32_t value)
{
    // The offset of the first directory, low byte first. The top byte is widened to unsigned
    // before the shift, since a value of 128 or more would reach the sign bit of an int.
    const uint32_t ifd = file[4] | file[5] << 8 | file[6] << 16 | uint32_t{file[7]} << 24;
    const int count = file[ifd] | file[ifd + 1] << 8;
    for (int i = 0; i < count; ++i) {
        // Entries of 12 bytes follow the two-byte count: tag at 0, type at 2, number of values at
        // 4, value at 8. With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22.
        const size_t e = ifd + 2 + 12 * static_cast<size_t>(i);
        if ((file[e] | file[e + 1] << 8) != tag)
            continue;
        // A SHORT that cannot hold the value becomes a LONG; both fit inside the entry.
        if (value > 0xFFFF)
            file[e + 2] = 4, file[e + 3] = 0;
        // Type 3 is SHORT and fills two bytes of the value field. A width of 16000 stays one,
        // while 100000 has just become a LONG of four bytes.
        const bool isShort = file[e + 2] == 3;
        for (int b = 0; b < (isShort ? 2 : 4); ++b)
            file[e + 8 + b] = static_cast<uint8_t>(value >> (8 * b));
        return true;
    }
    // The tag isn't there and the file is unchanged; callers assert on this so that no test runs
    // on an unpatched file.
    return false;
}

TEST_F(TiffReader, RefusesMalformedAndHugeFiles)
{
    MakeTiffCases(scratch_.Path());
    Run("tiffcp -c zip grey_u8.tif zip.tif && tiffcp -c lzw -t -w 16 -l 16 rgb_u8.tif tiles.tif");
    for (const char* name : {"grey_u8.tif", "zip.tif", "tiles.tif", "pages3.tif"}) {
        SCOPED_TRACE(name);
        const auto good = test::ReadBytes(Path(name));
        // The untouched file must decode, so that the refusals below come from the damage.
        ASSERT_TRUE(DecodeBytes(Bytes(good)));
        // Cut anywhere: a picture or nothing, never a read outside the bytes.
        for (size_t cut = 0; cut < good.size(); cut += std::max<size_t>(1, good.size() / 97)) {
            (void)PickTiffPage(Bytes(good.data(), cut), 0);
            (void)PickTiffPage(Bytes(good.data(), cut), 2);
        }
        // Eight bytes are the header alone, with its directory offset pointing past the end.
        EXPECT_FALSE(DecodeBytes(Bytes(good.data(), 8)));
        // A huge size over the same small data, uncompressed and compressed alike.
        for (const auto& [w, h] : {std::pair{100000u, 100000u}, std::pair{16000u, 16000u}}) {
            auto huge = good;
            ASSERT_TRUE(SetTag(huge, 256, w));
            ASSERT_TRUE(SetTag(huge, 257, h));
            EXPECT_FALSE(DecodeBytes(Bytes(huge))) << w << "x" << h;
        }
    }
    // Layouts nobody defines: 64-bit integers, 12-bit floats, RGB of one sample.
    auto bytes = test::ReadBytes(Path("grey_u32.tif"));
    ASSERT_TRUE(SetTag(bytes, 258, 64));
    EXPECT_FALSE(DecodeBytes(Bytes(bytes)));
    bytes = test::ReadBytes(Path("grey_u12.tif"));
    ASSERT_TRUE(SetTag(bytes, 339, 3));
    EXPECT_FALSE(DecodeBytes(Bytes(bytes)));
    bytes = test::ReadBytes(Path("grey_u8.tif"));
    ASSERT_TRUE(SetTag(bytes, 262, 2));
    EXPECT_FALSE(DecodeBytes(Bytes(bytes)));
}

// ---- the depth walk on hand-built directories ------------------------------------------------

struct TiffBuilder {
    // Picks the byte order of each number appended to out. The bytes are laid down in call order,
    // so the order of the calls is the layout of the file.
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
        // Two halves, the high one first in Motorola order: 100 becomes 0, 0, 0, 100 there and
        // 100, 0, 0, 0 in the other.
        big ? (U16(static_cast<uint16_t>(v >> 16)), U16(static_cast<uint16_t>(v)))
            : (U16(static_cast<uint16_t>(v)), U16(static_cast<uint16_t>(v >> 16)));
    }
    // Header and IFD0 at 8 with BitsPerSample (count, values inline or at 100) and, when
    // `samples` > 0, SamplesPerPixel.
    TiffBuilder(bool bigEndian, std::vector<uint16_t> bits, uint16_t samples) : big(bigEndian)
    {
        out = big ? std::vector<uint8_t>{'M', 'M', 0, 42} : std::vector<uint8_t>{'I', 'I', 42, 0};
        U32(8);
        // The number of entries must agree with those written below, where SamplesPerPixel is
        // optional. Tags go in ascending order, as TIFF asks.
        U16(samples ? 3 : 2);
        U16(256), U16(3), U32(1), U16(1), U16(0); // ImageWidth
        U16(258), U16(3), U32(static_cast<uint32_t>(bits.size()));
        // The value field holds four bytes: {8, 8} fits inline and one value is padded with a
        // zero, while {8, 8, 8} needs six bytes and is replaced by its offset.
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
        // No further directory.
        U32(0);
        // The directory ends by byte 50 at the latest; padding to 100 puts the values appended
        // next where the offset says.
        out.resize(100, 0);
        if (bits.size() * 2 > 4)
            for (uint16_t b : bits)
                U16(b);
    }
};

// Tells apart three outcomes: a depth in bits per pixel, 0 for a directory without
// SamplesPerPixel, and -1 for data that can't be read.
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
