/*
 * Checks loading and saving of the settings on real INI files in a scratch folder, and the value
 * parsers directly on texts. Most tests are tables of input and expected result, followed by a
 * load through a file to show that the rule also holds behind the profile read, which trims blanks
 * and cuts long values. The save tests compare the file's text as well as the settings read back.
 * Several expectations depend on the difference between a missing key, an empty value and a value
 * that cannot be parsed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "platform/tests/scratch_folder.h"
#include "viewer/core/settings.h"

using namespace lumo;

namespace {

// The framework builds a new fixture for each test, while within one test every Load writes the
// same file name again. Ini() only names that file, which lets a test save to it without having
// written it first.
class Settings : public ::testing::Test {
  protected:
    ViewerSettings Load(const std::string& ini) { return LoadSettings(folder_.Write("Lumo64.ini", ini)); }
    std::string Ini() const { return folder_.File("Lumo64.ini"); }
    ScratchFolder folder_;
};

} // namespace

TEST_F(Settings, EmptySectionGivesEveryDefault)
{
    // The section is there but has no keys, so each value comes from the fallbacks in
    // LoadSettings.
    const ViewerSettings s = Load("[SystemSetting]\n");
    // Compares the whole record, so a setting whose fallback and initialiser differ fails here
    // even if no line below names it. The literals below are still needed: they catch a default
    // changed in both places at once.
    EXPECT_EQ(s, ViewerSettings{});
    // The values the record's initialisers must agree with.
    EXPECT_EQ(s.SortMethod, 1);
    EXPECT_EQ(s.WindowWidth, 320);
    EXPECT_EQ(s.WindowHeight, 240);
    EXPECT_EQ(s.ZoomStep, 25);
    EXPECT_EQ(s.ScrollDot, 10);
    EXPECT_EQ(s.MaxSizeInArchive, 20);
    EXPECT_EQ(s.CacheMegabytes, kCacheForTheScreen);
    EXPECT_EQ(s.SlideShowInterval, 5);
    EXPECT_DOUBLE_EQ(s.ShowToolTip, 0.4);
    EXPECT_DOUBLE_EQ(s.HideToolTip, 3.0);
    EXPECT_DOUBLE_EQ(s.PrintMargin, 2.0);
    // Modifier first, then key: 40 is the virtual-key code of DOWN and 38 that of UP, with 0 for
    // no modifier.
    EXPECT_EQ(s.FilerNext, (KeyPair{0, 40}));
    EXPECT_EQ(s.FilerPrev, (KeyPair{0, 38}));
    EXPECT_EQ(s.WindowBGColor, -1);
    EXPECT_EQ(s.ScreenBGColor, -1);
    EXPECT_EQ(s.FontColor, 0xFFFFFF);
    // The switches that default to ON are checked in one go; a parser that called everything off
    // would pass the group after it but not this one.
    EXPECT_TRUE(s.Anime && s.CheckExt_SPI && s.ActiveFiler && s.SearchInArchive && s.ignoreSystemFile &&
                s.ShowMenuBar && s.CGSizeInMenuBar && s.BaseCentral && s.WindowMode && s.FitOut &&
                s.ColorManagement);
    EXPECT_FALSE(s.English || s.SortDescending || s.CGColorInMenuBar || s.FitIn || s.BgBmp);
}

// Without WICExt every built-in decoder is let through, and the shipped INI lets through the same.
TEST_F(Settings, ShippedIniListsTheBuiltInExtensions)
{
    const std::string list = Load("[SystemSetting]\n").WICExt;
    // Looks for each extension anywhere in the list, so this loop does not depend on the list's
    // order or separators.
    for (const char* extension :
         {".bmp", ".jpg", ".jpeg", ".jpe",  ".png",  ".apng", ".gif",   ".tif",  ".tiff", ".jxr",
          ".wdp", ".hdp", ".ico",  ".icon", ".webp", ".avif", ".avifs", ".heic", ".heif", ".jxl"})
        EXPECT_NE(list.find(extension), std::string::npos) << extension;
    // Here the whole text must match, order and separators included. A decoder added to the
    // built-in list therefore needs the shipped INI changed with it.
    EXPECT_EQ(ReadWicExt(LUMO_SOURCE_DIR "/viewer/resources/Lumo64.ini"), list);
}

TEST_F(Settings, SwitchesAreTrueOnlyForTrueOnAndOne)
{
    // "ON " is off because the parser does not trim. The same blank does no harm in a file, as the
    // load further down shows with "LoopCount= on ".
    const struct {
        std::u16string_view text;
        bool on;
    } cases[] = {
        {u"true", true},     {u"TRUE", true}, {u"True", true}, {u"on", true},   {u"ON", true},
        {u"oN", true},       {u"1", true},    {u"Yes", false}, {u"yes", false}, {u"ON ", false},
        {u"ONE", false},     {u"01", false},  {u"0", false},   {u"", false},    {u"trueX", false},
        {u"\u0130N", false}, // only A to Z fold: the dotted capital I is no "i"
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseSwitch(c.text), c.on) << std::string(c.text.begin(), c.text.end());

    // In the file, the profile read trims the blanks around a value before the switch rule sees it.
    const ViewerSettings s = Load("[SystemSetting]\nAnime=Yes\nEnglish=TRUE\nAutoAnime=1\nLoopCount= on \n"
                                  "Explorer=On2\nCheckExt_SPI=no\n");
    // Anime and CheckExt_SPI default to ON, so these two show that an unknown word means off and
    // does not bring the default back.
    EXPECT_FALSE(s.Anime);
    EXPECT_TRUE(s.English);
    EXPECT_TRUE(s.AutoAnime);
    EXPECT_TRUE(s.LoopCount);
    EXPECT_FALSE(s.Explorer);
    EXPECT_FALSE(s.CheckExt_SPI);
}

TEST_F(Settings, KeysAreReadFromTheirOwnSections)
{
    // SortDescending and the view switches live in ViewSetting; the same names elsewhere are ignored.
    ViewerSettings s = Load("[SystemSetting]\nSortDescending=ON\nFitIn=ON\nSortMethod=4\nCgOnlyMode=ON\n"
                            "ColorManagement=OFF\n"
                            "[ViewSetting]\nBaseCentral=OFF\nCgOnlyMode=OFF\n");
    // The values in the wrong section all differ from the defaults, so a default in the result
    // proves that they were not read.
    EXPECT_FALSE(s.SortDescending);
    EXPECT_FALSE(s.FitIn);
    EXPECT_EQ(s.SortMethod, 1);
    // CgOnlyMode is set in both sections with opposite values; the one in SystemSetting has to
    // win.
    EXPECT_TRUE(s.CgOnlyMode);
    EXPECT_TRUE(s.BaseCentral);
    EXPECT_TRUE(s.ColorManagement);

    // Section and key names are found without regard to case.
    s = Load("[viewsetting]\nsortdescending=on\nSORTMETHOD=6\nBgBmp=1\ncolormanagement=off\n");
    EXPECT_FALSE(s.ColorManagement);
    EXPECT_TRUE(s.SortDescending);
    EXPECT_EQ(s.SortMethod, 6);
    EXPECT_TRUE(s.BgBmp);
}

TEST_F(Settings, IntegersDecimalsAndTexts)
{
    const ViewerSettings s =
        Load("[SystemSetting]\nScrollDot=-12abc\nZoomStep=abc\nMaxSizeInArchive=99999999999\n"
             "PrintMargin=1.5cm\nShowToolTip=  .25\nHideToolTip=x\nSlideShowInterval=+7\n"
             "SpiDir=/opt/plug ins\n"
             "[ViewSetting]\nWindowLeft=4294967286\nWindowTop=-20\n");
    // The integer read takes the leading number and drops the rest.
    EXPECT_EQ(s.ScrollDot, -12);
    // A value with no digits gives 0, not the default of 25; only a missing or empty value brings
    // the default.
    EXPECT_EQ(s.ZoomStep, 0);
    // The number wraps at 32 bits and is not clipped: 99999999999 leaves 1215752191.
    EXPECT_EQ(s.MaxSizeInArchive, static_cast<int>(99999999999ull & 0xFFFFFFFFu));
    EXPECT_DOUBLE_EQ(s.PrintMargin, 1.5);
    // The blanks are gone before parsing, and a number may start with its decimal point.
    EXPECT_DOUBLE_EQ(s.ShowToolTip, 0.25);
    EXPECT_DOUBLE_EQ(s.HideToolTip, 0.0);
    EXPECT_EQ(s.SlideShowInterval, 7);
    EXPECT_EQ(s.SpiDir, u"/opt/plug ins");
    // 4294967286 is 2^32 - 10, the form in which SaveSettings writes -10. A minus sign typed by
    // hand, as in WindowTop, is read just as well.
    EXPECT_EQ(s.WindowLeft, -10);
    EXPECT_EQ(s.WindowTop, -20);
}

TEST_F(Settings, LimitsAreKeptWithinTheirRanges)
{
    // Each row sets one key and checks both limits, so the other column must show the default. The
    // rows "CacheMegabytes=x" and "CacheMegabytes=" mark the border: an unreadable value means 0,
    // an empty one counts as not set.
    const struct {
        const char* line;
        int megabytes;
        int timeout;
    } cases[] = {
        {"CacheMegabytes=512", 512, kDefaultDecodeTimeoutSeconds},
        {"CacheMegabytes=0", 0, kDefaultDecodeTimeoutSeconds},
        {"CacheMegabytes=-5", 0, kDefaultDecodeTimeoutSeconds},
        {"CacheMegabytes=-1", 0, kDefaultDecodeTimeoutSeconds},
        {"CacheMegabytes=999999", 65536, kDefaultDecodeTimeoutSeconds},
        {"CacheMegabytes=x", 0, kDefaultDecodeTimeoutSeconds},
        {"CacheMegabytes=", kCacheForTheScreen, kDefaultDecodeTimeoutSeconds},
        {"DecodeTimeoutSeconds=5", kCacheForTheScreen, 5},
        {"DecodeTimeoutSeconds=0", kCacheForTheScreen, 0},
        {"DecodeTimeoutSeconds=-3", kCacheForTheScreen, 0},
        {"DecodeTimeoutSeconds=100000", kCacheForTheScreen, 3600},
    };
    for (const auto& c : cases) {
        const ViewerSettings s = Load(std::string("[ViewSetting]\n") + c.line + "\n");
        EXPECT_EQ(s.CacheMegabytes, c.megabytes) << c.line;
        EXPECT_EQ(s.DecodeTimeoutSeconds, c.timeout) << c.line;
    }
}

TEST_F(Settings, DecimalsFollowTheTextToNumberRule)
{
    const struct {
        std::u16string_view text;
        double value;
    } cases[] = {
        {u"2.0", 2.0},       {u"0.4", 0.4},         {u"-3.5", -3.5},   {u"+1e1", 10.0},
        {u"1E-1x", 0.1},     {u"  7", 7.0},         {u"", 0.0},        {u"abc", 0.0},
        {u"1,5", 1.0},       {u".", 0.0},           {u"5.", 5.0},      {u"nan", 0.0},
        {u"1e999", DBL_MAX}, {u"-1e999", -DBL_MAX}, {u"inf", DBL_MAX}, {u"3\u00E9", 3.0},
    };
    // Compared exactly and not within a tolerance, which also pins the clipped values to DBL_MAX
    // itself.
    for (const auto& c : cases)
        EXPECT_EQ(ParseDecimal(c.text), c.value) << std::string(c.text.begin(), c.text.end());
}

TEST_F(Settings, ColourNames)
{
    // The two columns are the results for the two fallbacks LoadSettings uses, the system colour
    // and white. They agree for a known name and part for anything else, including the spelling
    // "GREY".
    const struct {
        std::u16string_view name;
        Colour background;
        Colour font;
    } cases[] = {
        {u"BLACK", 0x000000, 0x000000}, {u"dark_gray", 0x404040, 0x404040},
        {u"Gray", 0x808080, 0x808080},  {u"LIGHT_GRAY", 0xC0C0C0, 0xC0C0C0},
        {u"white", 0xFFFFFF, 0xFFFFFF}, {u"DEFAULT", -1, 0xFFFFFF},
        {u"RED", -1, 0xFFFFFF},         {u"", -1, 0xFFFFFF},
        {u"GREY", -1, 0xFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseColourName(c.name, kSystemColour), c.background);
        EXPECT_EQ(ParseColourName(c.name, 0xFFFFFF), c.font);
    }
    const ViewerSettings s =
        Load("[ViewSetting]\nWindowBGColor=DEFAULT\nScreenBGColor=light_gray\nFontColor=DEFAULT\n");
    // The same word DEFAULT gives different colours depending on the key it is written for.
    EXPECT_EQ(s.WindowBGColor, kSystemColour);
    EXPECT_EQ(s.ScreenBGColor, 0xC0C0C0);
    EXPECT_EQ(s.FontColor, 0xFFFFFF);
}

TEST_F(Settings, FilerKeyPairs)
{
    // Pairs are modifier, then key, with 16, 17 and 18 for SHIFT, CTRL and ALT. An empty piece
    // does not count as a name, so "CONTROL+" is a single key and "+UP" has no modifier. An
    // unknown name gives 0: "UP+bogus" is swapped to {0, 38}, which is plain UP.
    const struct {
        std::u16string_view text;
        KeyPair pair;
    } cases[] = {
        {u"DOWN", {0, 40}},        {u"SHIFT+DOWN", {16, 40}},
        {u"DOWN+SHIFT", {16, 40}}, {u"ctrl+pgdown", {17, 34}},
        {u"ALT+F4+X", {18, 115}},  {u"RIGHT+X", {88, 39}},
        {u"CONTROL+", {0, 17}},    {u"+UP", {0, 38}},
        {u"bogus", {0, 0}},        {u"", {0, 0}},
        {u"SHIFT", {0, 16}},       {u"UP+bogus", {0, 38}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseKeyPair(c.text), c.pair) << std::string(c.text.begin(), c.text.end());

    // Both orders of modifier and key are used once in the file and must end in the same form.
    const ViewerSettings s = Load("[SystemSetting]\nFilerNext=RIGHT+SHIFT\nFilerPrev=SHIFT+LEFT\n");
    EXPECT_EQ(s.FilerNext, (KeyPair{16, 39}));
    EXPECT_EQ(s.FilerPrev, (KeyPair{16, 37}));
}

TEST_F(Settings, FilerClassesAreACommaSeparatedList)
{
    using Names = std::vector<std::string>;
    std::string longList; // 60 names, well past the room of the designed keys
    Names longNames;
    // Two-digit numbers keep every entry at five characters with its comma, so the list is 300
    // long: beyond the 259 of an ordinary value, within the larger room this key has. The comma
    // after the last name must not add an empty one.
    for (int i = 10; i < 70; ++i) {
        longNames.push_back("fm" + std::to_string(i));
        longList += longNames.back() + ",";
    }
    const struct {
        std::string line;
        Names names;
    } cases[] = {
        {"FilerClasses=pcmanfm", {"pcmanfm"}},
        {"FilerClasses= Thunar , my files,,\tnemo\t,", {"Thunar", "my files", "nemo"}},
        {"FilerClasses=", {}}, // nothing counts as a file manager: no keys are ever typed
        {"FilerClasses= , ,", {}},
        {"FilerClasses=gestionnaire-\xC3\xA9", {"gestionnaire-\xC3\xA9"}},
        {"FilerClasses=" + longList, longNames},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadFilerClasses(folder_.Write("Lumo64.ini", "[SystemSetting]\n" + c.line + "\n")), c.names)
            << c.line;

    // Without the key: the common file managers, and never a terminal.
    const Names defaults = ReadFilerClasses(folder_.Write("Lumo64.ini", "[ViewSetting]\nFilerClasses=x\n"));
    // FilerClasses stands in the wrong section above, so that file has to give the same list as
    // one that does not exist.
    EXPECT_EQ(ReadFilerClasses(folder_.File("missing.ini")), defaults);
    // Compares whole names, so "x" is not found merely because "xfe" is in the list.
    const auto listed = [&](const char* name) {
        return std::find(defaults.begin(), defaults.end(), name) != defaults.end();
    };
    for (const char* name :
         {"nautilus", "org.gnome.Nautilus", "dolphin", "thunar", "pcmanfm", "nemo", "caja"})
        EXPECT_TRUE(listed(name)) << name;
    // "x" is the value from the wrong section; it must not have slipped in. The others are
    // terminals, where sent keys would be typed into a shell.
    for (const char* name : {"xterm", "XTerm", "gnome-terminal", "konsole", "x"})
        EXPECT_FALSE(listed(name)) << name;
}

TEST_F(Settings, LongTextsAreCutToTheirRoom)
{
    // 300 two-byte characters: the read keeps 259 of them, the 8-bit form at most 259 bytes, whole
    // characters only.
    std::string longValue;
    for (int i = 0; i < 300; ++i)
        longValue += "\xC3\xA9"; // é
    const ViewerSettings s = Load("[SystemSetting]\nWICExt=" + longValue + "\nSpiDir=" + longValue + "\n");
    // SpiDir stays in 16-bit units, where each of these characters takes one, so all 259 that were
    // read remain.
    EXPECT_EQ(s.SpiDir.size(), 259u);
    // 129 characters of two bytes make 258; one more would need 260 bytes and pass the limit of
    // 259, so the last byte of room stays unused.
    EXPECT_EQ(s.WICExt.size(), 258u);
    EXPECT_EQ(s.WICExt.substr(0, 4), "\xC3\xA9\xC3\xA9");
}

TEST_F(Settings, GarbageFilesLoadWithDefaults)
{
    // The length of 12 is given because the text starts with a NUL, which would otherwise end it
    // at once. The last entry has a byte order mark, CRLF line ends, an empty value and a key
    // without "=".
    const std::string cases[] = {
        std::string("\0\xFF\xFE[\x01=\n===\n[", 12),
        "Anime=OFF\nWindowWidth=1\n[Other]\nAnime=OFF\n", // outside the sections the viewer reads
        "[SystemSetting]\n" + std::string(100000, 'x') + "=1\nZoomStep=" + std::string(5000, '9') + "\n",
        "\xEF\xBB\xBF[ViewSetting]\r\nWindowWidth=\r\nFontColor\r\n",
    };
    // No entry sets any of the three checked values in a usable way, so each must come out as its
    // default; the overlong line and number need only be survived.
    for (const std::string& ini : cases) {
        const ViewerSettings s = Load(ini);
        EXPECT_TRUE(s.Anime);
        EXPECT_EQ(s.WindowWidth, 320);
        EXPECT_EQ(s.FontColor, 0xFFFFFF);
    }
    // A missing file is no error and gives the same record as an empty one.
    EXPECT_EQ(LoadSettings(folder_.File("missing.ini")), ViewerSettings{});
}

TEST_F(Settings, SaveWritesTheViewStateInOrderAndReadsBack)
{
    // Nothing has been written to the folder yet, so the save has to create the file, and the text
    // below is its entire content.
    ViewerSettings s;
    s.WindowMode = false;
    s.FitIn = true;
    s.SortMethod = 4;
    s.SortDescending = true;
    s.WindowLeft = -10;
    s.WindowTop = 20;
    s.WindowWidth = 640;
    s.WindowHeight = 480;
    s.CgOnlyMode = true;
    s.ColorManagement = false;
    s.English = true; // not one of the written keys
    SaveSettings(s, Ini());
    // Pins the exact bytes, including the blank after each "=". CgOnlyMode comes last although it
    // is written between view keys, because its section is first needed after ViewSetting exists.
    // WindowLeft shows -10 as 2^32 - 10.
    EXPECT_EQ(folder_.Read("Lumo64.ini"), "[ViewSetting]\n"
                                          "WindowMode= OFF\n"
                                          "FitOut= ON\n"
                                          "FitIn= ON\n"
                                          "FitWidth= OFF\n"
                                          "Linear= OFF\n"
                                          "Exif= OFF\n"
                                          "ColorManagement= OFF\n"
                                          "MaxTimes= OFF\n"
                                          "AlwaysOnTop= OFF\n"
                                          "BgBmp= OFF\n"
                                          "SortMethod= 4\n"
                                          "SortDescending= ON\n"
                                          "WindowLeft= 4294967286\n"
                                          "WindowTop= 20\n"
                                          "WindowWidth= 640\n"
                                          "WindowHeight= 480\n"
                                          "[SystemSetting]\n"
                                          "CgOnlyMode= ON\n");
    // The values set above differ from the defaults, so finding them again shows that they came
    // from the file. WindowLeft returns to -10 through the 32-bit wrap.
    const ViewerSettings back = LoadSettings(Ini());
    EXPECT_FALSE(back.WindowMode);
    EXPECT_TRUE(back.FitIn);
    EXPECT_EQ(back.SortMethod, 4);
    EXPECT_TRUE(back.SortDescending);
    EXPECT_EQ(back.WindowLeft, -10);
    EXPECT_EQ(back.WindowWidth, 640);
    EXPECT_TRUE(back.CgOnlyMode);
    EXPECT_FALSE(back.ColorManagement);
    // It was true in the saved record but never reached the file, so the load falls back to OFF.
    EXPECT_FALSE(back.English);
}

TEST_F(Settings, SaveReplacesValuesAndKeepsTheRestOfTheFile)
{
    // Starts from a file with a setting that is never saved, old values without the blank, and a
    // section this code does not write, to see what a save leaves alone.
    folder_.Write("Lumo64.ini", "[SystemSetting]\nEnglish=ON\nCgOnlyMode=ON\n[ViewSetting]\nFitOut=OFF\n"
                                "SortMethod=2\n[KeySetting]\nNext=SPACE\n");
    ViewerSettings s = LoadSettings(Ini());
    EXPECT_FALSE(s.FitOut);
    s.CgOnlyMode = false;
    // SortMethod is written signed, so the file must show "-3" and not a wrapped number.
    s.SortMethod = -3;
    SaveSettings(s, Ini());
    const std::string text = folder_.Read("Lumo64.ini");
    // Replaced values stay on their old lines and in their old order, with English untouched
    // between them. The view keys that were not in the file yet may only follow after SortMethod.
    EXPECT_NE(
        text.find(
            "[SystemSetting]\nEnglish=ON\nCgOnlyMode= OFF\n[ViewSetting]\nFitOut= OFF\nSortMethod= -3\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("[KeySetting]\nNext=SPACE\n"), std::string::npos) << text;
    EXPECT_EQ(LoadSettings(Ini()).SortMethod, -3);
}
