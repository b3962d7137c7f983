#include "viewer/imaging/codecs/tests/heif_encode.h"
#include "viewer/imaging/codecs/tests/reference_decode.h"

// The HEVC encoder behind libheif, which writes some fixtures here, keeps a few blocks for good.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}

namespace lumo {
namespace {

class HeifReader : public test::ScratchTest {
  protected:
    bool EncodeWithLibheif(const Bitmap& picture, const std::string& name, int orientation,
                           bool gridCrop) const
    {
        return test::EncodeHeif(picture, Path(name), orientation, gridCrop);
    }
};

// Each picture against heif-convert's PNG. Both take their RGB from libheif at the coded depth, so
// they agree exactly; deeper samples are rounded to 8 bits (heif-convert's are only shifted up).
TEST_F(HeifReader, MatchesHeifConvert)
{
    ASSERT_FALSE(test::MakeCardPng(scratch_.Path(), "card.png", false).empty());
    ASSERT_FALSE(test::MakeCardPng(scratch_.Path(), "alpha.png", true).empty());
    Run("convert card.png -depth 16 card16.png && convert card.png -crop 63x47+0+0 odd.png");
    const struct {
        const char* name;
        const char* encode;
        int bits; // of the reference PNG's samples when heif-convert shifts them
        bool alpha;
    } cases[] = {
        {"8-bit", "heif-enc -q 90 -o out.heic card.png", 0, false},
        {"8-bit alpha", "heif-enc -q 90 -o out.heic alpha.png", 0, true},
        // heif-enc keeps no alpha from 16-bit input.
        {"10-bit", "heif-enc -q 90 -b 10 -o out.heic card16.png", 10, false},
        {"12-bit", "heif-enc -q 90 -b 12 -o out.heic card16.png", 12, false},
        // An odd size is coded padded and cut back by a one-tile grid.
        {"odd size as a grid", "heif-enc -q 90 -o out.heic odd.png", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.encode);
        Run("heif-convert out.heic ref.png");
        const std::optional<Bitmap> ours = DecodeFile(Path("out.heic"));
        ASSERT_TRUE(ours);
        const test::Reference ref = test::ReadReference(scratch_.Path(), "ref.png", c.bits);
        ASSERT_GT(ref.width, 0);
        EXPECT_EQ(test::DifferenceFrom(*ours, ref), 0);
        EXPECT_EQ(ours->knownOpaque(), !c.alpha);
    }
}

// The picture comes upright and cut to its clean aperture, as heif-convert shows it (libheif is
// asked to leave its transformations alone, and they are applied here); nothing is left for the
// view to turn.
TEST_F(HeifReader, OrientationAndCleanAperture)
{
    ASSERT_FALSE(test::MakeCardPng(scratch_.Path(), "card.png", false).empty());
    const std::optional<Bitmap> card = DecodeFile(Path("card.png"));
    ASSERT_TRUE(card);
    std::optional<Bitmap> odd = Bitmap::Create(63, 47);
    for (int y = 0; y < 47; ++y)
        std::memcpy(odd->row(y), card->row(y), 63 * 4);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const bool oddSize : {false, true}) {
            SCOPED_TRACE(std::to_string(orientation) + (oddSize ? " odd" : ""));
            ASSERT_TRUE(EncodeWithLibheif(oddSize ? *odd : *card, "out.heic", orientation, false));
            Run("heif-convert out.heic ref.png");
            const auto bytes = test::ReadBytes(Path("out.heic"));
            EXPECT_EQ(ReadExifOrientation(Bytes(bytes)), 0u);
            std::optional<Bitmap> coded = DecodeBytes(Bytes(bytes));
            ASSERT_TRUE(coded);
            EXPECT_EQ(coded->orientation(), uint32_t(orientation));
            const std::optional<Bitmap> ours = test::Upright(std::move(coded));
            ASSERT_TRUE(ours);
            const int width = oddSize ? 63 : 64, height = oddSize ? 47 : 48;
            EXPECT_EQ(ours->width(), orientation >= 5 ? height : width);
            EXPECT_EQ(test::DifferenceFrom(*ours, test::ReadReference(scratch_.Path(), "ref.png")), 0);
        }
    }
}

TEST_F(HeifReader, PrimaryImageOfSeveral)
{
    Run("convert -size 24x16 xc:'#2040c0' -depth 8 PNG24:blue.png && convert -size 24x16 xc:'#c04020' -depth "
        "8 "
        "PNG24:red.png");
    // heif-enc makes the first picture the primary one; heif-convert writes them all in order.
    Run("heif-enc -q 90 -o two.heic blue.png red.png && heif-convert two.heic ref.png");
    const std::optional<Bitmap> ours = DecodeFile(Path("two.heic"));
    ASSERT_TRUE(ours);
    EXPECT_EQ(test::DifferenceFrom(*ours, test::ReadReference(scratch_.Path(), "ref-1.png")), 0);
    EXPECT_GT(test::DifferenceFrom(*ours, test::ReadReference(scratch_.Path(), "ref-2.png")), 100);
}

TEST_F(HeifReader, TruncatedOrDamagedFilesFailCleanly)
{
    ASSERT_FALSE(test::MakeCardPng(scratch_.Path(), "card.png", true).empty());
    Run("heif-enc -q 90 -o out.heic card.png");
    test::ExpectCleanFailures(test::ReadBytes(Path("out.heic")));
}

// A grid declares its output size apart from its tiles; one larger than the tiles can fill is a
// damaged file, and libheif would allocate all of it before decoding a tile.
TEST_F(HeifReader, GridLargerThanItsTilesIsRefused)
{
    Run("convert -size 63x47 xc:'#2040c0' -depth 8 PNG24:odd.png && heif-enc -q 90 -o odd.heic odd.png");
    const std::vector<uint8_t> coded = test::ReadBytes(Path("odd.heic"));
    const uint8_t idat[] = {'i', 'd', 'a', 't'};
    const auto box = std::search(coded.begin(), coded.end(), std::begin(idat), std::end(idat));
    ASSERT_NE(box, coded.end());
    // After the type: version, flags, rows - 1, columns - 1, then 16-bit width and height. The one
    // tile is coded 64x64.
    const size_t size = static_cast<size_t>(box - coded.begin()) + 8;
    // The tile's own ispe comes first; after the type: version and flags, then 32-bit sizes.
    const uint8_t ispe[] = {'i', 's', 'p', 'e'};
    const auto tileBox = std::search(coded.begin(), coded.end(), std::begin(ispe), std::end(ispe));
    ASSERT_NE(tileBox, coded.end());
    const size_t tile = static_cast<size_t>(tileBox - coded.begin()) + 8;
    const struct {
        int width, height;
        int tileClaims; // the size the tile's ispe claims for both sides; 0: as coded
        bool decodes;
    } cases[] = {{63, 47, 0, true},
                 {64, 64, 0, true},
                 {65, 47, 0, false},
                 {63, 65, 0, false},
                 {16000, 16000, 0, false},
                 // The tile's ispe made to agree: it is still coded 64x64.
                 {16000, 16000, 16000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " tile " << c.tileClaims);
        std::vector<uint8_t> file = coded;
        file[size] = uint8_t(c.width >> 8), file[size + 1] = uint8_t(c.width);
        file[size + 2] = uint8_t(c.height >> 8), file[size + 3] = uint8_t(c.height);
        for (size_t side = 0; c.tileClaims > 0 && side < 2; ++side)
            for (size_t b = 0; b < 4; ++b)
                file[tile + 4 * side + b] = uint8_t(c.tileClaims >> (24 - 8 * b));
        test::WriteBytes(Path("grid.heic"), file);
        const std::optional<Bitmap> picture = DecodeFile(Path("grid.heic"));
        EXPECT_EQ(picture.has_value(), c.decodes);
        if (picture) {
            EXPECT_EQ(picture->width(), c.width);
        }
    }
}

} // namespace
} // namespace lumo
