#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/platform.h"
#include "platform/tests/scratch_folder.h"
#include "viewer/render/bmp_writer.h"
#include "viewer/render/paint.h"
#include "viewer/render/picture_output.h"
#include "viewer/render/tests/fake_port.h"

using namespace lumo;
using namespace lumo::fakes;
namespace fs = std::filesystem;

namespace {

// The wide path of `name` in the scratch folder, or of the folder itself.
std::u16string WideIn(const ScratchFolder& dir, const std::string& name = {})
{
    return WidePath(name.empty() ? dir.Path().string() : dir.File(name));
}

// Counts the direct entries of the folder, subfolders included but not their contents, so a
// leftover temporary file shows up as one too many.
size_t Count(const ScratchFolder& dir)
{
    return std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator());
}

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into the bytes.
std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian, as BMP headers store their numbers. The top byte is widened to uint32_t before
// the shift, since a value of 128 or more shifted by 24 would not fit a signed int.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

// The pixels ImageMagick reads from a file, as BGRA bytes top-down.
std::vector<uint8_t> ReadBackWithImageMagick(const fs::path& path)
{
    // The quotes keep a path with spaces in one piece for the shell. The output is raw pixels
    // without a header, so its length must be width * height * 4.
    const std::string command = "convert '" + path.string() + "' -depth 8 bgra:-";
    std::vector<uint8_t> pixels;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return pixels;
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        pixels.insert(pixels.end(), buffer, buffer + n);
    ::pclose(pipe);
    // If the tool cannot run, the result is empty and the comparison in the calling test fails;
    // the test is not skipped.
    return pixels;
}

// English is set because the message texts depend on it, and the tests using this helper compare
// against the English ones.
ViewerSettings Rotated(int rotation)
{
    ViewerSettings s;
    s.English = true;
    s.Rotation = rotation;
    return s;
}

struct ListFixture {
    FileList files;
    bool keySendActive = false;
    int activationChecks = 0;
    int crossedIcons = 0;
    SaveImageHooks hooks;

    // Two of the hooks capture `this`, so a fixture must stay where it was built; in a copy they
    // would still count into the original.
    ListFixture()
    {
        hooks.sortFileList = [](PathList& list) { std::sort(list.begin(), list.end()); };
        // A path that is not in the list gives the list's size, one past the last valid index, not
        // -1.
        hooks.findFileIndex = [](const PathList& list, std::u16string_view path) {
            return static_cast<int>(std::find(list.begin(), list.end(), path) - list.begin());
        };
        hooks.activationCheck = [this] { ++activationChecks; };
        hooks.showCrossedIcons = [this] { ++crossedIcons; };
    }
};

} // namespace

TEST(WriteBmpFile, LayoutAndReadBack)
{
    ScratchFolder dir;
    const Bitmap picture = CoordinateBitmap(3, 2, 200);
    ASSERT_TRUE(WriteBmpFile(picture, WideIn(dir, "p.bmp")));
    const std::vector<uint8_t> file = ReadFile(dir.Path() / "p.bmp");
    // 14 bytes of file header and 40 of info header make 54, followed by 2 rows of 3 pixels at 4
    // bytes each: 78 in all. No row padding arises, because 4-byte pixels already end on a 4-byte
    // boundary.
    ASSERT_EQ(file.size(), 54u + 3 * 4 * 2);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Get32(file, 2), file.size());
    EXPECT_EQ(Get32(file, 6), 0u);
    EXPECT_EQ(Get32(file, 10), 54u); // no palette at 32 bits
    EXPECT_EQ(Get32(file, 14), 40u);
    EXPECT_EQ(Get32(file, 18), 3u);
    EXPECT_EQ(Get32(file, 22), 2u); // positive: bottom-up
    EXPECT_EQ(file[26] | file[27] << 8, 1);
    EXPECT_EQ(file[28] | file[29] << 8, 32);
    for (size_t i = 30; i < 54; ++i)
        EXPECT_EQ(file[i], 0) << "header byte " << i;
    // Row 1 is the last of the two rows, and its 12 bytes come straight after the header because a
    // positive height means bottom-up storage.
    EXPECT_TRUE(std::equal(file.begin() + 54, file.begin() + 66, picture.row(1))); // the bottom row first
    // The reader hands the rows back top-down, so all 24 bytes must match the bitmap's own order
    // again.
    EXPECT_EQ(ReadBackWithImageMagick(dir.Path() / "p.bmp"),
              std::vector<uint8_t>(picture.data(), picture.data() + 24));

    // Replacing a file leaves no partial file behind; an impossible path writes nothing.
    ASSERT_TRUE(WriteBmpFile(CoordinateBitmap(1, 1), WideIn(dir, "p.bmp")));
    // 54 header bytes plus a single pixel. A larger size would mean that the tail of the earlier
    // 78-byte file survived.
    EXPECT_EQ(ReadFile(dir.Path() / "p.bmp").size(), 58u);
    EXPECT_FALSE(WriteBmpFile(picture, WideIn(dir, "missing/p.bmp")));
    EXPECT_FALSE(WriteBmpFile(Bitmap{}, WideIn(dir, "q.bmp")));
    // Only p.bmp may remain: neither the failed writes nor the replacement may leave an entry of
    // their own.
    EXPECT_EQ(Count(dir), 1u);
}

TEST(SaveImage, DialogTextsAndCancel)
{
    const Bitmap picture = CoordinateBitmap(4, 4);
    ListFixture list;
    for (bool english : {true, false}) {
        FakePort port; // savePath unset: the user cancels
        ViewerSettings s;
        s.English = english;
        std::u16string folder = u"/home/u/out";
        EXPECT_EQ(SaveImage(port, &picture, 0, s,
                            {u"/home/u/pics/x.png", folder, list.files, list.keySendActive}, list.hooks),
                  SaveOutcome::Cancelled);
        ASSERT_EQ(port.saveRequests.size(), 1u);
        const SaveDialogRequest& r = port.saveRequests[0];
        EXPECT_EQ(r.proposedPath, u"/home/u/out/x.bmp");
        EXPECT_EQ(r.initialFolder, u"/home/u/out");
        EXPECT_EQ(r.title, english ? u"Lumo - Save Filename" : u"Lumo - 保存ファイル名を選択");
        EXPECT_EQ(r.filterName, english ? u"Bitmap File(*.bmp)" : u"ビットマップファイル(*.bmp)");
        EXPECT_EQ(r.filterPattern, u"*.bmp");
        EXPECT_EQ(r.defaultExtension, u"bmp");
        EXPECT_EQ(r.maxPathLength, 260u);
        EXPECT_TRUE(r.confirmOverwrite);
    }
    FakePort port;
    std::u16string folder;
    EXPECT_EQ(SaveImage(port, nullptr, 0, ViewerSettings{},
                        {u"/a/x.png", folder, list.files, list.keySendActive}, list.hooks),
              SaveOutcome::NoPicture);
    EXPECT_TRUE(port.saveRequests.empty());
}

TEST(SaveImage, RefusesTheShownFile)
{
    ScratchFolder dir;
    {
        std::ofstream(dir.Path() / "Shown.png") << "picture bytes";
    }
    fs::create_hard_link(dir.Path() / "Shown.png", dir.Path() / "link.bmp");
    const Bitmap picture = CoordinateBitmap(4, 4);
    ListFixture list;
    for (const char* chosen : {"Shown.png", "shown.PNG", "link.bmp"}) {
        FakePort port;
        port.savePath = WideIn(dir, chosen);
        std::u16string folder = WideIn(dir);
        EXPECT_EQ(SaveImage(port, &picture, 0, Rotated(0),
                            {WideIn(dir, "Shown.png"), folder, list.files, list.keySendActive}, list.hooks),
                  SaveOutcome::SameFile)
            << chosen;
        EXPECT_EQ(port.messages, std::vector<std::u16string>{u"Select same file as current.|Lumo64|error"});
    }
    EXPECT_EQ(ReadFile(dir.Path() / "Shown.png").size(), 13u); // untouched
    FakePort port;
    port.savePath = WideIn(dir, "Shown.png");
    std::u16string folder;
    ViewerSettings japanese;
    SaveImage(port, &picture, 0, japanese, {WideIn(dir, "Shown.png"), folder, list.files, list.keySendActive},
              list.hooks);
    EXPECT_EQ(port.messages,
              std::vector<std::u16string>{u"現在と同じファイルが指定されました。|Lumo64|error"});
}

TEST(SaveImage, RotatedPictureReadsBackAsDisplayed)
{
    ScratchFolder dir;
    const Bitmap picture = CoordinateBitmap(5, 3);
    Bitmap zeroAlpha = *picture.Clone(); // an opaque picture whose alpha bytes are all 0
    for (size_t i = 3; i < zeroAlpha.sizeBytes(); i += 4)
        zeroAlpha.data()[i] = 0;
    const ViewerSettings s = Rotated(90);
    ListFixture list;
    FakePort port;
    port.savePath = WideIn(dir, "turned.bmp");
    std::u16string folder = WideIn(dir);
    ASSERT_EQ(SaveImage(port, &zeroAlpha, 0, s, {u"/elsewhere/x.png", folder, list.files, list.keySendActive},
                        list.hooks),
              SaveOutcome::Saved);
    const std::vector<uint8_t> file = ReadFile(dir.Path() / "turned.bmp");
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(Get32(file, 18), 3u); // the saved width is the picture's height
    EXPECT_EQ(Get32(file, 22), 5u);

    // What the window shows at 100 % in a client of the same size.
    const std::optional<DisplayBitmap> display = BuildDisplayBitmap(&picture, s);
    ViewPainter painter;
    ViewScroll scroll;
    PaintRequest request;
    request.settings = &s;
    request.fullClient = {3, 5};
    request.display = &*display;
    request.list = {false, u"/elsewhere/x.png", 0, 0, 0, -1, u""};
    painter.Paint(request, scroll, port);
    ASSERT_EQ(painter.lastStats().path, ScalePath::Copy);
    const Bitmap& shown = painter.frame();
    EXPECT_EQ(ReadBackWithImageMagick(dir.Path() / "turned.bmp"),
              std::vector<uint8_t>(shown.data(), shown.data() + shown.sizeBytes()));
}

TEST(SaveImage, FolderMemoryAndListUpdate)
{
    ScratchFolder dir;
    fs::create_directory(dir.Path() / "other");
    const Bitmap picture = CoordinateBitmap(2, 2);
    const std::u16string current = WideIn(dir, "x.png");
    struct Case {
        const char* what;
        const char* chosen;
        bool memorize, reread, keySend, associatedIcon;
        std::vector<const char*> list; // afterwards
        int fileIndex, lastFileIndex;
        bool folderIsSaved, keySendAfter;
        int checks, icons;
    };
    const Case cases[] = {
        {"beside, reread: listed at its sorted place",
         "b.bmp",
         false,
         true,
         true,
         false,
         {"a.png", "b.bmp", "x.png"},
         2,
         2,
         false,
         true,
         0,
         0},
        {"beside, reread, replacing a listed file",
         "a.png.bmp",
         false,
         true,
         false,
         false,
         {"a.png", "a.png.bmp", "x.png"},
         2,
         2,
         false,
         false,
         0,
         0},
        {"beside, no reread: key sending stops",
         "b.bmp",
         false,
         false,
         true,
         false,
         {"a.png", "x.png"},
         1,
         1,
         false,
         false,
         1,
         1},
        {"beside, no reread, associated icons",
         "b.bmp",
         false,
         false,
         true,
         true,
         {"a.png", "x.png"},
         1,
         1,
         false,
         false,
         1,
         0},
        {"elsewhere, memorised",
         "other/b.bmp",
         true,
         true,
         true,
         false,
         {"a.png", "x.png"},
         1,
         1,
         true,
         true,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream(dir.Path() / "a.png.bmp") << "old";
        }
        ListFixture list;
        list.files.paths = {WideIn(dir, "a.png"), WideIn(dir, "x.png")};
        if (std::string(c.chosen) == "a.png.bmp")
            list.files.paths.push_back(WideIn(dir, "a.png.bmp"));
        list.files.index = 1;
        list.files.lastIndex = static_cast<int>(list.files.paths.size()) - 1;
        list.keySendActive = c.keySend;
        ViewerSettings s;
        s.MemorizeFolder = c.memorize;
        s.RereadFileList = c.reread;
        s.AssociatedIcon = c.associatedIcon;
        FakePort port;
        port.savePath = WideIn(dir, c.chosen);
        std::u16string folder = u"/start";
        ASSERT_EQ(
            SaveImage(port, &picture, 0, s, {current, folder, list.files, list.keySendActive}, list.hooks),
            SaveOutcome::Saved);
        EXPECT_TRUE(fs::exists(dir.Path() / c.chosen));
        std::vector<std::u16string> expected;
        for (const char* name : c.list)
            expected.push_back(WideIn(dir, name));
        if (std::string(c.chosen) == "a.png.bmp")
            std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list.files.paths, expected);
        EXPECT_EQ(list.files.index, c.fileIndex);
        EXPECT_EQ(list.files.lastIndex, c.lastFileIndex);
        EXPECT_EQ(folder, c.folderIsSaved ? WideIn(dir, "other") : u"/start");
        EXPECT_EQ(list.keySendActive, c.keySendAfter);
        EXPECT_EQ(list.activationChecks, c.checks);
        EXPECT_EQ(list.crossedIcons, c.icons);
        fs::remove(dir.Path() / c.chosen);
    }
}

TEST(Print, PlacementOnThePage)
{
    struct Case {
        const char* what;
        Size image;
        double margin;
        Rect expected;
    };
    // The page is 4800 x 6600 dots at 600 dpi and the margin is in centimetres: 2 / 2.54 * 600
    // gives 472 dots, leaving 4800 - 944 = 3856 across and 5656 down. The 1000 x 500 picture fills
    // the width at 3856 x 1928. The tall one is limited by height, 5656 x 2828 / 5656 wide, and
    // starts at (4800 - 2828) / 2 = 986. Vertically the picture starts at the margin and is not
    // centred.
    const Case cases[] = {
        {"600 dpi example", {1000, 500}, 2.0, {472, 472, 3856, 1928}},
        {"no margin fills the width", {1000, 500}, 0.0, {0, 0, 4800, 2400}},
        {"tall picture centred between the side margins", {500, 1000}, 2.0, {986, 472, 2828, 5656}},
        {"small picture enlarged", {10, 5}, 2.0, {472, 472, 3856, 1928}},
    };
    for (const Case& c : cases) {
        ViewerSettings s;
        s.PrintMargin = c.margin;
        s.FitOut = false; // the page turns both fits on whatever the window uses
        s.ZoomPercent = 25;
        EXPECT_EQ(ComputePrintPlacement(c.image.width, c.image.height, 600, 600, 4800, 6600, s), c.expected)
            << c.what;
    }
}

TEST(Print, AndCopyTakeThePictureAsTurned)
{
    const Bitmap picture = CoordinateBitmap(300, 200);
    FakePort port;
    Print(port, &picture, 1, u"/pics/x.png", Rotated(90));
    EXPECT_EQ(port.printDocuments, std::vector<std::u16string>{u"x.png"});
    ASSERT_EQ(port.printed.size(), 1u);
    EXPECT_EQ(port.printed[0].width, 200);
    EXPECT_EQ(port.printed[0].height, 300);
    EXPECT_EQ(port.printed[0].hasAlpha, 1);
    // The turned picture is 200 x 300, so a height of 5656 gives a width of 3770.67, rounded to
    // 3771. Half of the remaining 1029 dots is 514.5, cut to 514.
    EXPECT_EQ(port.printed[0].at, Rect(514, 472, 3771, 5656)); // height-limited on the page
    EXPECT_TRUE(port.printFinished);

    // A margin wider than the page prints an empty page; a cancelled dialog prints nothing.
    FakePort wide;
    ViewerSettings margins = Rotated(0);
    // 100 cm at either side leaves no room at all on the page, yet the job must still be ended
    // properly.
    margins.PrintMargin = 100;
    Print(wide, &picture, 0, u"/pics/x.png", margins);
    EXPECT_TRUE(wide.printed.empty());
    EXPECT_TRUE(wide.printFinished);
    FakePort cancelled;
    cancelled.printerAvailable = false;
    Print(cancelled, &picture, 0, u"/pics/x.png", Rotated(0));
    EXPECT_TRUE(cancelled.printed.empty());
    FakePort none;
    Print(none, nullptr, 0, u"/pics/x.png", Rotated(0));
    // A null picture must not even start a print document.
    EXPECT_TRUE(none.printDocuments.empty());

    CopyImage(port, &picture, 0, Rotated(90));
    ASSERT_TRUE(port.clipboard);
    EXPECT_EQ(port.clipboard->width(), 200);
    EXPECT_EQ(port.clipboard->height(), 300);
    // A clockwise quarter turn moves the source's top-left pixel to the top-right corner, which is
    // x = 199 in the 200-pixel-wide copy.
    EXPECT_EQ(Pixel(*port.clipboard, 199, 0)[0], 0); // the source's top-left, turned clockwise
    EXPECT_EQ(port.clipboardAlpha, 0);
    FakePort empty;
    CopyImage(empty, nullptr, 0, Rotated(0));
    EXPECT_FALSE(empty.clipboard);
}
