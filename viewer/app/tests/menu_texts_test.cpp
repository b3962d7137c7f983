/*
 * The tests check the two menus, the bar and the context menu, first as built with placeholder
 * names and then after ApplyMenuTexts has given them labels. MainMenu and ContextMenu return new
 * models; the fixture's Apply stores them, writes an ini file and lets ApplyMenuTexts change them
 * in place. The labels come from the language and zoom step in the settings, the key hints and the
 * status item from the ini text. Outline, CollectCommands and TextOf read the resulting tree.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/platform.h"
#include "viewer/resources/menus.h"
#include "viewer/app/menu_texts.h"
#include "platform/tests/scratch_folder.h"

using namespace lumo;

namespace {

// The menu as one line: popups as NAME{...}, separators as "-", items as NAME:command.
std::string Outline(const std::vector<MenuItem>& items)
{
    // Each recursive call starts with its own empty string, so the comma test works per level and
    // no popup begins with ",".
    std::string out;
    for (const MenuItem& item : items) {
        if (!out.empty())
            out += ",";
        switch (item.kind) {
        case MenuItem::Kind::Separator:
            out += "-";
            break;
        case MenuItem::Kind::Popup:
            out += Utf16ToUtf8(item.text) + "{" + Outline(item.items) + "}";
            break;
        case MenuItem::Kind::Command:
            out += Utf16ToUtf8(item.text) + ":" + std::to_string(item.command);
            break;
        }
    }
    return out;
}

// The pointers lead into the menu's own vectors, so the menu must outlive "out" and must not be
// rebuilt while it is in use.
void CollectCommands(const std::vector<MenuItem>& items, std::vector<const MenuItem*>& out)
{
    for (const MenuItem& item : items) {
        if (item.kind == MenuItem::Kind::Command)
            out.push_back(&item);
        CollectCommands(item.items, out);
    }
}

std::u16string TextOf(Menu& menu, int command)
{
    const MenuItem* item = FindCommand(menu, command);
    return item ? item->text : u"<none>";
}

class MenuTexts : public ::testing::Test {
  protected:
    // Both menus are built anew on each call. ApplyMenuTexts overwrites texts and can remove an
    // item, so a second call on the old menus would not start from the placeholders.
    void Apply(const std::string& ini, bool english, int zoomStep = 25)
    {
        bar_ = MainMenu();
        context_ = ContextMenu();
        ViewerSettings settings;
        settings.English = english;
        settings.ZoomStep = zoomStep;
        ApplyMenuTexts(folder_.Write("Lumo64.ini", ini), bar_, context_, settings);
    }
    ScratchFolder folder_;
    Menu bar_;
    Menu context_;
};

} // namespace

TEST(MenuModel, BothMenusHaveTheirItemsInPlace)
{
    // Both menus hold the same sort popup, so it is written once and put into each expected line.
    const std::string sort = "SORT{NAME:710,EXT:720,TYPE:730,SIZE:740,CREATE:750,WRITE:760,-,REV:770}";
    EXPECT_EQ(Outline(MainMenu().items),
              "FILE{OPEN:100,-,NEXT:110,PREV:120,ARC_NEXT:130,ARC_PREV:140,GIF_ANIME:150,SLIDE_SHOW:155,-,"
              "WINDOW:200,TOP_MOST:300," +
                  sort +
                  ",-,COPY:330,MOVE:320,DELETE:310,-,"
                  "COPY_IMAGE:280,SAVE_IMAGE:350,PRINT:290,-,CGONLY:40006,BG:40012,-,EXIT:160},"
                  "FIT{FIT_OUT:210,FIT_IN:220,FIT_WIDTH:340,-,LINEAR:360},"
                  "ZOOM{ZOOM_DOWN:230,ZOOM_RESET:250,ZOOM_UP:240,-,MAX_ZOOM:40004},"
                  "ROTATE{ROTATE_R:270,ROTATE_L:260,-,EXIF:370},INFO:400");
    EXPECT_EQ(Outline(ContextMenu().items),
              "PREV:120,ARC_NEXT:130,ARC_PREV:140,GIF_ANIME:150,SLIDE_SHOW:155,-,"
              "ZOOM_DOWN:230,ZOOM_REST:250,ZOOM_UP:240,-,ROTATE_R:270,ROTATE_L:260,EXIF:370,-,"
              "FILE{OPEN:100,-,COPY:330,MOVE:320,DELETE:310,-,COPY_IMAGE:280,SAVE_IMAGE:350,PRINT:290},"
              "VIEW{WINDOW:200,TOP_MOST:300,-,FIT_OUT:210,FIT_IN:220,FIT_WIDTH:340,-,LINEAR:360,-,MAX_ZOOM:"
              "40004}," +
                  sort + ",CGONLY:40006,BG:40012,-,EXIT:160");
    // Needs a named variable: the pointer that FindCommand returns leads into this menu.
    Menu bar = MainMenu();
    EXPECT_TRUE(FindCommand(bar, cmd::Info)->grayed);
}

TEST_F(MenuTexts, LabelsCarryTheFirstBindingAsHint)
{
    // The hint is the first binding that is not empty: "SPACE,RIGHT" gives SPACE and ",bogus"
    // gives "bogus". The text is taken as written, without a check that it names a key, and "e"
    // stays lower-case.
    const std::string ini =
        "[KeySetting]\nNext=SPACE,RIGHT\nOpen=CTRL+O\nPrev=,bogus\nZoomIn=ADD\nZoomOut=MINUS,M\n"
        "SwitchAnime=\nExif=e\n";
    Apply(ini, true);
    EXPECT_EQ(TextOf(bar_, cmd::Next), u"Next(&G)\tSPACE");
    EXPECT_EQ(TextOf(bar_, cmd::Open), u"Open(&O)...\tCTRL+O");
    EXPECT_EQ(TextOf(context_, cmd::Open), u"Open(&O)...\tCTRL+O");
    EXPECT_EQ(TextOf(context_, cmd::Prev), u"Prev(&B)\tbogus");
    // A key present with an empty value means no binding, so the label ends in a bare tab.
    // FitWidth, which this ini does not mention, falls back to its default, SLASH.
    EXPECT_EQ(TextOf(bar_, cmd::GifAnime), u"Animation(&Q)\t");
    EXPECT_EQ(TextOf(bar_, cmd::Exif), u"Exif Rotate (&X)\te");
    EXPECT_EQ(TextOf(bar_, cmd::FitWidth), u"Adjust Width(&W)\tSLASH");
    EXPECT_EQ(TextOf(context_, cmd::FitWidth), u"Adjust Width(&W)\tSLASH");
    // The number is the zoom step, 25 by default in Apply, and the key comes from the ini's
    // "ZoomIn".
    EXPECT_EQ(TextOf(bar_, cmd::ZoomUp), u"+25%(&Z)\tADD");
    EXPECT_EQ(TextOf(context_, cmd::ZoomDown), u"-25%(&Q)\tMINUS");
    EXPECT_EQ(TextOf(bar_, cmd::ZoomReset), u"100%(&A)\t");
    EXPECT_EQ(TextOf(bar_, cmd::Linear), u"Linear Interpolation (&S)\t");
    // The two mode labels and the sort items carry no hint and so no tab.
    EXPECT_EQ(TextOf(bar_, cmd::CgOnly), u"CG ONLY MODE");
    EXPECT_EQ(TextOf(context_, cmd::Bg), u"SHOW BG BMP");
    EXPECT_EQ(TextOf(bar_, cmd::SortName), u"Filename(&1)");
    EXPECT_EQ(TextOf(context_, cmd::SortRev), u"Descending(&D)");
    EXPECT_EQ(TextOf(context_, cmd::Next), u"<none>");
    EXPECT_EQ(TextOf(bar_, cmd::Info), u"INFO"); // a status text, set elsewhere

    // The same bindings in the other language: only the label changes, and the step of 10 shows up
    // in both zoom items.
    Apply(ini, false, 10);
    EXPECT_EQ(TextOf(bar_, cmd::Next), u"次へ(&G)\tSPACE");
    EXPECT_EQ(TextOf(bar_, cmd::Open), u"開く(&O)...\tCTRL+O");
    EXPECT_EQ(TextOf(bar_, cmd::FitWidth), u"横幅を合わせる(&W)\tSLASH");
    EXPECT_EQ(TextOf(bar_, cmd::ZoomUp), u"+10%(&Z)\tADD");
    EXPECT_EQ(TextOf(context_, cmd::ZoomDown), u"-10%(&Q)\tMINUS");
    EXPECT_EQ(TextOf(bar_, cmd::CgOnly), u"画像のみモード");
    EXPECT_EQ(TextOf(bar_, cmd::SortType), u"ファイルの種類(&3)");
}

TEST_F(MenuTexts, EveryItemGetsALabelInBothLanguages)
{
    for (bool english : {true, false}) {
        Apply("[KeySetting]\n", english);
        // One set per language. Equal labels fall together, so a size of 36 proves that no two bar
        // items share one.
        std::set<std::u16string> labels;
        for (Menu* menu : {&bar_, &context_}) {
            std::vector<const MenuItem*> items;
            CollectCommands(menu->items, items);
            for (const MenuItem* item : items) {
                if (item->command == cmd::Info)
                    continue;
                // Placeholders are upper-case ASCII names; every label has an access key or is one
                // of the two fixed mode labels.
                const bool labelled = item->text.find(u"(&") != std::u16string::npos ||
                                      item->command == cmd::CgOnly || item->command == cmd::Bg;
                EXPECT_TRUE(labelled) << Utf16ToUtf8(item->text) << " " << item->command;
                // Only the bar is counted, since the context menu repeats the bar's commands.
                if (menu == &bar_)
                    labels.insert(item->text);
            }
        }
        // 36 items of the bar other than INFO, each with its own label.
        EXPECT_EQ(labels.size(), 36u);
    }
}

TEST_F(MenuTexts, PopupTitlesBySlot)
{
    for (bool english : {true, false}) {
        Apply("", english);
        const std::u16string file = english ? u"&File" : u"ファイル(&F)";
        const std::u16string sort = english ? u"Sort(&S)" : u"ソート(&S)";
        EXPECT_EQ(bar_.items[0].text, file);
        // Slots count separators too: OPEN is 0, the first separator 1 and NEXT 2, up to TOP_MOST
        // at 10 and the sort popup at 11. Adding or removing an item ahead of a popup moves its
        // slot, here and in the context menu.
        EXPECT_EQ(bar_.items[0].items[11].text, sort);
        EXPECT_EQ(context_.items[14].text, file);
        EXPECT_EQ(context_.items[15].text, english ? u"View State(&W)" : u"表示状態(&W)");
        EXPECT_EQ(context_.items[16].text, sort);
        // The other bar titles are status texts that the window sets later.
        EXPECT_EQ(bar_.items[1].text, u"FIT");
        EXPECT_EQ(bar_.items[3].text, u"ROTATE");
    }
}

TEST_F(MenuTexts, StatusItemGoesOnlyWhenBothDisplaysAreOff)
{
    // A missing key counts as on, while an empty value counts as off. "yes" is read as off as
    // well: together with a 0 for the other key it removes the item, whereas "1" keeps it.
    const struct {
        const char* section;
        bool kept;
    } cases[] = {
        {"", true},
        {"ShowCGSizeInMenuBar=FALSE\n", true},
        {"ShowCGColorInMenuBar=OFF\n", true},
        {"ShowCGSizeInMenuBar=FALSE\nShowCGColorInMenuBar=FALSE\n", false},
        {"ShowCGSizeInMenuBar=yes\nShowCGColorInMenuBar=0\n", false},
        {"ShowCGSizeInMenuBar=1\nShowCGColorInMenuBar=OFF\n", true},
        {"ShowCGSizeInMenuBar=\nShowCGColorInMenuBar=\n", false},
    };
    for (const auto& c : cases) {
        Apply(std::string("[SystemSetting]\n") + c.section, true);
        EXPECT_EQ(FindCommand(bar_, cmd::Info) != nullptr, c.kept) << c.section;
        // The item is taken out of the bar, not just hidden or grayed, so five entries become
        // four.
        EXPECT_EQ(bar_.items.size(), c.kept ? 5u : 4u);
    }
}
