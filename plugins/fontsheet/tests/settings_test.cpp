/*
 * Checks how fontsheet settings are parsed, which values stand in for missing or unknown ones, and
 * which ini file is picked. Pure value parsers are called directly, file readers go through a
 * scratch folder with a freshly written fontsheet.ini, and the last test loads the built plug-in
 * itself. The results depend on process-wide state, namely environment variables and the
 * registered host services, so helpers set these up and put them back around the tests.
 */
#include "plugins/fontsheet/settings.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/platform.h"
#include "platform/tests/scratch_folder.h"
#include "plugin_api/plugin_api.h"

using namespace lumo::fontsheet;

namespace {

// Gives each test its own folder, so one test's ini file is not seen by the next.
class SettingsFile : public ::testing::Test {
  protected:
    // Host services are registered for the whole process; without this reset the window size from
    // FakeClient would reach later tests.
    void TearDown() override { lumo::RegisterHostServices(nullptr); }
    void Write(const std::string& text) { folder_.Write("fontsheet.ini", text); }

    // Must stay declared before path_, whose initializer calls it.
    lumo::ScratchFolder folder_;
    const std::string path_ = folder_.File("fontsheet.ini");
};

// Stands in for the host's active window. Its 800 by 600 differs from both default picture sizes,
// so a test can tell where a size came from.
bool FakeClient(int* width, int* height)
{
    *width = 800;
    *height = 600;
    return true;
}

// A fontsheet.ini in the configuration folder of whoever runs the tests would override the ones
// the tests write beside the plug-in, so every test of this program starts with an empty folder.
class EmptyUserConfiguration : public ::testing::Environment {
  public:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/fontsheet-config-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

  private:
    std::string folder_;
};
// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// object, so it is not deleted here.
const auto* const g_emptyConfiguration = ::testing::AddGlobalTestEnvironment(new EmptyUserConfiguration);

// Sets a variable for one test and puts the old value back.
class ScopedVariable {
  public:
    // Keeps the name as a bare pointer, so the string passed in must outlive the object; the
    // callers use literals.
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied before setenv runs, because setenv may invalidate the pointer
        // that getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        // An empty optional means the variable was unset, which is restored as unset and not as an
        // empty string.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(SpecimenSettings, SizeListReadsNumbersAsCDoes)
{
    struct Case {
        std::u16string_view value;
        std::vector<int> expected; // the list up to its first 0
    };
    // A leading 0 means octal and 0x means hexadecimal, so 010 is 8 and 0x10 is 16. An empty item
    // is skipped, while an item without digits reads as 0 and ends the list: in "abc,5" the 5 is
    // hidden behind it. Text after the digits is dropped, and a number too large for an int
    // becomes the largest int.
    const Case cases[] = {
        {u"010,0x10", {8, 16}},
        {u"12,,24", {12, 24}},
        {u" 7,+9,-3", {7, 9, -3}},
        {u"0x", {}},
        {u"abc,5", {}},
        {u"12,0,24", {12}},
        {u"9pt,11", {9, 11}},
        {u"99999999999", {2147483647}},
    };
    for (const Case& c : cases) {
        const auto sizes = ParseSizeList(c.value);
        std::vector<int> list;
        // The result has a fixed number of slots, so the used part is cut at the first 0 before
        // comparing.
        for (int s : sizes) {
            if (s == 0)
                break;
            list.push_back(s);
        }
        EXPECT_EQ(list, c.expected) << std::string(c.value.begin(), c.value.end());
    }
    // Items past the twentieth are ignored; a slot without an item is 0.
    const auto many = ParseSizeList(u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25");
    EXPECT_EQ(many[19], 20);
    EXPECT_EQ(ParseSizeList(u"5")[1], 0);
}

TEST(SpecimenSettings, ValueForms)
{
    EXPECT_EQ(ExpandLineFeeds(u"a\\nb"), u"a\nb");
    // The input is two backslashes and an n. The second backslash forms the escape with the n, so
    // the first one survives in front of the line feed.
    EXPECT_EQ(ExpandLineFeeds(u"\\\\n"), u"\\\n");
    // Other escapes and a lone backslash at the end stay as they are.
    EXPECT_EQ(ExpandLineFeeds(u"\\t\\"), u"\\t\\");
    for (auto on : {u"on", u"ON", u"True", u"1"})
        EXPECT_TRUE(IsSwitchOn(on));
    for (auto off : {u"", u"yes", u"0", u"OFF", u"11"})
        EXPECT_FALSE(IsSwitchOn(off));
    // An unknown colour name gives the caller's default for a brush, so the same word can come out
    // black or white.
    EXPECT_EQ(BrushColor(u"PINK", 0x000000), 0x000000u);
    EXPECT_EQ(BrushColor(u"PINK", 0xFFFFFF), 0xFFFFFFu);
    EXPECT_EQ(BrushColor(u"dark_gray", 0), 0x404040u);
    EXPECT_EQ(BrushColor(u"Light_Gray", 0), 0xC0C0C0u);
    EXPECT_EQ(TextColor(u"WHITE"), 0xFFFFFFu);
    // TextColor takes no default; an unknown name gives white.
    EXPECT_EQ(TextColor(u"PINK"), 0xFFFFFFu);
    EXPECT_EQ(TextColor(u"gray"), 0x808080u);
    EXPECT_EQ(TextColor(u"black"), 0x000000u);
}

TEST_F(SettingsFile, MissingFileGivesEveryDefault)
{
    const SheetSettings s = ReadSheetSettings(path_);
    EXPECT_EQ(s.bmpWidth, 640);
    EXPECT_EQ(s.bmpHeight, 480);
    EXPECT_EQ(s.background, 0xFFFFFFu);
    EXPECT_EQ(s.fontColor, 0x000000u);
    EXPECT_EQ(s.str, u"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ\n1234567890.:,;'\"(!?)+-*/=");
    EXPECT_EQ(s.strJpn, u"Susieでグラフィックスの世界が広がります。1234567890");
    EXPECT_EQ(s.strEng, u"The quick colorful Susie jumps over the lazy Windows. 12345677890");
    // Seven sizes and then the 0 that ends the list.
    EXPECT_EQ((std::vector<int>(s.strPtArray.begin(), s.strPtArray.begin() + 8)),
              (std::vector<int>{12, 18, 24, 36, 48, 60, 72, 0}));
    EXPECT_TRUE(s.autoRuler);
    EXPECT_FALSE(s.fontLink);
    EXPECT_EQ(s.margin, 4);
    const PreviewSettings p = ReadPreviewSettings(path_);
    EXPECT_EQ(p.bmpWidth, 120);
    EXPECT_EQ(p.bmpHeight, 90);
    EXPECT_EQ(p.fontPt, 8);
    EXPECT_FALSE(ReadSystemSettings(path_).procTtc);
}

TEST_F(SettingsFile, CollectionSwitchDiffersForThePreview)
{
    Write("[SystemSetting]\nProcTTC=1\n");
    EXPECT_TRUE(ReadProcTtc(path_));
    // The preview does not accept 1 as on, though ReadProcTtc does; the word "on" works for both,
    // as the second half shows.
    EXPECT_FALSE(ReadPreviewSettings(path_).procTtc);
    // Also covers a key in another letter case and blanks around the equals sign.
    Write("[SystemSetting]\nprocttc = on\n");
    EXPECT_TRUE(ReadProcTtc(path_));
    EXPECT_TRUE(ReadPreviewSettings(path_).procTtc);
}

TEST_F(SettingsFile, ColoursTextsAndSizesFromTheFile)
{
    // After C++ unescaping the file holds Str=a, two backslashes, n and b. BGColor=PINK is in both
    // sections to show that each falls back to its own default, black for the sheet and white for
    // the preview.
    Write("[ViewSetting]\nBGColor=PINK\nFontColor=WHITE\nStr=a\\\\nb\nStrPtArray=010,0x10\n"
          "DisplayInLoadedFont=AUTOMATICALLY\n"
          "[PreviewSetting]\nBGColor=PINK\nStrEng=" +
          std::string(100, 'x') + "\n");
    const SheetSettings s = ReadSheetSettings(path_);
    EXPECT_EQ(s.background, 0x000000u);
    EXPECT_EQ(s.fontColor, 0xFFFFFFu);
    EXPECT_EQ(s.str, u"a\\\nb");
    EXPECT_EQ(s.strPtArray[0], 8);
    EXPECT_EQ(s.strPtArray[1], 16);
    EXPECT_EQ(s.strPtArray[2], 0);
    EXPECT_EQ(s.displayInLoadedFont, u"AUTOMAT"); // only seven characters are looked at
    const PreviewSettings p = ReadPreviewSettings(path_);
    EXPECT_EQ(p.background, 0xFFFFFFu);
    // Of the 100 characters written, 63 are kept.
    EXPECT_EQ(p.strEng, std::u16string(63, u'x'));
}

TEST_F(SettingsFile, ZeroSizeFollowsTheActiveWindow)
{
    Write("[ViewSetting]\nBmpWidth=0\nBmpHeight=-5\n");
    // No host: the picture's own fallback.
    EXPECT_EQ(ReadPictureSize(path_).width, 640);
    // Only 0 asks for the window size. A negative height passes through ReadPictureSize unchanged,
    // while ReadSheetSettings replaces it with 480.
    EXPECT_EQ(ReadPictureSize(path_).height, -5);
    EXPECT_EQ(ReadSheetSettings(path_).bmpHeight, 480);
    const lumo::HostServices host{nullptr, &FakeClient};
    lumo::RegisterHostServices(&host);
    EXPECT_EQ(ReadPictureSize(path_).width, 800);
    EXPECT_EQ(ReadSheetSettings(path_).bmpWidth, 800);
}

TEST(SpecimenSettingsPath, UserConfigurationOverridesTheFileBesideThePlugin)
{
    namespace fs = std::filesystem;
    const lumo::ScratchFolder folder;
    const fs::path& root = folder.Path();
    const fs::path lib = root / "lib", user = root / "user";
    struct Case {
        const char* module;             // file name of the plug-in in lib/
        bool probe;                     // the probe's fallback to fontsheet.ini
        std::vector<std::string> files; // settings present, as "lib/x.ini" or "user/x.ini"
        bool withUserFolder;
        std::string expected; // relative to the scratch folder
    };
    // Each row lists the files present and the one expected. When none is present the expected
    // path still lies in lib/, so the caller gets a usable name for a file that does not exist.
    const Case cases[] = {
        {"fontsheet.sph", false, {}, true, "lib/fontsheet.ini"},
        {"fontsheet.sph", false, {"lib/fontsheet.ini"}, true, "lib/fontsheet.ini"},
        {"fontsheet.sph", false, {"lib/fontsheet.ini", "user/fontsheet.ini"}, true, "user/fontsheet.ini"},
        {"fontsheet.sph", true, {"user/fontsheet.ini"}, true, "user/fontsheet.ini"},
        {"fontsheet.sph", false, {"lib/fontsheet.ini", "user/fontsheet.ini"}, false, "lib/fontsheet.ini"},
        // A renamed module reads its own name; only the probe falls back to fontsheet.ini, and a
        // file under the module's own name comes first wherever it lies.
        {"sheet2.sph", false, {"lib/fontsheet.ini", "user/fontsheet.ini"}, true, "lib/sheet2.ini"},
        {"sheet2.sph", true, {"lib/fontsheet.ini", "user/fontsheet.ini"}, true, "user/fontsheet.ini"},
        {"sheet2.sph", true, {"lib/sheet2.ini", "user/fontsheet.ini"}, true, "lib/sheet2.ini"},
        {"sheet2.sph", true, {"user/sheet2.ini", "lib/sheet2.ini"}, true, "user/sheet2.ini"},
        {"sheet2.sph", true, {}, true, "lib/fontsheet.ini"},
    };
    for (const Case& c : cases) {
        // Both folders are rebuilt for each row, or files from an earlier row would win the
        // search.
        fs::remove_all(lib);
        fs::remove_all(user);
        fs::create_directories(lib);
        fs::create_directories(user);
        for (const std::string& file : c.files)
            std::ofstream(root / file) << "[SystemSetting]\n";
        // An empty string tells SettingsPathFor that there is no user folder.
        const std::string found = SettingsPathFor((lib / c.module).string(), c.probe,
                                                  c.withUserFolder ? user.string() : std::string());
        EXPECT_EQ(found, (root / c.expected).string()) << c.module << " probe " << c.probe;
    }

    struct Folder {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // An unset, empty or relative XDG_CONFIG_HOME is passed over in favour of .config under the
    // home folder; if that is not absolute either, the result is empty.
    const Folder folders[] = {
        {"/cfg", "/home/u", "/cfg/lumo"},
        {nullptr, "/home/u", "/home/u/.config/lumo"},
        {"", "/home/u", "/home/u/.config/lumo"},
        {"cfg", "/home/u", "/home/u/.config/lumo"},
        {nullptr, nullptr, ""},
        {"cfg", "home", ""},
    };
    for (const Folder& f : folders) {
        EXPECT_EQ(UserSettingsFolder(f.xdg, f.home), f.expected)
            << (f.xdg ? f.xdg : "(unset)") << " " << (f.home ? f.home : "(unset)");
    }
}

// The built plug-in, loaded from a folder of its own, follows $XDG_CONFIG_HOME: the collection
// switch there decides which filter text the host sees.
TEST_F(SettingsFile, BuiltPluginReadsTheUserConfiguration)
{
    // The module is copied because it looks for its ini file beside itself, which is then the one
    // this test writes.
    const std::string module = folder_.File("fontsheet.sph");
    std::filesystem::copy_file(std::string(LUMO_BIN_DIR) + "/fontsheet.sph", module);
    Write("[SystemSetting]\nProcTTC=OFF\n");
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto info = reinterpret_cast<GetPluginInfoWFn>(dlsym(handle, "GetPluginInfoW"));
    ASSERT_NE(info, nullptr);
    // Asks the loaded plug-in again at each call, so the checks below see changed files and
    // variables without a reload.
    auto filters = [info] {
        char16_t text[64] = {};
        info(2, text, 64);
        return std::u16string(text);
    };

    const std::string config = folder_.File("config");
    // The folder is named before it exists, so the first check covers a configuration path that
    // leads nowhere.
    ScopedVariable xdg("XDG_CONFIG_HOME", config);
    EXPECT_EQ(filters(), u"*.ttf;*.otf") << "nothing in the configuration folder: the file beside";
    std::filesystem::create_directories(config + "/lumo");
    std::ofstream(config + "/lumo/fontsheet.ini") << "[SystemSetting]\nProcTTC=ON\n";
    EXPECT_EQ(filters(), u"*.ttf;*.otf;*.ttc");
    {
        // HOME points at the scratch folder, so the .config made below is found there and not in
        // the real home. Both variables go back at the end of this block.
        ScopedVariable home("HOME", folder_.Path().string());
        ScopedVariable relative("XDG_CONFIG_HOME", "config");
        EXPECT_EQ(filters(), u"*.ttf;*.otf") << "a relative XDG_CONFIG_HOME is not looked at";
        // Moves the same ini file, with its lumo folder, to where the home fallback looks.
        std::filesystem::rename(config, folder_.File(".config"));
        EXPECT_EQ(filters(), u"*.ttf;*.otf;*.ttc") << "~/.config stands in for it";
    }
    dlclose(handle);
}
