// The dispatcher over the real codec layer, on files of the public test corpora.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "viewer/imaging/loader.h"
#include "viewer/imaging/tests/test_support.h"
#include "viewer/imaging/tests/zip_writer.h"

using namespace lumo;
using namespace lumo::test;

namespace {

// The public corpora; $LUMO_TESTDATA_DIR points elsewhere when the checkout does not sit beside them.
const std::string kCorpus = [] {
    const char* env = std::getenv("LUMO_TESTDATA_DIR");
    return std::string(env && *env ? env : LUMO_TESTDATA_DIR);
}();

bool SamePixels(const Bitmap& a, const Bitmap& b)
{
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.data(), b.data(), a.sizeBytes()) == 0;
}

} // namespace

TEST(RealChain, PngAndBmpDepths)
{
    SystemLoader l;
    const struct {
        const char* file;
        int width;
        int depth;
        int hasAlpha;
    } cases[] = {
        {"pngsuite/png/basn6a08.png", 32, 32, 1}, {"pngsuite/png/basn3p04.png", 32, 4, 0},
        {"pngsuite/png/basn0g16.png", 32, 16, 0}, {"bmpsuite/g/pal1.bmp", 127, 1, 0},
        {"bmpsuite/g/pal8v5.bmp", 127, 32, 0}, // a 124-byte header counts as 32 whatever it holds
        {"bmpsuite/g/rgb24.bmp", 127, 24, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::optional<Bitmap> bitmap = l.Open(kCorpus + "/" + c.file);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(l.record.width, c.width);
        EXPECT_EQ(l.record.SourceDepth, c.depth);
        EXPECT_EQ(l.state.HasAlpha, c.hasAlpha);
    }
}

TEST(RealChain, AnimatedGifFramesWrap)
{
    SystemLoader l;
    const std::string gif = kCorpus + "/gif-suite/test-suite/animation-multi-image.gif";
    std::optional<Bitmap> last = l.Open(gif, -1);
    ASSERT_TRUE(last);
    EXPECT_EQ(l.state.SubIndex, 6); // seven image descriptors make up its four shown frames
    EXPECT_EQ(l.state.HasAlpha, 1);
    ASSERT_TRUE(l.Open(gif, 7));
    EXPECT_EQ(l.state.SubIndex, 0);
}

TEST(RealChain, ZipMembersDecodeLikeTheFilesThemselves)
{
    SystemLoader l;
    const std::string png = kCorpus + "/pngsuite/png/basn6a08.png"; // translucent RGBA
    const std::string bmp = kCorpus + "/bmpsuite/g/pal1.bmp";
    std::optional<Bitmap> directPng = l.Open(png);
    std::optional<Bitmap> directBmp = l.Open(bmp);
    ASSERT_TRUE(directPng && directBmp);

    const std::string inner = l.files.File("inner.zip");
    ASSERT_TRUE(WriteZip(inner, {{"pal1.bmp", ReadFile(bmp)}}));
    const std::string outer = l.files.File("outer.zip");
    ASSERT_TRUE(WriteZip(
        outer, {{"pics/", {}}, {"pics/basn6a08.png", ReadFile(png)}, {"inner.zip", ReadFile(inner)}}));

    std::optional<Bitmap> member = l.Open(outer);
    ASSERT_TRUE(member);
    EXPECT_TRUE(SamePixels(*member, *directPng)) << "premultiplied once, like the file itself";
    EXPECT_EQ(l.state.HasAlpha, 1);
    EXPECT_EQ(l.record.SourceDepth, 32);
    EXPECT_EQ(l.state.MemberName, u"basn6a08.png");
    EXPECT_EQ(l.state.LastSubIndex, 1);

    member = l.Open(outer, 1);
    ASSERT_TRUE(member);
    EXPECT_TRUE(SamePixels(*member, *directBmp));
    EXPECT_EQ(l.record.SourceDepth, 1);
    EXPECT_EQ(l.state.MemberName, u"inner.zip");
    EXPECT_TRUE(fs::is_empty(l.temp->path()));
}

// Exif is looked up in the file's head only: the orientation must still be found when the APP0
// and APP1 segments before it are as long as JPEG allows.
TEST(RealChain, ExifOrientationBehindTheLargestSegments)
{
    SystemLoader l;
    const std::string ppm = l.files.File("card.ppm"), jpg = l.files.File("card.jpg");
    std::vector<uint8_t> card{'P', '6', '\n', '8', ' ', '4', '\n', '2', '5', '5', '\n'};
    card.resize(card.size() + 8 * 4 * 3, 200);
    WriteFile(ppm, card);
    ASSERT_EQ(std::system(("cjpeg -outfile '" + jpg + "' '" + ppm + "'").c_str()), 0);
    std::vector<uint8_t> jpeg = ReadFile(jpg);
    ASSERT_EQ(jpeg[3], 0xE0);
    const size_t app0End = 4 + (jpeg[4] << 8 | jpeg[5]);

    std::vector<uint8_t> app0{0xFF, 0xE0, 0xFF, 0xFF, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    app0.resize(2 + 0xFFFF);
    // APP1: "Exif", a little-endian TIFF header whose first IFD sits at the segment's very end.
    std::vector<uint8_t> app1{0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
    const uint32_t ifd = 0xFFFF - 2 - 6 - 18;
    for (int i = 0; i < 4; ++i)
        app1.push_back(static_cast<uint8_t>(ifd >> (8 * i)));
    app1.resize(10 + ifd);
    app1.insert(app1.end(), {1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(app1.size(), 2u + 0xFFFF);

    std::vector<uint8_t> file{0xFF, 0xD8};
    file.insert(file.end(), app0.begin(), app0.end());
    file.insert(file.end(), app1.begin(), app1.end());
    file.insert(file.end(), jpeg.begin() + static_cast<ptrdiff_t>(app0End), jpeg.end());
    WriteFile(jpg, file);

    l.settings.Exif = true;
    const std::optional<Bitmap> bitmap = l.Open(jpg);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width(), 8);
    EXPECT_EQ(l.settings.Rotation, 90);
}
