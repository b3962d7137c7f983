#include "plugins/fontsheet/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/platform.h"

using namespace fontsheet;

namespace {

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override
    {
        char folder[] = "/tmp/fontsheet-settings-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        path_ = folder_ + "/fontsheet.ini";
    }
    void TearDown() override
    {
        std::remove(path_.c_str());
        rmdir(folder_.c_str());
        lumo::RegisterHostServices(nullptr);
    }
    void Write(const std::string& text) { std::ofstream(path_) << text; }

    std::string folder_;
    std::string path_;
};

bool FakeClient(int* width, int* height)
{
    *width = 800;
    *height = 600;
    return true;
}

} // namespace

TEST(SpecimenSettings, SizeListReadsNumbersAsCDoes)
{
    struct Case {
        std::u16string_view value;
        std::vector<int> expected; // the list up to its first 0
    };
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
    EXPECT_EQ(ExpandLineFeeds(u"\\\\n"), u"\\\n");
    EXPECT_EQ(ExpandLineFeeds(u"\\t\\"), u"\\t\\");
    for (auto on : {u"on", u"ON", u"True", u"1"})
        EXPECT_TRUE(IsSwitchOn(on));
    for (auto off : {u"", u"yes", u"0", u"OFF", u"11"})
        EXPECT_FALSE(IsSwitchOn(off));
    EXPECT_EQ(BrushColor(u"PINK", 0x000000), 0x000000u);
    EXPECT_EQ(BrushColor(u"PINK", 0xFFFFFF), 0xFFFFFFu);
    EXPECT_EQ(BrushColor(u"dark_gray", 0), 0x404040u);
    EXPECT_EQ(BrushColor(u"Light_Gray", 0), 0xC0C0C0u);
    EXPECT_EQ(TextColor(u"WHITE"), 0xFFFFFFu);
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
    EXPECT_FALSE(ReadPreviewSettings(path_).procTtc);
    Write("[SystemSetting]\nprocttc = on\n");
    EXPECT_TRUE(ReadProcTtc(path_));
    EXPECT_TRUE(ReadPreviewSettings(path_).procTtc);
}

TEST_F(SettingsFile, ColoursTextsAndSizesFromTheFile)
{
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
    EXPECT_EQ(p.strEng, std::u16string(63, u'x'));
}

TEST_F(SettingsFile, ZeroSizeFollowsTheActiveWindow)
{
    Write("[ViewSetting]\nBmpWidth=0\nBmpHeight=-5\n");
    // No host: the picture's own fallback.
    EXPECT_EQ(ReadPictureSize(path_).width, 640);
    EXPECT_EQ(ReadPictureSize(path_).height, -5);
    EXPECT_EQ(ReadSheetSettings(path_).bmpHeight, 480);
    const lumo::HostServices host{nullptr, &FakeClient};
    lumo::RegisterHostServices(&host);
    EXPECT_EQ(ReadPictureSize(path_).width, 800);
    EXPECT_EQ(ReadSheetSettings(path_).bmpWidth, 800);
}
