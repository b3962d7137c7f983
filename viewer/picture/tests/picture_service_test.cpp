/*
 * Drives a real PictureService over files written or copied in for the purpose, and checks what
 * callers see after loads and steps: the record, the member index and name, and whether a picture
 * is held. The record's width doubles as the result, being pixels after a success and a status
 * code after a failure. Archives and multi-page files are walked with StepSubItem, where each step
 * starts from the index the previous one left, so the order of the step tables matters. Other
 * cases cover files read ahead and offered to plug-ins, the rotated display copy, and files that
 * cannot be shown.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/tests/scratch_folder.h"
#include "viewer/imaging/tests/test_support.h"
#include "viewer/imaging/tests/zip_writer.h"
#include "viewer/picture/picture_service.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

const std::string kCorpus = LUMO_TESTDATA_DIR;

// Binary mode keeps the bytes exact on platforms that translate line ends. A file that cannot be
// opened gives an empty vector, not an error, so a wrong path shows up only in later expectations.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Members are destroyed in reverse order, so scratch has to stay declared before pictures: its
// folder holds the service's temp folder. The destructor body runs before either goes, while both
// are still usable.
struct Service {
    ScratchFolder scratch;
    PictureService pictures;
    ViewerSettings settings;
    PictureRecord record;
    Service() { pictures.CreateTempFolder(scratch.File("Lumo")); }
    ~Service() { pictures.RemoveTempFolder(); }
};

TEST(PictureService, StepsThroughZipMembersAndKeepsTheLastAtTheEnd)
{
    Service s;
    const std::string zip = s.scratch.File("set.zip");
    // Members are indexed in the order written, not by name: notes.txt is 1 and b.png is 2, though
    // sorting would swap them.
    ASSERT_TRUE(test::WriteZip(zip, {{"pics/a.bmp", ReadAll(kCorpus + "/bmpsuite/g/rgb24.bmp")},
                                     {"notes.txt", {'h', 'i'}},
                                     {"b.png", ReadAll(kCorpus + "/pngsuite/png/basn2c08.png")}}));

    ASSERT_TRUE(s.pictures.LoadPicture(WidePath(zip), s.settings, 1, s.record));
    EXPECT_EQ(s.record.width, 127);
    // The member name comes without its folder, "pics/a.bmp" giving "a.bmp".
    EXPECT_EQ(s.pictures.MemberName(), u"a.bmp");
    EXPECT_EQ(s.pictures.LastSubIndex(), 2);

    struct Step {
        int direction;
        int subIndex;
        int width; // record width: pixels or a status code
        const char16_t* member;
    };
    const Step steps[] = {
        {+1, 1, kPictureUnsupported, u"notes.txt"}, // ZIP members are not skipped
        {+1, 2, 32, u"b.png"},
        {+1, 2, 32, u"b.png"}, // the end holds without LoopInArc
        {-1, 1, kPictureUnsupported, u"notes.txt"},
        {-1, 0, 127, u"a.bmp"},
    };
    for (const Step& step : steps) {
        s.pictures.StepSubItem(step.direction, false, s.settings, s.record);
        EXPECT_EQ(s.pictures.SubIndex(), step.subIndex);
        EXPECT_EQ(s.record.width, step.width);
        EXPECT_EQ(s.pictures.MemberName(), step.member);
        // Relies on status codes not being positive: 127 and 32 mean a picture is held, while the
        // step onto notes.txt must leave none.
        EXPECT_EQ(s.pictures.HasPicture(), step.width > 0);
    }
    // Nothing extracted is left behind.
    EXPECT_TRUE(fs::is_empty(s.scratch.File("Lumo")));
}

// Read in this process too, a file the read-ahead offered to the plug-ins and then passed over (an
// archive plug-in took it, or every one declined it) is opened from where that offer stopped: no
// plug-in is asked about it twice.
TEST(PictureService, AnOpenGoesOnFromWhereTheReadAheadsOfferToThePluginsStopped)
{
    ScratchFolder plugins; // outlives the service, which loads from it
    Service s;
    test::InstallPlugin(plugins.Path(), "tp_refuse", "1.sph");
    test::InstallPlugin(plugins.Path(), "tp_wide_arc", "2.sph");
    test::InstallPlugin(plugins.Path(), "tp_wide_img", "3.sph");
    s.pictures.LoadPlugins(plugins.Path().string(), plugins.File("missing.ini"));
    ASSERT_EQ(s.pictures.plugins().size(), 3u);
    const test::PluginLog log;
    const std::string box = s.scratch.File("box.tarc");
    test::WriteFile(box, test::TarcFile({{"pic.tdib", test::Tdib24(1, 2, 3, 4)}}));
    const std::string junk = s.scratch.Write("junk.tdib", "TDIX");
    const struct {
        const char* name;
        std::string path;
        bool shows;
        size_t asked; // IsSupported of the file: the modules whose filters name it, once each
    } cases[] = {
        {"taken by the archive plug-in", box, true, 2},
        {"declined by every one", junk, false, 2},
    };
    s.pictures.ReadAhead({}, {WidePath(box), WidePath(junk)}, s.settings);
    for (const auto& c : cases) {
        // Both read-aheads have to be finished before the first load, or that load would not be
        // continuing from a completed offer.
        while (!s.pictures.PictureDecoded(WidePath(c.path)))
            std::this_thread::yield();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.pictures.LoadPicture(WidePath(c.path), s.settings, 1, s.record), c.shows);
        EXPECT_EQ(s.record.width, c.shows ? 2 : kPictureUnsupported);
        // Counted after both the read-ahead and the load, so a second offer by the load would push
        // the count past 2. The text around the path keeps longer paths from matching.
        EXPECT_EQ(log.Matching(" " + c.path + " nonzero=").size(), c.asked);
    }
}

TEST(PictureService, DisplayCopyFollowsRotationAndReleaseDropsEverything)
{
    Service s;
    const std::u16string bmp = WidePath(kCorpus + "/bmpsuite/g/rgb24.bmp");
    ASSERT_TRUE(s.pictures.LoadPicture(bmp, s.settings, 1, s.record));
    EXPECT_EQ(s.pictures.DisplayBitmap(), nullptr); // built only on request
    s.settings.Rotation = 90;
    s.pictures.RebuildDisplay(s.settings);
    ASSERT_NE(s.pictures.display(), nullptr);
    // The bitmap is 127 x 64, so a quarter turn swaps the sides to 64 x 127.
    EXPECT_EQ(s.pictures.display()->width(), 64);
    EXPECT_EQ(s.pictures.display()->height(), 127);

    s.pictures.ReleasePicture();
    EXPECT_FALSE(s.pictures.HasPicture());
    EXPECT_EQ(s.pictures.DisplayBitmap(), nullptr);
}

TEST(PictureService, MissingAndUnsupportedFilesGiveTheirCodes)
{
    Service s;
    const std::string text = s.scratch.Write("readme.jpg", "not a picture");
    EXPECT_FALSE(s.pictures.LoadPicture(WidePath(text), s.settings, 1, s.record));
    EXPECT_EQ(s.record.width, kPictureUnsupported);
    // This path was never written, unlike the one before, which exists with contents that are no
    // picture. The record is reused, so the new code has to replace the old one.
    EXPECT_FALSE(s.pictures.LoadPicture(WidePath(text + ".gone"), s.settings, 1, s.record));
    EXPECT_EQ(s.record.width, kPictureMissing);
    EXPECT_FALSE(s.pictures.HasPicture());
}

TEST(PictureService, StepsThroughThePagesOfATiffAndWraps)
{
    Service s;
    const std::string tif = s.scratch.File("pages.tif");
    // Three pages of different sizes, one of them grey with 16 bits.
    ASSERT_EQ(std::system(("convert -size 5x4 xc:red -size 7x3 gradient: -depth 16 -colorspace Gray "
                           "-size 3x6 xc:blue '" +
                           tif + "' 2>/dev/null")
                              .c_str()),
              0);
    ASSERT_TRUE(s.pictures.LoadPicture(WidePath(tif), s.settings, 1, s.record));
    EXPECT_EQ(s.record.width, 5);
    EXPECT_EQ(s.pictures.SubIndex(), 0);
    EXPECT_EQ(s.pictures.LastSubIndex(), 2);
    // Each page has its own width (5, 7, 3), so the width proves which page was decoded. Unlike
    // the ZIP steps, +1 from page 2 goes to 0 and -1 from page 0 goes to 2 under default settings.
    const struct {
        int direction, subIndex, width;
    } steps[] = {{+1, 1, 7}, {+1, 2, 3}, {+1, 0, 5}, {-1, 2, 3}, {-1, 1, 7}};
    for (const auto& step : steps) {
        s.pictures.StepSubItem(step.direction, false, s.settings, s.record);
        EXPECT_EQ(s.pictures.SubIndex(), step.subIndex);
        EXPECT_EQ(s.pictures.LastSubIndex(), 2);
        EXPECT_EQ(s.record.width, step.width);
        EXPECT_TRUE(s.pictures.HasPicture());
    }
    // Holds for the page the table ends on, page 1 with width 7; another row at the end would
    // change which page is checked.
    EXPECT_EQ(s.record.SourceDepth, 16) << "the status shows the page's own depth";
}

} // namespace
} // namespace lumo
