/*
 * Checks the texts shown for a picture, the menu titles, file sizes and the information text, in
 * English and Japanese. Most tests run a table of cases, setting up fresh ViewerSettings for each
 * row where the settings matter, so no row depends on another. The last test reads a real
 * temporary file, because ReadFileFacts supplies the size and date that BuildInfoText lays out.
 */
#include "viewer/app/status_texts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace lumo {
namespace {

// Sets only the fields these texts are tested with; the rest of the record keeps its defaults.
PictureRecord Picture(int w, int h, int depth)
{
    PictureRecord r;
    r.width = w;
    r.height = h;
    r.SourceDepth = depth;
    return r;
}

TEST(StatusTexts, PictureStatus)
{
    // Small depths are shown as a number of colours, 2 to the power of the depth: 8 gives 256 and
    // 10 gives 1024. From 11 on the depth itself is shown in bits. A depth of -1 reads as one
    // colour.
    struct Case {
        bool english, size, colour;
        int depth;
        std::u16string expected;
    } cases[] = {
        {true, true, true, 24, u"640x480x24bit"},
        {false, true, true, 24, u"640×480×24bit"},
        {true, true, true, 8, u"640x480x256color"},
        {false, true, true, 8, u"640×480×256色"},
        {true, false, true, 1, u"2color"},
        {true, true, false, 32, u"640x480"},
        {true, false, false, 32, u""},
        {true, false, true, 10, u"1024color"},
        {true, false, true, 11, u"11bit"},
        {true, false, true, -1, u"1color"},
    };
    for (const Case& c : cases) {
        ViewerSettings s;
        s.English = c.english;
        EXPECT_EQ(FormatPictureStatus(Picture(640, 480, c.depth), s, c.size, c.colour), c.expected)
            << c.depth;
    }
    // With the last two arguments left out and default settings, the size is shown without the
    // depth.
    ViewerSettings defaults;
    defaults.English = true;
    EXPECT_EQ(FormatPictureStatus(Picture(1024, 768, 32), defaults), u"1024x768");
}

TEST(StatusTexts, MenuTitles)
{
    // FitWidth wins when all three flags are set; without it, the title depends on the pair FitOut
    // and FitIn.
    struct Case {
        bool fitOut, fitIn, fitWidth, english;
        std::u16string expected;
    } fits[] = {
        {true, false, false, true, u"FitOut(&A)"},   {true, true, false, true, u"FitInOut(&A)"},
        {true, true, true, true, u"FitWidth(&A)"},   {false, true, false, true, u"FitIn(&A)"},
        {false, false, false, true, u"NoFit(&A)"},   {true, false, false, false, u"縮小(&A)"},
        {true, true, false, false, u"縮小拡大(&A)"}, {false, false, false, false, u"そのまま(&A)"},
    };
    for (const Case& c : fits) {
        ViewerSettings s;
        s.FitOut = c.fitOut;
        s.FitIn = c.fitIn;
        s.FitWidth = c.fitWidth;
        s.English = c.english;
        EXPECT_EQ(FitTitle(s), c.expected);
    }
    // A turn of 270 degrees is named as 90 to the left, in both languages.
    struct Rot {
        int rotation;
        bool english;
        std::u16string expected;
    } rots[] = {{0, true, u"NoRot(&R)"},  {90, true, u"R90(&R)"},    {180, true, u"180(&R)"},
                {270, true, u"L90(&R)"},  {90, false, u"右90°(&R)"}, {270, false, u"左90°(&R)"},
                {0, false, u"無回転(&R)"}};
    for (const Rot& r : rots) {
        ViewerSettings s;
        s.Rotation = r.rotation;
        s.English = r.english;
        EXPECT_EQ(RotationTitle(s), r.expected);
    }
    ViewerSettings s;
    s.ZoomPercent = 4975;
    EXPECT_EQ(ZoomTitle(s), u"4975%(&W)");
}

TEST(StatusTexts, FileSizes)
{
    // The unit is picked from the byte count before rounding, so 1048575 stays in KB and reads
    // 1024KB. 1536 / 1024 = 1.5 rounds to 2. MB is the largest unit here: 5000000000 / 1048576 is
    // about 4768.4, shown as 4768MB.
    struct Case {
        uint64_t bytes;
        std::u16string expected;
    } cases[] = {{0, u"0Byte"},        {1023, u"1023Byte"}, {1024, u"1KB"},    {1536, u"2KB"},
                 {1048575, u"1024KB"}, {1048576, u"1MB"},   {1572864, u"2MB"}, {5000000000ull, u"4768MB"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFileSize(c.bytes), c.expected) << c.bytes;
    }
}

TEST(StatusTexts, InfoTextLayout)
{
    // After the size come year, month, day, hour and minute; the single digits 3, 7, 9 and 5 show
    // the padding to two places.
    FileFacts facts{u"PNG image", 1536, 2024, 3, 7, 9, 5};
    ViewerSettings s;
    s.English = true;
    s.CGColorInMenuBar = false; // the information text shows both parts anyway
    EXPECT_EQ(BuildInfoText(u"/p/a.png", true, Picture(640, 480, 24), facts, s),
              u"/p/a.png\nPNG image\n640x480x24bit 2KB\nModified:2024/03/07 09:05");
    s.English = false;
    // The record is still passed, but with the flag false its dimensions are left out and only the
    // file size stays on that line.
    EXPECT_EQ(BuildInfoText(u"/p/a.png", false, Picture(640, 480, 24), facts, s),
              u"/p/a.png\nPNG image\n2KB\n更新日時：2024/03/07 09:05");
}

TEST(StatusTexts, ReadOnlyFileFacts)
{
    char name[] = "/tmp/lumo-facts-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string data(1536, 'x');
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    close(fd);
    // Without write permission, an open that asked for more than reading would be refused for an
    // ordinary user.
    ASSERT_EQ(chmod(name, 0444), 0);
    FileFacts facts;
    ASSERT_TRUE(ReadFileFacts(WidePath(name), facts));
    EXPECT_EQ(facts.size, 1536u);
    // These bounds catch raw struct tm values, where years count from 1900 and months from 0.
    EXPECT_GE(facts.year, 2020);
    EXPECT_GE(facts.month, 1);
    unlink(name);
    EXPECT_FALSE(ReadFileFacts(WidePath(name), facts));
}

} // namespace
} // namespace lumo
