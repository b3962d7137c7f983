/*
 * Writes small archives into scratch folders, loads them through LoadPicture and checks which
 * member is shown. Browser holds what one load needs, and its state outlives the load: SubIndex
 * goes in as the member wanted and comes back as the one settled on. Each test picture carries a
 * number in its first pixel, so Tag tells which member the pixels came from, whatever the state
 * claims. PluginLog counts the extraction calls, which shows how often the search tried a member.
 * Archives opened through a plug-in are searched for a showable member, while ZIP files are read
 * without an archive plug-in and are not searched.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/platform.h"
#include "viewer/imaging/archive.h"
#include "viewer/imaging/loader.h"
#include "viewer/imaging/tests/test_support.h"
#include "viewer/imaging/tests/zip_writer.h"

using namespace lumo;
using namespace lumo::test;

namespace {

// Returns the archive as bytes so that it can be packed as a member of another one. It throws
// because gtest's ASSERT macros work only in functions returning void; gtest reports the exception
// as a failure of the running test.
std::vector<uint8_t> ZipFile(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    ScratchFolder dir;
    const std::string path = dir.File("x.zip");
    if (!WriteZip(path, entries))
        throw std::runtime_error("the test ZIP could not be written");
    return ReadFile(path);
}

std::vector<uint8_t> Text(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// An archive browser over installed test plug-ins with a private temp folder.
struct Browser {
    // Three separate folders, so that listing the temp folder never shows plug-ins or test
    // archives. Members are destroyed in reverse order, so the plug-in list goes before the folder
    // its plug-ins were loaded from.
    ScratchFolder pluginDir, files, tempRoot;
    PluginList plugins;
    FakeCodecs codecs;
    // Optional so that a test can reset it and load without a temp folder.
    std::optional<TempFolder> temp;
    ViewerSettings settings;
    PictureState state;
    PictureRecord record;

    explicit Browser(std::initializer_list<const char*> installs)
    {
        // The plug-ins must be in the folder before LoadPlugins looks there.
        for (const char* built : installs)
            InstallPlugin(pluginDir.Path(), built);
        LoadPlugins(plugins, pluginDir.Path().string(), pluginDir.File("none.ini"));
        temp = TempFolder::CreateAt(tempRoot.File("Lumo"));
        settings.CheckExt_SPI = false;
    }
    // Opens the file (SubIndex 0) or steps (keeps FileBytes and SubIndex as the caller set them).
    std::optional<Bitmap> Load(const std::string& name, int direction = +1)
    {
        // Built afresh for each load, so a change to temp between two loads takes effect; a reset
        // temp is passed as null.
        const Imaging imaging{
            .plugins = plugins, .tempFolder = temp ? &*temp : nullptr, .decoders = codecs.decoders()};
        // Cleared so that sizes and error codes checked afterwards belong to this load. The state
        // is left alone, since stepping depends on it.
        record = PictureRecord{};
        return LoadPicture(imaging, record, Wide(files.File(name)), settings, state, direction);
    }
    std::optional<Bitmap> Open(const std::string& name)
    {
        // A fresh state asks for member 0 and forgets the names and indexes of the last archive.
        // The settings stay as the test made them.
        state = PictureState{};
        return Load(name);
    }
    std::vector<std::string> TempFiles() const
    {
        // Needs temp to be set. The names are sorted because a directory is listed in no
        // particular order, and tests compare the whole list.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(temp->path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A picture the test image plug-in returns, whose top-left red value names it.
std::vector<uint8_t> Picture(uint8_t tag)
{
    // The tag moves into the red byte of 0xRRGGBB: Picture(4) starts with the pixel 0x040000. The
    // other three pixels are black.
    return Tdib24(uint32_t{tag} << 16, 0, 0, 0);
}
int Tag(const Bitmap& b)
{
    // Rows hold blue, green, red, alpha, so red is byte 2. Returned as int, so that gtest prints a
    // number and not a character.
    return b.row(0)[2];
}

} // namespace

// Members 0 and 1 are text, and member 2 holds a good picture but has no extension, so the search
// must settle on 3. LastSubIndex is the index of the last member, 4 for these five, not their
// count.
TEST(BrowsePluginArchive, SearchSkipsMembersThatCannotBeShown)
{
    Browser b({"tp_wide_arc", "tp_wide_img"});
    WriteFile(b.files.File("box.tarc"), TarcFile({{"a.txt", Text("one")},
                                                  {"b.txt", Text("two")},
                                                  {"noext", Picture(1)},
                                                  {"d.tdib", Picture(4)},
                                                  {"e.tdib", Picture(5)}}));
    std::optional<Bitmap> bitmap = b.Open("box.tarc");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(Tag(*bitmap), 4);
    EXPECT_EQ(b.state.SubIndex, 3);
    EXPECT_EQ(b.state.LastSubIndex, 4);
    EXPECT_EQ(b.state.MemberName, u"d.tdib");
    EXPECT_EQ(b.record.width, 2);
    EXPECT_EQ(b.record.SourceDepth, 24);
    EXPECT_TRUE(b.TempFiles().empty()) << "members are removed after decoding";

    // Stepping back from member 3: the search runs down from 2 and on round from the end (only a
    // search that starts at an end stops there), but does not come back to member 3.
    PluginLog log;
    // One step back from 3. Members 2, 1 and 0 fail, the search wraps to 4 and finds tag 5 there.
    b.state.SubIndex = 2;
    bitmap = b.Load("box.tarc", -1);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(Tag(*bitmap), 5);
    EXPECT_EQ(b.state.SubIndex, 4);

    // Forward past the last member without LoopInArc: the last member is tried again first, and
    // when it cannot be shown the search goes on round to the first.
    log.Clear();
    WriteFile(b.files.File("tail.tarc"),
              TarcFile({{"a.tdib", Picture(1)}, {"b.txt", Text("x")}, {"c.txt", Text("y")}}));
    // One past the last of three members.
    b.state.SubIndex = 3;
    bitmap = b.Load("tail.tarc", +1);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(b.state.SubIndex, 0);
    // Two extractions: c.txt, tried again as the last member, then a.tdib after the wrap. b.txt is
    // never asked for.
    EXPECT_EQ(log.Matching("GetFileW memory").size(), 2u);
}

// An index one step outside the archive is pulled back to the nearest end, or wraps to the other
// end with LoopInArc. With three members, 3 becomes 2 or 0, and -1 becomes 0 or 2. The last case,
// index 1, lies inside and must be left as it is.
TEST(BrowsePluginArchive, SteppingPastEitherEnd)
{
    Browser b({"tp_wide_arc", "tp_wide_img"});
    WriteFile(b.files.File("box.tarc"),
              TarcFile({{"a.tdib", Picture(10)}, {"b.tdib", Picture(11)}, {"c.tdib", Picture(12)}}));
    struct Case {
        bool loop;
        int subIndex;
        int direction;
        int shownTag;
        int finalIndex;
    } cases[] = {
        {false, 3, +1, 12, 2}, // next on the last member: the last member again
        {true, 3, +1, 10, 0},  // ...or member 0 with LoopInArc
        {false, -1, -1, 10, 0}, {true, -1, -1, 12, 2}, {false, 1, +1, 11, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.subIndex) + (c.loop ? " loop" : ""));
        b.settings.LoopInArc = c.loop;
        // Only the index is set anew; the rest of the state carries over from the case before, as
        // it does when a user steps.
        b.state.SubIndex = c.subIndex;
        std::optional<Bitmap> bitmap = b.Load("box.tarc", c.direction);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(Tag(*bitmap), c.shownTag);
        EXPECT_EQ(b.state.SubIndex, c.finalIndex);
    }
}

// With LoopInArc on and nothing to show, a search without a stop would circle for good. Both
// starts and both directions are tried, since each reaches the ends differently.
TEST(BrowsePluginArchive, TwoMembersNeitherShowableEndsTheSearch)
{
    PluginLog log;
    Browser b({"tp_wide_arc", "tp_wide_img"});
    b.settings.LoopInArc = true;
    WriteFile(b.files.File("box.tarc"), TarcFile({{"a.txt", Text("x")}, {"b.txt", Text("y")}}));
    for (int start : {0, 1}) {
        for (int direction : {+1, -1}) {
            b.state.SubIndex = start;
            EXPECT_FALSE(b.Load("box.tarc", direction));
            // On failure the record's width holds an error code in place of a size.
            EXPECT_EQ(b.record.width, kPictureUnsupported);
        }
    }
    // Four loads over two members: at most 8 extractions, so no member is tried twice in one load
    // on average.
    EXPECT_LE(log.Matching("GetFileW memory").size(), 8u);
}

TEST(BrowsePluginArchive, MaxSizeInArchive)
{
    // The limit is checked against the size in the listing, so a tiny picture can stand for a huge
    // one. A refusal leaves its reason in the record's height, beside the general code in its
    // width.
    Browser b({"tp_wide_arc", "tp_wide_img"});
    // The listing claims 25 000 000 bytes; the block holds the real picture.
    WriteFile(b.files.File("big.tarc"), TarcFile({{"big.tdib", Picture(7), 25000000}}));
    b.settings.MaxSizeInArchive = 20;
    EXPECT_FALSE(b.Open("big.tarc"));
    EXPECT_EQ(b.record.width, kPictureUnsupported);
    EXPECT_EQ(b.record.height, kPictureTooLarge);

    // Zero means no limit, so the same member now shows.
    b.settings.MaxSizeInArchive = 0;
    std::optional<Bitmap> bitmap = b.Open("big.tarc");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(Tag(*bitmap), 7);

    // A member skipped for size does not stop a later one from showing.
    WriteFile(b.files.File("mixed.tarc"),
              TarcFile({{"big.tdib", Picture(7), 25000000}, {"ok.tdib", Picture(8)}}));
    b.settings.MaxSizeInArchive = 20;
    bitmap = b.Open("mixed.tarc");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(Tag(*bitmap), 8);
    // The real height of the picture: the too-large code from the skipped member must not linger.
    EXPECT_EQ(b.record.height, 2);
}

TEST(BrowsePluginArchive, SingleMemberTriedOnceAndEmptyArchive)
{
    PluginLog log;
    Browser b({"tp_wide_arc", "tp_wide_img"});
    WriteFile(b.files.File("one.tarc"), TarcFile({{"font.ttf", Text("not a picture")}}));
    // LoopInArc would lead from the only member back to itself; the count of 1 below shows that it
    // is not tried again.
    b.settings.LoopInArc = true;
    EXPECT_FALSE(b.Open("one.tarc"));
    EXPECT_EQ(log.Matching("GetFileW memory").size(), 1u);
    EXPECT_EQ(b.state.LastSubIndex, 0);
    // The name is set even though the member could not be shown.
    EXPECT_EQ(b.state.MemberName, u"font.ttf");

    WriteFile(b.files.File("empty.tarc"), TarcFile({}));
    EXPECT_FALSE(b.Open("empty.tarc"));
    // With no members the last index is -1, which tells an empty archive from one with a single
    // member, where it is 0.
    EXPECT_EQ(b.state.LastSubIndex, -1);
    EXPECT_EQ(b.record.width, kPictureUnsupported);
}

TEST(BrowsePluginArchive, FolderFallbackNarrowFormsAndDebug)
{
    {
        PluginLog log;
        // This plug-in fails to deliver to memory, so the host must ask once that way and then
        // once for a file in the temp folder.
        Browser b({"tp_memfail_arc", "tp_wide_img"});
        WriteFile(b.files.File("box.tarc"), TarcFile({{"pic.tdib", Picture(9)}}));
        std::optional<Bitmap> bitmap = b.Open("box.tarc");
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(Tag(*bitmap), 9);
        EXPECT_EQ(log.Matching("GetFileW memory").size(), 1u);
        EXPECT_EQ(log.Matching("GetFileW folder").size(), 1u);
        EXPECT_TRUE(b.TempFiles().empty());

        b.settings.Debug = true;
        // The first of two loads with Debug on. The second one has to extract over the copy this
        // one leaves behind.
        ASSERT_TRUE(b.Open("box.tarc"));
        EXPECT_EQ(b.TempFiles(), std::vector<std::string>{"pic.tdib"}) << "Debug keeps plug-in members";
        ASSERT_TRUE(b.Open("box.tarc")) << "a kept copy does not stop the next extraction";
    }
    {
        PluginLog log;
        // Plug-ins with only the narrow calls. The three bytes in the member's name are the UTF-8
        // form of U+5199, which must come back as one UTF-16 unit.
        Browser b({"tp_narrow_arc", "tp_narrow_img"});
        WriteFile(b.files.File("box.tarc"),
                  TarcFile({{"x.txt", Text("x")}, {"\xe5\x86\x99.tdib", Picture(6)}}));
        std::optional<Bitmap> bitmap = b.Open("box.tarc");
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(Tag(*bitmap), 6);
        EXPECT_EQ(b.state.MemberName, u"\u5199.tdib");
        // The search passes x.txt before it reaches the picture, yet the listing is fetched once.
        EXPECT_EQ(log.Matching("GetArchiveInfo ").size(), 1u);
        EXPECT_EQ(log.Matching("GetFileA memory 1").size(), 1u);
    }
}

TEST(BrowsePluginArchive, MemberNamesStayInsideTheTempFolder)
{
    PluginLog log;
    Browser b({"tp_memfail_arc", "tp_wide_img"});
    // The first plug-in cannot deliver to memory, and its folder route would let it pick the path.
    WriteFile(b.files.File("evil.tarc"), TarcFile({{"../../escaped.tdib", Picture(3)}}));
    EXPECT_FALSE(b.Open("evil.tarc"));
    // The failed load alone would not prove enough: the folder call must not be made at all, since
    // the plug-in would choose where to write.
    EXPECT_TRUE(log.Matching("GetFileW folder").empty());
}

TEST(BrowsePluginArchive, MemberNamesArePlainInsideTheTempFolder)
{
    // This plug-in delivers to memory, so the host names the file itself and the same member can
    // be shown.
    Browser b({"tp_wide_arc", "tp_wide_img"});
    b.settings.Debug = true; // keeps the extracted file where we can see it
    WriteFile(b.files.File("evil.tarc"), TarcFile({{"../../escaped.tdib", Picture(3)}, {"..", Picture(4)}}));
    std::optional<Bitmap> bitmap = b.Open("evil.tarc");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(Tag(*bitmap), 3);
    EXPECT_EQ(b.TempFiles(), std::vector<std::string>{"escaped.tdib"});
    // The temp folder is "Lumo" inside tempRoot, so two steps up from it is the parent of
    // tempRoot, where the name as listed would have put the file.
    EXPECT_FALSE(fs::exists(b.tempRoot.Path().parent_path() / "escaped.tdib"));
    EXPECT_EQ(b.state.MemberName, u"../../escaped.tdib") << "the title shows the name as listed";
}

// An exception thrown inside the plug-in has to end as an ordinary failed load; if it escaped
// LoadPicture, gtest would fail the test.
TEST(BrowsePluginArchive, ThrowingArchivePluginFailsQuietly)
{
    Browser b({"tp_throw_arc", "tp_wide_img"});
    WriteFile(b.files.File("box.tarc"), TarcFile({{"a.tdib", Picture(1)}}));
    EXPECT_FALSE(b.Open("box.tarc"));
    EXPECT_EQ(b.record.width, kPictureUnsupported);
}

TEST(BrowseZip, FilesFoldersAndMemberNames)
{
    // No archive plug-in is installed. The "dir/" entry is not counted as a member, so the picture
    // is member 0 of two, and its name is shown without the folder, unlike the listed name a
    // plug-in archive shows.
    Browser b({"tp_wide_img"});
    WriteFile(b.files.File("a.zip"),
              ZipFile({{"dir/", {}}, {"dir/pic.tdib", Picture(21)}, {"notes.txt", Text("x")}}));
    std::optional<Bitmap> bitmap = b.Open("a.zip");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(Tag(*bitmap), 21);
    EXPECT_EQ(b.state.LastSubIndex, 1);
    EXPECT_EQ(b.state.MemberName, u"pic.tdib");
    EXPECT_EQ(b.record.SourceDepth, 24);

    // The picture at 0 could be shown, but a ZIP load does not go looking for it.
    b.state.SubIndex = 1;
    EXPECT_FALSE(b.Load("a.zip"));
    EXPECT_EQ(b.record.width, kPictureUnsupported);
    EXPECT_EQ(b.state.MemberName, u"notes.txt");
    b.state.SubIndex = 2; // no search for another member, the wrap only
    EXPECT_FALSE(b.Load("a.zip"));
    // Index 2 was brought back to the last member, 1, which is text and fails again.
    EXPECT_EQ(b.state.SubIndex, 1);
    EXPECT_TRUE(b.TempFiles().empty());

    // Member 0 showed before, so this failure comes from the setting alone.
    b.settings.SearchInArchive = false;
    b.state.SubIndex = 0;
    EXPECT_FALSE(b.Load("a.zip"));
}

TEST(BrowseZip, NestedArchivesAndTheirLimit)
{
    Browser b({"tp_wide_img"});
    std::vector<uint8_t> inner = ZipFile({{"deep.tdib", Picture(33)}, {"x.txt", Text("x")}});
    WriteFile(b.files.File("outer.zip"), ZipFile({{"first.tdib", Picture(1)}, {"inner.zip", inner}}));
    b.state = PictureState{};
    // Asks for the inner archive directly. The state must go on describing the outer archive, or
    // the next step would move inside the inner one.
    b.state.SubIndex = 1;
    std::optional<Bitmap> bitmap = b.Load("outer.zip");
    ASSERT_TRUE(bitmap) << "the inner archive shows its first file";
    EXPECT_EQ(Tag(*bitmap), 33);
    EXPECT_EQ(b.state.SubIndex, 1);
    EXPECT_EQ(b.state.LastSubIndex, 1);
    EXPECT_EQ(b.state.MemberName, u"inner.zip");

    // The innermost ZIP counts as the first level and the loop adds kMaxArchiveNesting - 1 around
    // it. The last one holds "level7.zip", so the limit is 8 and this file just meets it.
    std::vector<uint8_t> nested = ZipFile({{"deep.tdib", Picture(33)}});
    for (int level = 1; level < kMaxArchiveNesting; ++level)
        nested = ZipFile({{"level" + std::to_string(level) + ".zip", nested}});
    WriteFile(b.files.File("deep.zip"), nested);
    bitmap = b.Open("deep.zip");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(Tag(*bitmap), 33);
    EXPECT_EQ(b.state.MemberName, u"level7.zip") << "the title shows the outer member";

    // One more wrapper goes past the limit; the refusal must also leave no extracted file behind.
    WriteFile(b.files.File("deeper.zip"), ZipFile({{"more.zip", nested}}));
    EXPECT_FALSE(b.Open("deeper.zip"));
    EXPECT_TRUE(b.TempFiles().empty());

    // A translucent member is premultiplied once, by the decode that made it.
    std::vector<uint8_t> bits = {200, 100, 50, 128};
    WriteFile(b.files.File("alpha.zip"), ZipFile({{"alpha.tdib", TdibFile(DibHeader(1, 1, 32), bits)}}));
    bitmap = b.Open("alpha.zip");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(b.state.HasAlpha, 1);
    // Blue 200 at alpha 128 gives 200 * 128 / 255 = 100. A second pass would make it 50.
    EXPECT_EQ(bitmap->data()[0], 200 * 128 / 255);
}

TEST(BrowseZip, BrokenAndOversizedArchives)
{
    Browser b({"tp_wide_img"});
    WriteFile(b.files.File("junk.zip"), Text("PK\x03\x04 not really"));
    EXPECT_FALSE(b.Open("junk.zip"));
    EXPECT_EQ(b.record.width, kPictureUnsupported);

    // The only entry is a folder, so the archive counts as empty.
    WriteFile(b.files.File("empty.zip"), ZipFile({{"only/", {}}}));
    EXPECT_FALSE(b.Open("empty.zip"));
    EXPECT_EQ(b.state.LastSubIndex, -1);

    // A member whose directory entry claims nearly 4 GiB: refused before any allocation.
    std::vector<uint8_t> zip = ZipFile({{"huge.tdib", Picture(1)}});
    // Finds the central directory entry by its signature, "PK" 1 2, and overwrites the
    // uncompressed size, four bytes at offset 24. An entry's fixed part is 46 bytes long, so the
    // write stays inside the file. The local header keeps the true size.
    for (size_t i = 0; i + 4 <= zip.size(); ++i) {
        if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2) {
            for (int k = 0; k < 4; ++k)
                zip[i + 24 + k] = 0xFF;
        }
    }
    WriteFile(b.files.File("huge.zip"), zip);
    EXPECT_FALSE(b.Open("huge.zip"));
    EXPECT_EQ(b.record.width, kPictureUnsupported);

    // Without a temp folder nothing can be extracted.
    WriteFile(b.files.File("fine.zip"), ZipFile({{"pic.tdib", Picture(1)}}));
    // Load now passes a null temp folder. TempFiles must not be called after this, as it reads
    // through temp.
    b.temp.reset();
    EXPECT_FALSE(b.Open("fine.zip"));
}
