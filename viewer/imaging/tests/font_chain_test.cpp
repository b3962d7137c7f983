// The chain a user sees with fonts: web fonts and collections go through the archive plug-ins,
// the extracted member through fontsheet, and the specimen comes back as the picture.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "viewer/imaging/loader.h"
#include "viewer/imaging/tests/test_support.h"
#include "viewer/imaging/tests/zip_writer.h"

using namespace lumo;
using namespace lumo::test;

// fontconfig keeps a few blocks of its configuration for the life of the process, and so does the
// HEVC encoder behind libheif, which writes the fixtures of the orientation tests.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libx265.so\n";
}

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// The loader with the three font plug-ins.
struct FontLoader : SystemLoader {
    ScratchFolder pluginDir;

    FontLoader()
    {
        // fontconfig keeps its configuration for the life of the process; pin it so it is not
        // unmapped with fontsheet and the leak checker can still name (and excuse) it at exit.
        dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NODELETE);
        for (const char* name : {"fontsheet.sph", "fontunbox2.sph", "fontsplit.sph"})
            fs::copy_file(fs::path(LUMO_BIN_DIR) / name, pluginDir.Path() / name);
        LoadPlugins(plugins, pluginDir.Path().string(), pluginDir.File("Lumo64.ini"));
    }
};

bool HasInk(const Bitmap& b)
{
    // The specimen is black text on white: some pixels are dark, most are light.
    size_t dark = 0;
    for (size_t i = 0; i < b.sizeBytes(); i += 4)
        dark += b.data()[i] < 128;
    return dark > 100 && dark < b.sizeBytes() / 8;
}

} // namespace

TEST(FontChain, Woff2InsideAZipBecomesASpecimen)
{
    FontLoader l;
    ASSERT_EQ(l.plugins.size(), 3u);
    const std::string ttf = l.files.File("DejaVuSans.ttf");
    fs::copy_file(kDejaVu + "DejaVuSans.ttf", ttf);
    ASSERT_EQ(std::system(("woff2_compress '" + ttf + "' >/dev/null 2>&1").c_str()), 0);
    const std::string woff2 = l.files.File("DejaVuSans.woff2");

    const std::string zipPath = l.files.File("fonts.zip");
    ASSERT_TRUE(WriteZip(zipPath, {{"web/DejaVuSans.woff2", ReadFile(woff2)}}));

    std::optional<Bitmap> direct = l.Open(woff2);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->width(), 640); // fontsheet's default sheet without an ini
    EXPECT_EQ(direct->height(), 480);
    EXPECT_EQ(l.record.SourceDepth, 24);
    EXPECT_EQ(l.state.MemberName, u"DejaVuSans.ttf");
    EXPECT_TRUE(HasInk(*direct));

    std::optional<Bitmap> zipped = l.Open(zipPath);
    ASSERT_TRUE(zipped);
    EXPECT_EQ(zipped->width(), 640);
    EXPECT_EQ(zipped->height(), 480);
    EXPECT_EQ(std::memcmp(zipped->data(), direct->data(), direct->sizeBytes()), 0);
    EXPECT_EQ(l.state.MemberName, u"DejaVuSans.woff2");
    EXPECT_TRUE(fs::is_empty(l.temp->path())) << "extracted members are removed again";
}

TEST(FontChain, CollectionStepsThroughItsFaces)
{
    FontLoader l;
    const std::string ttc = l.files.File("pair.ttc");
    const std::string script =
        "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
        "from fontTools.ttLib.ttCollection import TTCollection; c = TTCollection(); "
        "c.fonts = [TTFont(sys.argv[1]), TTFont(sys.argv[2])]; c.save(sys.argv[3])\" '" +
        kDejaVu + "DejaVuSans.ttf' '" + kDejaVu + "DejaVuSerif.ttf' '" + ttc + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(script.c_str()), 0);

    std::optional<Bitmap> sans = l.Open(ttc, 0);
    ASSERT_TRUE(sans);
    EXPECT_EQ(l.state.LastSubIndex, 1);
    EXPECT_EQ(l.state.MemberName, u"pair00.ttf");
    EXPECT_TRUE(HasInk(*sans));

    std::optional<Bitmap> serif = l.Open(ttc, 1);
    ASSERT_TRUE(serif);
    EXPECT_EQ(l.state.MemberName, u"pair01.ttf");
    EXPECT_NE(std::memcmp(serif->data(), sans->data(), sans->sizeBytes()), 0) << "a different face";
}
