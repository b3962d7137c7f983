// Through the whole loader: a picture that carries its own turn (AVIF, HEIF, JPEG XL, TIFF) comes
// upright, the frames of an animation and the pages of a TIFF too,
// whether Exif is on or off, and only a JPEG's Exif orientation turns the view. And an INI that
// names no WICExt still opens a file of every built-in format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "viewer/core/settings.h"
#include "viewer/imaging/codecs/tests/heif_encode.h"
#include "viewer/imaging/codecs/tests/jxl_encode.h"
#include "viewer/imaging/codecs/tests/reference_decode.h"
#include "viewer/imaging/loader.h"
#include "viewer/imaging/tests/test_support.h"

using namespace lumo;
using namespace lumo::test;

namespace {

// A 24 x 16 card, blue with a red corner at the top left, so any turn or mirror shows.
constexpr int kCardWidth = 24, kCardHeight = 16;

void MakeCard(const std::string& folder)
{
    ASSERT_EQ(RunIn(folder, "convert -size 24x16 xc:'#2040c0' -fill '#ff2010' -draw 'rectangle 0,0 5,3' "
                            "PNG24:card.png"),
              0);
}

// Whether `b` shows the card as it is: lossy codings move the colours a little, never from red to
// blue.
testing::AssertionResult ShowsTheCard(const std::optional<Bitmap>& b)
{
    if (!b)
        return testing::AssertionFailure() << "no picture";
    if (b->width() != kCardWidth || b->height() != kCardHeight)
        return testing::AssertionFailure() << "size " << b->width() << "x" << b->height();
    const auto red = [&](int x, int y) {
        const auto p = Px(*b, x, y);
        return p[2] > 180 && p[0] < 110;
    };
    const auto blue = [&](int x, int y) {
        const auto p = Px(*b, x, y);
        return p[0] > 150 && p[2] < 110;
    };
    if (!red(1, 1) || !blue(22, 1) || !blue(1, 14) || !blue(22, 14))
        return testing::AssertionFailure() << "the red corner is elsewhere";
    return testing::AssertionSuccess();
}

// An Exif block with the one Orientation entry (big-endian), put in after the JFIF segment.
std::vector<uint8_t> WithExifOrientation(std::vector<uint8_t> jpeg, uint16_t orientation)
{
    // Marker and length, "Exif", the TIFF header, then one entry (tag, SHORT, count 1, value) and
    // no next directory.
    std::vector<uint8_t> app1{0xFF, 0xE1, 0, 34};
    const std::string head("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 24);
    app1.insert(app1.end(), head.begin(), head.end());
    app1.insert(app1.end(), {uint8_t(orientation >> 8), uint8_t(orientation), 0, 0, 0, 0, 0, 0});
    const size_t at = jpeg[3] == 0xE0 ? 4 + size_t(jpeg[4] << 8 | jpeg[5]) : 2;
    jpeg.insert(jpeg.begin() + ptrdiff_t(at), app1.begin(), app1.end());
    return jpeg;
}

enum class Maker { Avifenc, Libheif, Libjxl, LibjxlAnimation, TiffTag, TiffPages, ExifJpeg };

struct OrientationRow {
    const char* file;
    Maker maker;
    const char* coded; // what ImageMagick makes of the card for the file to show it upright
    const char* flags; // avifenc's; ImageMagick's name of a TIFF's Orientation tag
    int orientation;   // the Exif value for libheif, libjxl and the JPEG's block
};

// Each file is coded turned so that, with its own turn applied, it shows the upright card.
const OrientationRow kRows[] = {
    {"quarter.avif", Maker::Avifenc, "-rotate 90", "--irot 1", 0},
    {"three-quarters.avif", Maker::Avifenc, "-rotate 270", "--irot 3", 0},
    {"left-right.avif", Maker::Avifenc, "-flop", "--imir 1", 0},
    {"top-bottom.avif", Maker::Avifenc, "-flip", "--imir 0", 0},
    {"quarter-then-mirror.avif", Maker::Avifenc, "-flip -rotate 90", "--irot 1 --imir 0", 0},
    {"six.heic", Maker::Libheif, "-rotate 270", "", 6},
    {"three.heic", Maker::Libheif, "-rotate 180", "", 3},
    {"five.heic", Maker::Libheif, "-transpose", "", 5},
    {"eight.jxl", Maker::Libjxl, "-rotate 90", "", 8},
    {"seven.jxl", Maker::Libjxl, "-transverse", "", 7},
    {"two.jxl", Maker::Libjxl, "-flop", "", 2},
    // Two frames, the same card: each comes upright, and the frame facts name the upright canvas.
    {"eight-animated.jxl", Maker::LibjxlAnimation, "-rotate 90", "", 8},
    {"six.tif", Maker::TiffTag, "-rotate 270", "RightTop", 6},
    {"eight-pages.tif", Maker::TiffPages, "-rotate 90", "LeftBottom", 8},
    // The JPEG's pixels stay as coded; its Exif orientation turns the view, when Exif is on.
    {"six.jpg", Maker::ExifJpeg, "-rotate 270", "", 6},
};

void MakeRow(const std::string& folder, const OrientationRow& row)
{
    ASSERT_EQ(RunIn(folder, std::string("convert card.png ") + row.coded + " PNG24:coded.png"), 0);
    const std::string path = folder + "/" + row.file;
    const std::optional<Bitmap> coded = DecodeFile(folder + "/coded.png");
    ASSERT_TRUE(coded);
    switch (row.maker) {
    case Maker::Avifenc:
        ASSERT_EQ(RunIn(folder, std::string("avifenc -l -s 10 ") + row.flags + " coded.png " + row.file), 0);
        break;
    case Maker::Libheif:
        ASSERT_TRUE(EncodeHeif(*coded, path, row.orientation, false));
        break;
    case Maker::Libjxl:
    case Maker::LibjxlAnimation: {
        JxlSource source;
        source.width = coded->width(), source.height = coded->height();
        source.orientation = row.orientation;
        source.frames.push_back(Samples(*coded, false));
        if (row.maker == Maker::LibjxlAnimation) {
            source.frames.push_back(source.frames[0]);
            source.durations = {50, 50};
        }
        const std::optional<std::vector<uint8_t>> bytes = EncodeJxl(source);
        ASSERT_TRUE(bytes);
        WriteFile(path, *bytes);
        break;
    }
    case Maker::TiffTag:
    case Maker::TiffPages:
        ASSERT_EQ(RunIn(folder, std::string("convert coded.png ") +
                                    (row.maker == Maker::TiffPages ? "coded.png " : "") + "-orient " +
                                    row.flags + " " + row.file),
                  0);
        break;
    case Maker::ExifJpeg:
        ASSERT_EQ(RunIn(folder, "convert coded.png -quality 95 plain.jpg"), 0);
        WriteFile(path, WithExifOrientation(ReadFile(folder + "/plain.jpg"), uint16_t(row.orientation)));
        break;
    }
}

// The view state the user left: a half turn, mirrored.
void UserTurn(ViewerSettings& settings)
{
    settings.Rotation = 180;
    settings.Mirror = true;
}

} // namespace

TEST(Upright, OwnTurnAppliedWhateverExifSaysAndOnlyJpegExifTurnsTheView)
{
    SystemLoader l;
    const std::string folder = l.files.Path().string();
    MakeCard(folder);
    for (const OrientationRow& row : kRows) {
        SCOPED_TRACE(row.file);
        MakeRow(folder, row);
        const bool jpeg = row.maker == Maker::ExifJpeg;
        for (const bool exif : {false, true}) {
            SCOPED_TRACE(exif ? "Exif on" : "Exif off");
            l.settings.Exif = exif;
            UserTurn(l.settings);
            const std::optional<Bitmap> bitmap = l.Open(folder + "/" + row.file);
            if (jpeg) {
                ASSERT_TRUE(bitmap);
                EXPECT_EQ(bitmap->width(), kCardHeight); // as coded, a quarter turn away
            } else {
                EXPECT_TRUE(ShowsTheCard(bitmap));
                // The size texts go by the upright picture.
                EXPECT_EQ(l.record.width, kCardWidth);
                EXPECT_EQ(l.record.height, kCardHeight);
                if (row.maker == Maker::LibjxlAnimation) {
                    EXPECT_EQ(l.state.Frame.width, kCardWidth);
                    EXPECT_EQ(l.state.Frame.height, kCardHeight);
                }
                if (row.maker == Maker::LibjxlAnimation || row.maker == Maker::TiffPages) {
                    // The second frame or page, stepped to, comes upright as well.
                    UserTurn(l.settings);
                    EXPECT_TRUE(ShowsTheCard(l.Open(folder + "/" + row.file, 1)));
                    EXPECT_EQ(l.state.SubIndex, 1);
                    EXPECT_EQ(l.record.width, kCardWidth);
                }
            }
            if (!exif) {
                // Off, the user's turn carries over from picture to picture.
                EXPECT_EQ(l.settings.Rotation, 180);
                EXPECT_TRUE(l.settings.Mirror);
            } else if (jpeg) {
                EXPECT_EQ(l.settings.Rotation, 90);
                EXPECT_FALSE(l.settings.Mirror);
            } else {
                // On, a picture without Exif orientation resets the view, as any but an oriented
                // JPEG does; its own turn is in its pixels already.
                EXPECT_EQ(l.settings.Rotation, 0);
                EXPECT_FALSE(l.settings.Mirror);
            }
        }
    }
}

// The public files coded turned, mirrored and cropped show the pictures they must show, with Exif
// on or off. They are coded lossily, so they are compared on average.
TEST(Upright, PublicAvifFilesShowTheirReferencePictures)
{
    SystemLoader l;
    const std::string dir = TestData().string() + "/avif-orientation/";
    const std::string folder = l.files.Path().string();
    const struct {
        const char* file;
        const char* reference;
    } rows[] = {
        {"kimono.rotate270.avif", "kimono.png"},
        {"kimono.mirror-horizontal.avif", "kimono.png"},
        {"kimono.mirror-vertical.avif", "kimono.png"},
        {"kimono.crop.avif", "kimono.crop.png"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        ASSERT_EQ(RunIn(folder, "cp '" + dir + row.reference + "' ref.png"), 0);
        const Reference reference = ReadReference(folder, "ref.png");
        ASSERT_GT(reference.width, 0);
        for (const bool exif : {false, true}) {
            l.settings.Exif = exif;
            UserTurn(l.settings);
            const std::optional<Bitmap> bitmap = l.Open(dir + row.file);
            ASSERT_TRUE(bitmap);
            EXPECT_EQ(l.record.width, reference.width);
            // Coded lossily: a few levels on average, where a wrong turn is about 40.
            EXPECT_LE(MeanDifferenceFrom(*bitmap, reference), 6);
            EXPECT_EQ(l.settings.Rotation, exif ? 0 : 180);
        }
    }
}

// An INI written before AVIF, HEIF and JPEG XL were built in has no WICExt: the built-in list it
// falls back to lets a file of every built-in decoder through, under each extension it goes by.
TEST(Upright, IniWithoutWicExtOpensEveryBuiltInFormat)
{
    SystemLoader l;
    const std::string folder = l.files.Path().string();
    WriteFile(folder + "/Lumo64.ini", std::string("[SystemSetting]\nEnglish= ON\n"));
    l.settings = LoadSettings(folder + "/Lumo64.ini");
    MakeCard(folder);
    ASSERT_EQ(RunIn(folder,
                    "convert card.png card.bmp && convert card.png -quality 95 card.jpg && convert card.png "
                    "card.gif && convert card.png card.tiff && convert card.png card.ico && cwebp -quiet "
                    "-lossless card.png -o card.webp && JxrEncApp -i card.bmp -o card.jxr -q 1 && avifenc -l "
                    "-s 10 card.png card.avif && heif-enc -q 95 -o card.heic card.png && cjxl -d 0 card.png "
                    "card.jxl"),
              0);
    const struct {
        const char* made;
        const char* names; // the same file under each extension of its format
    } formats[] = {
        {"card.bmp", "card.bmp"},
        {"card.jpg", "card.jpg card.jpeg card.jpe"},
        {"card.png", "card.png card.apng"},
        {"card.gif", "card.gif"},
        {"card.tiff", "card.tiff card.tif"},
        {"card.ico", "card.ico card.icon"},
        {"card.webp", "card.webp"},
        {"card.jxr", "card.jxr card.wdp card.hdp"},
        {"card.avif", "card.avif card.avifs"},
        {"card.heic", "card.heic card.heif"},
        {"card.jxl", "card.jxl"},
    };
    for (const auto& format : formats) {
        std::istringstream names(format.names);
        for (std::string name; names >> name;) {
            SCOPED_TRACE(name);
            if (name != format.made) {
                ASSERT_EQ(RunIn(folder, std::string("cp ") + format.made + " " + name), 0);
            }
            EXPECT_TRUE(ShowsTheCard(l.Open(folder + "/" + name)));
        }
    }
}
