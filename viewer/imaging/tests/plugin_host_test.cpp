#include <gtest/gtest.h>

#include "platform/platform.h"
#include "viewer/imaging/loader.h"
#include "viewer/imaging/plugin_host.h"
#include "viewer/imaging/tests/test_support.h"

using namespace lumo;
using namespace lumo::test;

namespace {

// Keeps the list's own order and drops the folders, so that an expectation reads as a load order.
std::vector<std::string> FileNames(const PluginList& plugins)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < plugins.size(); ++i)
        names.push_back(fs::path(plugins[i].path()).filename().string());
    return names;
}

// Plug-ins installed in a folder of their own, loaded in their folder order.
struct Host {
    // Declared before the plug-in list: members are destroyed in reverse order, so the list goes
    // before the folder its modules were loaded from.
    ScratchFolder dir;
    ScratchFolder files;
    PluginList plugins;
    FakeCodecs codecs;
    ViewerSettings settings;
    PictureState state;
    PictureRecord record;

    explicit Host(std::initializer_list<std::pair<std::string, std::string>> installs)
    {
        for (const auto& [built, as] : installs)
            InstallPlugin(dir.Path(), built, as);
        LoadPlugins(plugins, dir.Path().string(), dir.File("missing.ini"));
    }
    std::optional<Bitmap> Decode(const std::string& name)
    {
        const std::string path = files.File(name);
        const Imaging imaging{.plugins = plugins, .decoders = codecs.decoders()};
        state = PictureState{};
        record = PictureRecord{};
        return LoadPicture(imaging, record, Wide(path), settings, state, +1);
    }
};

} // namespace

TEST(LoadPlugins, FolderOrderIgnoreSpiAndSpiDir)
{
    ScratchFolder program, other;
    for (const char* name :
         {"beta.sph", "Alpha.sph", "_under.sph", "gamma.SPH", "fontsheet.sph", "sheet.sph", "zeta.sph"})
        InstallPlugin(program.Path(), "tp_wide_img", name);
    // Three things that must not end up in the list: a file that fails to load, one with another
    // extension, and a module in a subfolder, which is not searched.
    WriteFile(program.File("broken.sph"), std::string("not a shared object"));
    WriteFile(program.File("notes.txt"), std::string("not a plug-in"));
    fs::create_directory(program.Path() / "sub");
    InstallPlugin(program.Path() / "sub", "tp_wide_img", "nested.sph");

    // The ignore list is matched as a substring: "fontsheet.sph" also keeps out "sheet.sph".
    const std::string ini = other.File("Lumo64.ini");
    // Of the seven modules, "fontsheet.sph", "sheet.sph" and "zeta.sph" drop out and four remain.
    // "gamma.SPH" among them shows that the extension is matched in either case.
    WriteFile(ini, std::string("[SystemSetting]\nIgnoreSpi=fontsheet.sph zeta.sph\n"));
    PluginList plugins;
    LoadPlugins(plugins, program.Path().string(), ini);
    // Letters fold to upper case for the order, so "_" sorts after them.
    EXPECT_EQ(FileNames(plugins),
              (std::vector<std::string>{"Alpha.sph", "beta.sph", "gamma.SPH", "_under.sph"}));

    // The substring test is case-sensitive.
    WriteFile(ini, std::string("[SystemSetting]\nIgnoreSpi=ALPHA.SPH\n"));
    PluginList caseTest;
    LoadPlugins(caseTest, program.Path().string(), ini);
    // "ALPHA.SPH" does not match "Alpha.sph", so all seven load; the broken and the nested file
    // still do not count.
    EXPECT_EQ(caseTest.size(), 7u);

    // SpiDir replaces the program folder.
    InstallPlugin(other.Path(), "tp_narrow_img", "only.sph");
    // The program folder is still passed in, but none of its modules may appear.
    WriteFile(ini, "[SystemSetting]\nSpiDir=" + other.Path().string() + "\n");
    PluginList moved;
    LoadPlugins(moved, program.Path().string(), ini);
    EXPECT_EQ(FileNames(moved), (std::vector<std::string>{"only.sph"}));

    UnloadPlugins(moved);
    EXPECT_TRUE(moved.empty());
}

// A name belongs to the program's folder only if the module there really loaded. The two folders
// hold partly equal names, so each expectation settles which copy wins.
TEST(LoadPlugins, UserFolderComesAfterAndNeverRepeatsAName)
{
    ScratchFolder program, user, other;
    for (const char* name : {"beta.sph", "dup.sph", "skip.sph"})
        InstallPlugin(program.Path(), "tp_wide_img", name);
    // Has a module's name but cannot be loaded, which leaves the name free for the user's copy.
    WriteFile(program.File("gone.sph"), std::string("not a shared object"));
    for (const char* name : {"alpha.sph", "dup.sph", "gone.sph", "skip.sph"})
        InstallPlugin(user.Path(), "tp_narrow_img", name);
    const std::string ini = other.File("Lumo64.ini");
    WriteFile(ini, std::string("[SystemSetting]\nIgnoreSpi=skip.sph\n"));
    // Full paths, because "dup.sph" alone would not tell whose copy was loaded.
    auto paths = [](const PluginList& plugins) {
        std::vector<std::string> list;
        for (size_t i = 0; i < plugins.size(); ++i)
            list.push_back(plugins[i].path());
        return list;
    };

    // The user's modules follow the program's in their own name order; "dup.sph" is the program's,
    // "gone.sph" the user's because the program's copy did not load; IgnoreSpi holds for both.
    PluginList plugins;
    LoadPlugins(plugins, program.Path().string(), ini, user.Path().string());
    EXPECT_EQ(paths(plugins), (std::vector<std::string>{program.File("beta.sph"), program.File("dup.sph"),
                                                        user.File("alpha.sph"), user.File("gone.sph")}));

    // SpiDir replaces only the program's folder.
    InstallPlugin(other.Path(), "tp_wide_img", "alpha.sph");
    // Overwriting the file also removes the IgnoreSpi line, so "skip.sph" comes back from the
    // user's folder. The program's "dup.sph" is out along with its folder, which lets the user's
    // copy in, while "alpha.sph" is now taken by the SpiDir folder.
    WriteFile(ini, "[SystemSetting]\nSpiDir=" + other.Path().string() + "\n");
    PluginList moved;
    LoadPlugins(moved, program.Path().string(), ini, user.Path().string());
    EXPECT_EQ(paths(moved), (std::vector<std::string>{other.File("alpha.sph"), user.File("dup.sph"),
                                                      user.File("gone.sph"), user.File("skip.sph")}));

    // The same folder twice loads each module once; a user folder that does not exist adds nothing.
    PluginList same;
    // The second pass finds its four names already taken.
    LoadPlugins(same, user.Path().string(), other.File("none.ini"), user.Path().string());
    EXPECT_EQ(same.size(), 4u);
    PluginList missing;
    LoadPlugins(missing, program.Path().string(), other.File("none.ini"), user.File("absent"));
    // "gone.sph" is absent because the program's copy cannot load, and "skip.sph" is present
    // because no settings file names it.
    EXPECT_EQ(FileNames(missing), (std::vector<std::string>{"beta.sph", "dup.sph", "skip.sph"}));
}

TEST(PluginAcceptsExtension, FilterSubstringWithoutRegardToCase)
{
    Host host({{"tp_ttf_filter", "a.sph"}, {"tp_narrow_img", "b.sph"}});
    // Index 0 is "a.sph" and index 1 is "b.sph", by load order.
    const PluginModule& ttf = host.plugins[0];
    const PluginModule& narrow = host.plugins[1];
    EXPECT_TRUE(PluginAcceptsExtension(".TTF", ttf));
    EXPECT_TRUE(PluginAcceptsExtension(".ttc", ttf));
    EXPECT_FALSE(PluginAcceptsExtension(".otf", ttf));
    EXPECT_TRUE(PluginAcceptsExtension(".tt", ttf)) << "a substring of a filter is enough";
    EXPECT_TRUE(PluginAcceptsExtension("", ttf)) << "no extension passes wherever a filter exists";
    EXPECT_TRUE(PluginAcceptsExtension(".TDIB", narrow)) << "8-bit filters are asked too";
    EXPECT_FALSE(PluginAcceptsExtension(".png", narrow));
}

// Probing ends at the first plug-in that says yes. With the check on, "2.sph" is passed over by
// its filter and "3.sph" takes the file; with it off, "2.sph" takes it and "3.sph" is never
// reached. Both runs thus show two questions, but to different plug-ins.
TEST(ProbePlugins, CheckExtDecidesWhoIsAskedAndOrderIsLoadOrder)
{
    PluginLog log;
    Host host({{"tp_refuse", "1.sph"}, {"tp_ttf_filter", "2.sph"}, {"tp_wide_img", "3.sph"}});
    WriteFile(host.files.File("pic.TDIB"), Tdib24(0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF));

    host.settings.CheckExt_SPI = true;
    ASSERT_TRUE(host.Decode("pic.TDIB"));
    // Matches the wide and the 8-bit form alike, as both names begin with this text.
    std::vector<std::string> asked = log.Matching("IsSupported");
    ASSERT_EQ(asked.size(), 2u) << "the TTF plug-in is not asked about a .TDIB file";
    // A log line starts with the plug-in's name, so comparing as many characters as the name has
    // identifies the caller.
    EXPECT_EQ(asked[0].substr(0, 9), "tp_refuse");
    EXPECT_EQ(asked[1].substr(0, 11), "tp_wide_img");

    // Without the check everybody is asked, in load order, even about a file no filter names, and
    // the TTF plug-in (which reads the content, not the name) now takes it.
    log.Clear();
    host.settings.CheckExt_SPI = false;
    fs::copy_file(host.files.File("pic.TDIB"), host.files.File("pic.unknown"));
    ASSERT_TRUE(host.Decode("pic.unknown"));
    asked = log.Matching("IsSupported");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].substr(0, 9), "tp_refuse");
    EXPECT_EQ(asked[1].substr(0, 13), "tp_ttf_filter");
    EXPECT_EQ(log.Matching("tp_ttf_filter GetPictureW").size(), 1u);
    EXPECT_TRUE(host.codecs.calls.empty()) << "no built-in decoder after a plug-in's picture";
}

// The plug-in counts the nonzero bytes among the 2176 it is given. The file has ten bytes, none of
// them zero, so exactly ten means the rest of the buffer was cleared. The signature makes the
// plug-in say yes, but the file is shorter than the 12-byte prefix it needs, so the picture call
// fails.
TEST(ProbePlugins, HeadIs2176BytesZeroFilledPastAShortFile)
{
    PluginLog log;
    Host host({{"tp_wide_img", "a.sph"}});
    WriteFile(host.files.File("ten.tdib"), std::string("TDIB\x01\x02\x03\x04\x05\x06", 10));
    EXPECT_FALSE(host.Decode("ten.tdib"));
    const std::vector<std::string> asked = log.Matching("IsSupportedW");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("nonzero=10"), std::string::npos) << asked[0];
    EXPECT_EQ(host.record.width, kPictureUnsupported);

    // An unreadable file is not offered to anybody.
    log.Clear();
    // A folder with a picture's name exists but cannot be read as a file, so there is no head to
    // show to a plug-in.
    fs::create_directory(host.files.Path() / "folder.tdib");
    EXPECT_FALSE(host.Decode("folder.tdib"));
    EXPECT_TRUE(log.Matching("IsSupported").empty());
    EXPECT_EQ(host.record.width, kPictureUnsupported);
}

// The name is not ASCII, so a wrong conversion would show in the logged path. The wide plug-in
// turns its UTF-16 path back before logging, which allows the same comparison for both kinds.
TEST(ProbePlugins, WideAndNarrowEntryPointsGetTheirOwnPathForms)
{
    PluginLog log;
    Host host({{"tp_narrow_img", "a.sph"}, {"tp_wide_img", "b.sph"}});
    const std::string name = "\xe5\x86\x99\xe7\x9c\x9f.tdib";
    WriteFile(host.files.File(name), Tdib24(1, 2, 3, 4));
    ASSERT_TRUE(host.Decode(name));
    // The 8-bit plug-in comes first and takes the file through its 8-bit forms only.
    const std::vector<std::string> lines = log.Lines();
    // Exactly three lines also prove that the second plug-in was not called. Information queries
    // made while loading are not logged by the test plug-in.
    ASSERT_EQ(lines.size(), 3u);
    // Compared as a prefix, since the number after "nonzero=" depends on the file's content.
    EXPECT_EQ(lines[0].rfind("tp_narrow_img IsSupportedA " + (host.files.File(name)) + " nonzero=", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1], "tp_narrow_img GetPictureInfoA " + (host.files.File(name)));
    EXPECT_EQ(lines[2], "tp_narrow_img GetPictureA " + (host.files.File(name)));

    Host wideHost({{"tp_wide_img", "a.sph"}});
    log.Clear();
    WriteFile(wideHost.files.File(name), Tdib24(1, 2, 3, 4));
    ASSERT_TRUE(wideHost.Decode(name));
    EXPECT_EQ(log.Matching("GetPictureInfoW " + (wideHost.files.File(name))).size(), 1u);
    EXPECT_EQ(log.Matching("GetPictureW " + (wideHost.files.File(name))).size(), 1u);
}

// Each kind of failure, exceptions out of the probe and the picture call included, must end in the
// next plug-in being tried and not in a failed load.
TEST(ProbePlugins, MisbehavingPluginsAreSkippedForTheNext)
{
    for (const char* bad :
         {"tp_refuse", "tp_throw_probe", "tp_throw_get", "tp_fail_after_yes", "tp_other_type"}) {
        SCOPED_TRACE(bad);
        PluginLog log;
        Host host({{bad, "1.sph"}, {"tp_wide_img", "2.sph"}});
        // Switched off so that no filter can keep the misbehaving plug-in from being asked.
        host.settings.CheckExt_SPI = false;
        WriteFile(host.files.File("pic.tdib"), Tdib24(0x102030, 0x405060, 0x708090, 0xA0B0C0));
        std::optional<Bitmap> bitmap = host.Decode("pic.tdib");
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width(), 2);
        EXPECT_EQ(log.Matching("tp_wide_img GetPictureW").size(), 1u);
    }
}

TEST(ProbePlugins, FailureAfterYesLeavesTheFileUnsupportedForLaterRoutes)
{
    // The failing plug-in marks the record, and a picture from a later route does not clear it.
    Host host({{"tp_fail_after_yes", "1.sph"}});
    host.settings.CheckExt_SPI = false;
    // The plug-in says yes to it, and the codec layer would decode it too (it ends in "TWO").
    std::vector<uint8_t> both = Tdib24(1, 2, 3, 4);
    const std::vector<uint8_t> two = TwoPixelFile({1, 2, 3, 255}, {4, 5, 6, 255});
    both.insert(both.end(), two.begin(), two.end());
    WriteFile(host.files.File("pic.png"), both);
    host.codecs.apng = ApngMeta{false, 1, 24, {}};
    EXPECT_FALSE(host.Decode("pic.png"));
    EXPECT_EQ(host.record.width, kPictureUnsupported);
    host.plugins.Unload(); // without the plug-in it does
    EXPECT_TRUE(host.Decode("pic.png"));
}

// Follows one bitmap pair from the plug-in's two memory blocks into the host's 32-bit layout, then
// feeds it pairs that do not hold together, which must be refused without a picture.
TEST(GetPluginPicture, BitmapRecordAndFrameFromTheBlocks)
{
    Host host({{"tp_both_img", "a.sph"}});
    WriteFile(host.files.File("pic.tdib"), Tdib24(0xFF0000, 0x00FF00, 0x0000FF, 0x808080));
    std::optional<Bitmap> bitmap = host.Decode("pic.tdib");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(host.record.width, 2);
    EXPECT_EQ(host.record.height, 2);
    EXPECT_EQ(host.record.SourceDepth, 24);
    EXPECT_EQ(host.state.Frame.left, 3); // the plug-in's placement
    EXPECT_EQ(host.state.Frame.top, 4);
    EXPECT_EQ(host.state.HasAlpha, 0);
    // Pixels are blue, green, red, alpha. Index 2 is the red of the first pixel, and index 3 the
    // alpha, which a 24-bit source lacks and the host fills with 255.
    const uint8_t* top = bitmap->row(0);
    EXPECT_EQ(top[2], 0xFF); // red, top left
    EXPECT_EQ(top[3], 0xFF); // opaque
    // The blue of the second pixel in the lower row, from the fourth colour 0x808080.
    EXPECT_EQ(bitmap->row(1)[4], 0x80);

    // 32 bits with a real alpha channel: premultiplied, HasAlpha set.
    std::vector<uint8_t> bits = {200, 100, 50, 128, 10, 20, 30, 255};
    WriteFile(host.files.File("alpha.tdib"), TdibFile(DibHeader(2, -1, 32), bits));
    bitmap = host.Decode("alpha.tdib");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(host.state.HasAlpha, 1);
    EXPECT_EQ(host.record.SourceDepth, 32);
    EXPECT_EQ(bitmap->data()[0], 200 * 128 / 255);

    // Garbage: a header claiming more rows than the pixel block holds.
    WriteFile(host.files.File("lies.tdib"), TdibFile(DibHeader(2, 4000, 24), std::vector<uint8_t>(16)));
    // Two 24-bit pixels take 6 bytes, padded to 8 per row, so 4000 rows need 32000 bytes where the
    // block holds 16.
    EXPECT_FALSE(host.Decode("lies.tdib"));
    EXPECT_EQ(host.record.width, kPictureUnsupported);
    // A palette that is not there.
    WriteFile(host.files.File("nopal.tdib"), TdibFile(DibHeader(2, 2, 8), std::vector<uint8_t>(8)));
    // Two rows of 2 bytes, padded to 4 each, make the 8 bytes given. The pixels are complete, so
    // the missing palette is the reason for the refusal.
    EXPECT_FALSE(host.Decode("nopal.tdib"));
}

// The plug-in is still asked once and recognises the archive, but its yes leads nowhere: with the
// setting off its listing is not requested and the file ends as unsupported.
TEST(ProbePlugins, ArchivePluginNeverUsedWithoutSearchInArchive)
{
    PluginLog log;
    Host host({{"tp_wide_arc", "a.sph"}});
    WriteFile(host.files.File("box.tarc"), TarcFile({{"pic.tdib", Tdib24(1, 2, 3, 4)}}));
    host.settings.SearchInArchive = false;
    EXPECT_FALSE(host.Decode("box.tarc"));
    EXPECT_EQ(log.Matching("IsSupportedW").size(), 1u);
    EXPECT_TRUE(log.Matching("GetArchiveInfo").empty());
    EXPECT_EQ(host.record.width, kPictureUnsupported);
}

// A file the read-ahead offered to the plug-ins and then passed over is opened from where that
// offer stopped: no module is asked about it a second time, the archive plug-in it stopped at is
// taken at its word, and the open comes to what it would have without the read-ahead. An offer
// made under the other extension check asked other modules, so the open starts afresh.
TEST(ProbePlugins, AnOpenGoesOnFromWhereTheReadAheadsOfferStopped)
{
    const std::vector<uint8_t> junk = {'T', 'D', 'I', 'X', 0, 0, 0, 0};
    // A picture for the plug-in that the codec layer decodes too, once the plug-in has failed.
    std::vector<uint8_t> both = Tdib24(1, 2, 3, 4);
    const std::vector<uint8_t> two = TwoPixelFile({1, 2, 3, 255}, {4, 5, 6, 255});
    both.insert(both.end(), two.begin(), two.end());
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> plugins;
        const char* file;
        std::vector<uint8_t> bytes;
        bool checkAhead, checkOpen;
        PluginOffer stopped;
        size_t asked; // IsSupported of the file, ahead and opened together
        bool shows;
    } cases[] = {
        {"stopped at an archive plug-in",
         {{"tp_refuse", "1.sph"}, {"tp_wide_arc", "2.sph"}, {"tp_wide_img", "3.sph"}},
         "box.tarc",
         TarcFile({{"pic.tdib", Tdib24(1, 2, 3, 4)}}),
         true,
         true,
         {.passed = 1, .claimed = true},
         2,
         true},
        {"declined by every one",
         {{"tp_refuse", "1.sph"}, {"tp_wide_arc", "2.sph"}, {"tp_wide_img", "3.sph"}},
         "junk.tdib",
         junk,
         false,
         false,
         {.passed = 3, .checkedExtensions = false},
         3,
         false},
        {"taken by an image plug-in that made nothing",
         {{"tp_fail_after_yes", "1.sph"}},
         "pic.png",
         both,
         false,
         false,
         {.passed = 1, .failedAfterYes = true, .checkedExtensions = false},
         1,
         false},
        {"offered with the filters asked, opened without",
         {{"tp_refuse", "1.sph"}, {"tp_ttf_filter", "2.sph"}},
         "junk.tdib",
         junk,
         true,
         false,
         {.passed = 2},
         1 + 2,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PluginLog log;
        Host host({});
        for (const auto& [built, as] : c.plugins)
            InstallPlugin(host.dir.Path(), built, as);
        LoadPlugins(host.plugins, host.dir.Path().string(), host.dir.File("missing.ini"));
        // A still PNG whose route sets the depth, so nothing after the plug-ins clears their mark.
        host.codecs.apng = ApngMeta{false, 1, 24, {}};
        const std::string path = host.files.File(c.file);
        WriteFile(path, c.bytes);

        const PluginReading ahead = ReadPluginPicture(host.plugins, path, c.checkAhead, nullptr);
        EXPECT_FALSE(ahead.picture);
        ASSERT_TRUE(ahead.stopped);
        EXPECT_TRUE(*ahead.stopped == c.stopped);

        ScratchFolder tempRoot;
        const std::optional<TempFolder> temp = TempFolder::CreateAt(tempRoot.Path() / "Lumo");
        const OfferMadeAhead offered(path, ahead.stopped);
        const Imaging imaging{.plugins = host.plugins,
                              .tempFolder = temp ? &*temp : nullptr,
                              .ahead = &offered,
                              .decoders = host.codecs.decoders()};
        host.settings.CheckExt_SPI = c.checkOpen;
        const std::optional<Bitmap> bitmap =
            LoadPicture(imaging, host.record, Wide(path), host.settings, host.state, +1);
        EXPECT_EQ(bitmap.has_value(), c.shows);
        EXPECT_EQ(host.record.width, c.shows ? 2 : kPictureUnsupported);
        EXPECT_EQ(log.Matching(" " + path + " nonzero=").size(), c.asked);
    }
}
