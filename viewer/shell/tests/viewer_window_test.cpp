#include "viewer/shell/viewer_window.h"

#include <gtest/gtest.h>

#include "viewer/shell/command_ids.h"
#include "viewer/shell/tests/fake_ports.h"
#include "viewer/shell/window_modes.h"

namespace lumo {
namespace {

using testing::FakeFileOps;
using testing::FakeFolder;
using testing::FakePicture;
using testing::FakeSession;
using testing::FakeWindow;

class ViewerWindowTest : public ::testing::Test {
  protected:
    FakeWindow win;
    FakeFolder folder;
    FakePicture picture;
    FakeSession session;
    FakeFileOps ops;
    ViewerWindow viewer{{win, folder, picture, session, nullptr, &ops}};

    void SetUp() override
    {
        ops.folder = &folder;
        session.initial.English = true;
    }
    void Files(std::initializer_list<const char16_t*> names)
    {
        for (const char16_t* name : names) {
            folder.files.insert(std::u16string(u"/pics/") + name);
        }
    }
    void Start(const std::u16string& path)
    {
        viewer.StartUp(path);
        viewer.OnActivate(true, false);
    }
    static MouseEvent At(int x, int y, MouseState state = {}) { return {{x, y}, {x + 100, y + 50}, state}; }
    void Click(int x, int y, MouseState held = {})
    {
        MouseState down = held;
        down.left = true;
        viewer.OnLeftDown(At(x, y, down));
        viewer.OnLeftUp(At(x, y, held));
    }
};

TEST_F(ViewerWindowTest, StartUpOpensTheFolderAndShowsTheStatus)
{
    Files({u"a.png", u"b.png", u"c.png"});
    Start(u"/pics/b.png");
    EXPECT_TRUE(session.pluginsLoaded);
    EXPECT_TRUE(session.tempFolder);
    EXPECT_EQ(session.menuLoads, 1);
    EXPECT_EQ(viewer.fileIndex, 1);
    EXPECT_EQ(viewer.lastFileIndex, 2);
    EXPECT_EQ(viewer.Title(), u"(2/3)b.png");
    EXPECT_EQ(folder.cwd, u"/pics");
    EXPECT_EQ(win.titles[1], u"FitOut(&A)");
    EXPECT_EQ(win.titles[2], u"100%(&W)");
    EXPECT_EQ(win.titles[3], u"NoRot(&R)");
    EXPECT_EQ(win.itemTexts[cmd::Info], u"1024x768");
    EXPECT_FALSE(win.enabled[cmd::Info]);
    EXPECT_TRUE(win.checks[cmd::FitOut]);
    EXPECT_TRUE(win.checks[cmd::SortName]);
    EXPECT_FALSE(win.checks[cmd::SortExt]);
    EXPECT_EQ(win.rect, (Rect{0, 0, 320, 240})); // the stored rectangle was applied
    EXPECT_EQ(win.icons, IconSet::Normal);
    EXPECT_TRUE(viewer.keySendActive);
    EXPECT_TRUE(viewer.toolTipExists());
    EXPECT_NE(win.toolTip.find(u"/pics/b.png\nPNG image\n1024x768x32bit "), std::u16string::npos);
}

TEST_F(ViewerWindowTest, MissingOrEmptyPathLeavesNoFileOpen)
{
    Files({u"a.png"});
    Start(u"/pics/gone.png");
    ASSERT_EQ(win.messages.size(), 1u);
    EXPECT_EQ(win.messages[0], u"FILE NOT FOUND\n/pics/gone.png");
    EXPECT_EQ(win.messageIcons[0], MessageIcon::None);
    EXPECT_EQ(viewer.lastFileIndex, -1);
    EXPECT_EQ(viewer.Title(), u"Lumo64");

    viewer.OpenFile(OpenTrigger::Drop, u"/pics/a.png");
    EXPECT_EQ(viewer.lastFileIndex, 0);
    viewer.OpenFile(OpenTrigger::Forwarded, u"");
    EXPECT_EQ(win.messages.size(), 1u); // an empty path says nothing
    EXPECT_EQ(viewer.lastFileIndex, -1);
    EXPECT_FALSE(picture.HasPicture());
}

TEST_F(ViewerWindowTest, FolderOpensAtItsFirstFileInTheSortOrder)
{
    const struct {
        bool descending;
        OpenTrigger trigger;
        const char16_t* title;
    } kCases[] = {
        {false, OpenTrigger::StartUp, u"(1/3)a.png"},
        {true, OpenTrigger::StartUp, u"(1/3)c.png"},
        {false, OpenTrigger::Drop, u"(1/3)a.png"},
        {false, OpenTrigger::Forwarded, u"(1/3)a.png"},
    };
    for (const auto& c : kCases) {
        FakeWindow w;
        FakeFolder f;
        FakePicture p;
        FakeSession s;
        s.initial.English = true;
        s.initial.SortDescending = c.descending;
        for (const char16_t* name : {u"b.png", u"a.png", u"c.png"}) {
            f.files.insert(std::u16string(u"/pics/") + name);
        }
        ViewerWindow v{{w, f, p, s, nullptr, nullptr}};
        v.StartUp(c.trigger == OpenTrigger::StartUp ? u"/pics" : u"");
        if (c.trigger != OpenTrigger::StartUp) {
            v.OpenFile(c.trigger, u"/pics");
        }
        EXPECT_EQ(v.Title(), c.title) << c.descending;
        EXPECT_EQ(v.fileIndex, 0);
        EXPECT_EQ(v.lastFileIndex, 2);
        EXPECT_EQ(f.cwd, u"/pics");
        EXPECT_TRUE(p.HasPicture());
        EXPECT_TRUE(w.messages.empty());
        v.OnCommand(cmd::Next, 0); // the folder's list, not a list of one
        EXPECT_EQ(v.fileIndex, 1);
    }
}

TEST_F(ViewerWindowTest, FolderWhoseFirstFileIsNoPictureOrThatIsEmpty)
{
    Files({u"a.txt", u"b.png"});
    picture.broken.insert(u"/pics/a.txt");
    Start(u"/pics");
    EXPECT_EQ(viewer.fileIndex, 0);
    EXPECT_EQ(viewer.lastFileIndex, 1);
    EXPECT_FALSE(picture.HasPicture()); // the unsupported status, as for that file opened alone
    EXPECT_TRUE(win.messages.empty());
    viewer.OnCommand(cmd::Next, 0);
    EXPECT_EQ(viewer.Title(), u"(2/2)b.png");

    folder.folders.insert(u"/empty");
    viewer.OpenFile(OpenTrigger::Drop, u"/empty");
    ASSERT_EQ(win.messages.size(), 1u);
    EXPECT_EQ(win.messages[0], u"FILE NOT FOUND\n/empty");
    EXPECT_EQ(viewer.lastFileIndex, -1);
    EXPECT_EQ(viewer.Title(), u"Lumo64");
    EXPECT_FALSE(picture.HasPicture());
}

TEST_F(ViewerWindowTest, JapaneseNotFoundMessage)
{
    session.initial.English = false;
    Start(u"/x/none.jpg");
    ASSERT_EQ(win.messages.size(), 1u);
    EXPECT_EQ(win.messages[0], u"ファイルが見つかりません。\n/x/none.jpg");
}

TEST_F(ViewerWindowTest, UnshowableFileAtStartUpEndsTheSequenceEarly)
{
    Files({u"a.png", u"b.png"});
    picture.broken.insert(u"/pics/a.png");
    Start(u"/pics/a.png");
    EXPECT_FALSE(viewer.toolTipExists());
    EXPECT_TRUE(viewer.keySendActive);
    viewer.OpenFile(OpenTrigger::Drop, u"/pics/b.png");
    EXPECT_FALSE(viewer.toolTipExists());
    EXPECT_EQ(viewer.Title(), u"(2/2)b.png");
}

TEST_F(ViewerWindowTest, NavigationNeverWraps)
{
    struct Case {
        int files;
        int start;
        int command;
        int expected;
    } cases[] = {
        {3, 0, cmd::Next, 1}, {3, 2, cmd::Next, 2}, {3, 0, cmd::Prev, 0},
        {3, 2, cmd::Prev, 1}, {1, 0, cmd::Next, 0}, {1, 0, cmd::Prev, 0},
    };
    const char16_t* names[] = {u"a.png", u"b.png", u"c.png"};
    for (const Case& c : cases) {
        folder.files.clear();
        for (int i = 0; i < c.files; ++i) {
            folder.files.insert(std::u16string(u"/pics/") + names[i]);
        }
        viewer.OpenFile(OpenTrigger::Drop, std::u16string(u"/pics/") + names[c.start]);
        const int loads = picture.loads;
        viewer.OnCommand(c.command);
        EXPECT_EQ(viewer.fileIndex, c.expected) << c.files << " " << c.start << " " << c.command;
        EXPECT_EQ(picture.loads - loads, c.expected != c.start ? 1 : 0);
    }
}

TEST_F(ViewerWindowTest, NavigationSetsFontFileAndReportsAPictureChange)
{
    Files({u"a.png", u"b.TTF"});
    Start(u"/pics/a.png");
    EXPECT_FALSE(viewer.settings.FontFile);
    const int rebuilds = picture.rebuilds;
    viewer.OnCommand(cmd::Next);
    EXPECT_TRUE(viewer.settings.FontFile);
    EXPECT_EQ(picture.rebuilds, rebuilds + 1);
    EXPECT_TRUE(viewer.resetScroll);
    viewer.OnPaint({});
    EXPECT_FALSE(viewer.resetScroll);
}

TEST_F(ViewerWindowTest, ClickActivationAndChords)
{
    Files({u"a.png", u"b.png", u"c.png", u"d.png"});
    Start(u"/pics/b.png");

    // A click that activates the window does not step; the next one does.
    viewer.OnActivate(false, false);
    viewer.OnActivate(true, true);
    Click(10, 10);
    EXPECT_EQ(viewer.fileIndex, 1);
    Click(10, 10);
    EXPECT_EQ(viewer.fileIndex, 2);

    // Right held, left click: back one; the right release then opens no menu.
    Click(10, 10, {.right = true});
    EXPECT_EQ(viewer.fileIndex, 1);
    viewer.OnRightUp(At(10, 10));
    EXPECT_EQ(win.contextMenus, 0);
    viewer.OnRightUp(At(10, 10));
    EXPECT_EQ(win.contextMenus, 1);

    // Left held, right click: fit-out flips; the left release then does not step.
    viewer.OnLeftDown(At(5, 5, {.left = true}));
    viewer.OnRightUp(At(5, 5, {.left = true}));
    EXPECT_FALSE(viewer.settings.FitOut);
    viewer.OnLeftUp(At(5, 5));
    EXPECT_EQ(viewer.fileIndex, 1);
    Click(5, 5);
    EXPECT_EQ(viewer.fileIndex, 2);

    // Middle button: next member, or previous one with the right button held (no menu after).
    viewer.OnMiddleUp(At(1, 1));
    EXPECT_EQ(picture.subIndex, 1);
    viewer.OnMiddleDown(At(1, 1, {.right = true, .middle = true}));
    viewer.OnMiddleUp(At(1, 1, {.right = true}));
    EXPECT_EQ(picture.subIndex, 0);
    viewer.OnRightUp(At(1, 1));
    EXPECT_EQ(win.contextMenus, 1);
}

TEST_F(ViewerWindowTest, DragPansWithoutStepping)
{
    Files({u"a.png", u"b.png"});
    Start(u"/pics/a.png");
    viewer.vscroll = {true, 1000, 300, 100};
    viewer.hscroll = {true, 2000, 400, 50};
    viewer.OnLeftDown(At(100, 100, {.left = true}));
    viewer.OnMouseMove(At(130, 80, {.left = true}));
    EXPECT_TRUE(viewer.panning());
    EXPECT_EQ(win.cursor, CursorShape::Move);
    EXPECT_EQ(viewer.vscroll.position, 120);
    EXPECT_EQ(viewer.hscroll.position, 20);
    // Commands and the wheel wait while panning.
    viewer.OnCommand(cmd::Next);
    viewer.OnWheel(-120, At(130, 80, {.left = true}));
    EXPECT_EQ(viewer.fileIndex, 0);
    EXPECT_EQ(viewer.settings.ZoomPercent, 100);
    // Dragged far: clamped to the range.
    viewer.OnMouseMove(At(-5000, 5000, {.left = true}));
    EXPECT_EQ(viewer.vscroll.position, 0);
    EXPECT_EQ(viewer.hscroll.position, 2000 - 400 + 1);
    viewer.OnLeftUp(At(-5000, 5000));
    EXPECT_FALSE(viewer.panning());
    EXPECT_EQ(viewer.fileIndex, 0);
    EXPECT_EQ(win.cursor, CursorShape::Arrow);
}

TEST_F(ViewerWindowTest, DragInPictureOnlyModeMovesTheWindow)
{
    Files({u"a.png"});
    session.initial.CgOnlyMode = true;
    Start(u"/pics/a.png");
    const Rect before = win.rect;
    viewer.OnLeftDown(At(10, 10, {.left = true}));
    viewer.OnMouseMove(At(25, 5, {.left = true}));
    EXPECT_EQ(win.rect.x, before.x + 15);
    EXPECT_EQ(win.rect.y, before.y - 5);
    EXPECT_FALSE(viewer.panning());
}

TEST_F(ViewerWindowTest, WheelStepsFilesOrMembers)
{
    struct Case {
        bool shiftSetting;
        MouseState state;
        int delta;
        int fileIndex; // from 1
        int subIndex;  // from 0
    } cases[] = {
        {false, {}, -120, 2, 0},
        {false, {}, 120, 0, 0},
        {false, {.shift = true}, -120, 1, 1},
        {false, {.right = true}, 120, 1, -1},
        {true, {}, -120, 1, 1},
        {true, {.shift = true}, -120, 2, 0},
        {false, {}, 0, 0, 0}, // delta 0 counts as forward
    };
    Files({u"a.png", u"b.png", u"c.png"});
    for (const Case& c : cases) {
        session.initial.MouseNextPrev = true;
        session.initial.MouseNextPrevShift = c.shiftSetting;
        Start(u"/pics/b.png");
        picture.subIndex = 0;
        viewer.OnWheel(c.delta, At(0, 0, c.state));
        EXPECT_EQ(viewer.fileIndex, c.fileIndex) << c.shiftSetting << c.delta;
        EXPECT_EQ(picture.subIndex, c.subIndex) << c.shiftSetting << c.delta;
    }
    // A wheel step of members with the right button held: no context menu on its release.
    const int menus = win.contextMenus;
    viewer.OnWheel(-120, At(0, 0, {.right = true}));
    viewer.OnRightUp(At(0, 0));
    EXPECT_EQ(win.contextMenus, menus);
}

TEST_F(ViewerWindowTest, WheelZoomLimitsAndSwallowedRelease)
{
    Files({u"a.png", u"b.png"});
    Start(u"/pics/a.png");
    struct Case {
        int zoom;
        int delta;
        int expected;
    } cases[] = {{10, -120, 10}, {35, -120, 10}, {4990, 120, 4990}, {4975, 120, 5000}, {100, 120, 125}};
    for (const Case& c : cases) {
        viewer.settings.ZoomPercent = c.zoom;
        viewer.OnWheel(c.delta, At(0, 0, {.ctrl = true}));
        EXPECT_EQ(viewer.settings.ZoomPercent, c.expected) << c.zoom;
    }
    EXPECT_EQ(win.titles[2], u"125%(&W)");
    // A Ctrl turn does not eat the next click.
    Click(1, 1);
    EXPECT_EQ(viewer.fileIndex, 1);
    // With the left button held, the release after the zoom does not step.
    viewer.OnCommand(cmd::Prev);
    viewer.OnLeftDown(At(1, 1, {.left = true}));
    viewer.OnWheel(120, At(1, 1, {.left = true}));
    viewer.OnMouseMove(At(9, 9, {.left = true}));
    EXPECT_FALSE(viewer.panning());
    viewer.OnLeftUp(At(1, 1));
    EXPECT_EQ(viewer.fileIndex, 0);
}

TEST_F(ViewerWindowTest, WheelZoomKeepsThePointUnderTheCursor)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    viewer.settings.FitOut = false;
    viewer.vscroll = {true, 1000, 200, 100};
    viewer.hscroll = {true, 1000, 200, 40};
    viewer.OnWheel(120, At(60, 20, {.ctrl = true})); // 100 -> 125
    EXPECT_EQ(viewer.vscroll.maximum, 1250);
    EXPECT_EQ(viewer.vscroll.position, static_cast<int>(1.25 * (100 + 20)) - 20);
    EXPECT_EQ(viewer.hscroll.position, static_cast<int>(1.25 * (40 + 60)) - 60);
}

TEST_F(ViewerWindowTest, WheelScrollsWithoutModifiers)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    viewer.vscroll = {true, 1000, 200, 100};
    viewer.hscroll = {true, 1000, 200, 100};
    viewer.OnWheel(-120, At(0, 0));
    EXPECT_EQ(viewer.vscroll.position, 110);
    viewer.OnWheel(120, At(0, 0, {.shift = true}));
    EXPECT_EQ(viewer.hscroll.position, 90);
    viewer.vscroll.position = 5;
    viewer.OnWheel(120, At(0, 0));
    EXPECT_EQ(viewer.vscroll.position, 0);
}

TEST_F(ViewerWindowTest, DoubleClickExitsOnlyWhenAsked)
{
    Files({u"a.png", u"b.png"});
    Start(u"/pics/a.png");
    viewer.OnLeftDoubleClick(At(3, 3, {.left = true}));
    viewer.OnLeftUp(At(3, 3));
    EXPECT_EQ(viewer.fileIndex, 1);
    EXPECT_FALSE(viewer.closed());
    viewer.settings.ExitByDoubleClick = true;
    viewer.OnLeftDoubleClick(At(3, 3, {.left = true}));
    EXPECT_TRUE(viewer.closed());
    EXPECT_TRUE(win.destroyed);
}

TEST_F(ViewerWindowTest, ZoomAndRotationCommands)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    viewer.settings.ZoomPercent = 25;
    viewer.OnCommand(cmd::ZoomDown);
    EXPECT_EQ(viewer.settings.ZoomPercent, 25);
    viewer.settings.ZoomPercent = 4990;
    viewer.OnCommand(cmd::ZoomUp);
    EXPECT_EQ(viewer.settings.ZoomPercent, 4990);
    viewer.OnCommand(cmd::ZoomReset);
    EXPECT_EQ(viewer.settings.ZoomPercent, 100);

    const int right[] = {90, 180, 270, 0};
    for (int expected : right) {
        viewer.settings.Exif = true;
        viewer.OnCommand(cmd::RotateR);
        EXPECT_EQ(viewer.settings.Rotation, expected);
        EXPECT_FALSE(viewer.settings.Exif);
    }
    viewer.OnCommand(cmd::RotateL);
    EXPECT_EQ(viewer.settings.Rotation, 270);
    EXPECT_EQ(win.titles[3], u"L90(&R)");
    viewer.OnCommand(cmd::Exif);
    EXPECT_EQ(viewer.settings.Rotation, 90); // from the file's orientation
    viewer.OnCommand(cmd::Exif);
    EXPECT_EQ(viewer.settings.Rotation, 0);
}

TEST_F(ViewerWindowTest, ZoomCommandKeepsTheViewCentre)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    viewer.settings.FitOut = false;
    viewer.vscroll = {true, 800, 200, 300};
    viewer.hscroll = {true, 800, 200, 0};
    viewer.OnCommand(cmd::ZoomUp); // 100 -> 125
    EXPECT_EQ(viewer.vscroll.maximum, 1000);
    EXPECT_EQ(viewer.vscroll.position, static_cast<int>((300 + 100) * 1.25) - 100);
    EXPECT_EQ(viewer.hscroll.position, static_cast<int>(100 * 1.25) - 100);
    viewer.settings.FitOut = true;
    viewer.OnCommand(cmd::ZoomDown);
    EXPECT_EQ(viewer.vscroll.maximum, 0);
    // The range is now smaller than the page, so only the lower bound holds.
    EXPECT_EQ(viewer.vscroll.position, static_cast<int>((400 + 100) * 0.8) - 100);
}

TEST_F(ViewerWindowTest, ScrollCommandsClamp)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    viewer.settings.ScrollDot = 10;
    struct Case {
        int command;
        int startV;
        int startH;
        int v;
        int h;
    } cases[] = {
        {cmd::ScrollDown, 0, 0, 10, 0},     {cmd::ScrollUp, 5, 0, 0, 0},
        {cmd::PageDown, 0, 0, 200, 0},      {cmd::PageDown, 750, 0, 801, 0},
        {cmd::PageUp, 150, 0, 0, 0},        {cmd::ScrollBottom, 0, 0, 801, 0},
        {cmd::ScrollTop, 400, 0, 0, 0},     {cmd::ScrollRight, 0, 0, 0, 10},
        {cmd::ScrollLeft, 0, 3, 0, 0},      {cmd::PageRight, 0, 0, 0, 300},
        {cmd::PageLeft, 0, 700, 0, 400},    {cmd::ScrollRightmost, 0, 0, 0, 1701},
        {cmd::ScrollLeftmost, 0, 99, 0, 0},
    };
    for (const Case& c : cases) {
        viewer.vscroll = {true, 1000, 200, c.startV};
        viewer.hscroll = {true, 2000, 300, c.startH};
        viewer.OnCommand(c.command);
        EXPECT_EQ(viewer.vscroll.position, c.v) << c.command;
        EXPECT_EQ(viewer.hscroll.position, c.h) << c.command;
    }
    // A page larger than the range: only the lower bound holds.
    viewer.vscroll = {true, 100, 500, 0};
    viewer.OnCommand(cmd::ScrollBottom);
    EXPECT_EQ(viewer.vscroll.position, 0);
}

TEST_F(ViewerWindowTest, SwitchesFlipAndShowInTheMenus)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    struct Case {
        int command;
        bool ViewerSettings::*field;
    } cases[] = {
        {cmd::FitOut, &ViewerSettings::FitOut},     {cmd::FitIn, &ViewerSettings::FitIn},
        {cmd::FitWidth, &ViewerSettings::FitWidth}, {cmd::Linear, &ViewerSettings::Linear},
        {cmd::MaxZoom, &ViewerSettings::MaxTimes},  {cmd::TopMost, &ViewerSettings::AlwaysOnTop},
        {cmd::Bg, &ViewerSettings::BgBmp},
    };
    for (const Case& c : cases) {
        const bool before = viewer.settings.*c.field;
        viewer.OnCommand(c.command);
        EXPECT_NE(viewer.settings.*c.field, before) << c.command;
        EXPECT_EQ(win.checks[c.command], viewer.settings.*c.field) << c.command;
    }
    EXPECT_TRUE(win.frame.topMost);
    // FitOut was switched off, FitIn on, FitWidth on.
    EXPECT_EQ(win.titles[1], u"FitWidth(&A)");
}

TEST_F(ViewerWindowTest, BgAndReloadLoadTheCurrentFileAgain)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    const int loads = picture.loads;
    viewer.OnCommand(cmd::Reload);
    EXPECT_EQ(picture.loads, loads + 1);
    viewer.OnCommand(cmd::Bg);
    EXPECT_EQ(picture.loads, loads + 2);
    EXPECT_EQ(picture.lastPath, u"/pics/a.png");
}

TEST_F(ViewerWindowTest, SortingKeepsTheCurrentFileAndStopsTheSlideShow)
{
    Files({u"a.png", u"b.png", u"c.png"});
    Start(u"/pics/a.png");
    viewer.OnCommand(cmd::SlideShow);
    ASSERT_TRUE(viewer.settings.SlideShowActive);
    viewer.OnCommand(cmd::SortRev);
    EXPECT_TRUE(viewer.settings.SortDescending);
    EXPECT_EQ(viewer.fileIndex, 2);
    EXPECT_EQ(viewer.Title(), u"(3/3)a.png");
    EXPECT_FALSE(viewer.settings.SlideShowActive);
    EXPECT_TRUE(win.timers.empty());
    EXPECT_FALSE(win.checks[cmd::SlideShow]);
    viewer.OnCommand(cmd::SortSize);
    EXPECT_EQ(viewer.settings.SortMethod, 4);
    EXPECT_TRUE(win.checks[cmd::SortSize]);
    EXPECT_FALSE(win.checks[cmd::SortName]);
    EXPECT_EQ(folder.listings, 1); // sorting does not list the folder again
}

TEST_F(ViewerWindowTest, SlideShowStepsAfterEachPaintAndStopsAtTheEnd)
{
    Files({u"a.png", u"b.png"});
    session.initial.SlideShowInterval = 3;
    Start(u"/pics/a.png");
    viewer.OnCommand(cmd::SlideShow);
    EXPECT_EQ(win.timers[kSlideShowTimer], 3000);
    EXPECT_EQ(win.timers[kKeepAwakeTimer], 59000);
    EXPECT_EQ(win.icons, IconSet::SlideShow);
    EXPECT_TRUE(win.checks[cmd::SlideShow]);
    EXPECT_TRUE(win.inhibited);
    viewer.OnTimer(kKeepAwakeTimer);
    EXPECT_EQ(win.pulses, 1);
    EXPECT_EQ(viewer.fileIndex, 0);

    viewer.OnTimer(kSlideShowTimer);
    EXPECT_EQ(viewer.fileIndex, 1);
    EXPECT_FALSE(viewer.settings.SlideShowActive);
    EXPECT_TRUE(win.timers.empty());
    EXPECT_EQ(win.icons, IconSet::Normal);
    EXPECT_FALSE(win.inhibited);
    EXPECT_FALSE(win.checks[cmd::SlideShow]);
}

TEST_F(ViewerWindowTest, SlideShowNeedsTwoFilesAndPausesForMenus)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    viewer.OnCommand(cmd::SlideShow);
    EXPECT_FALSE(viewer.settings.SlideShowActive);
    EXPECT_TRUE(win.timers.empty());

    Files({u"b.png", u"c.png"});
    viewer.OpenFile(OpenTrigger::Drop, u"/pics/a.png");
    viewer.OnCommand(cmd::SlideShow);
    viewer.OnPaint({});
    ASSERT_EQ(win.timers.count(kSlideShowTimer), 1u);
    viewer.OnMenuOpened();
    viewer.OnMenuOpened(); // a submenu
    EXPECT_EQ(win.timers.count(kSlideShowTimer), 0u);
    viewer.OnMenuClosed();
    EXPECT_EQ(win.timers.count(kSlideShowTimer), 0u);
    const int starts = win.timerStarts;
    viewer.OnMenuClosed();
    EXPECT_EQ(win.timers.count(kSlideShowTimer), 1u);
    EXPECT_EQ(win.timerStarts, starts + 1);

    // Each new picture restarts the full interval when it is painted, not before.
    viewer.OnTimer(kSlideShowTimer);
    EXPECT_EQ(viewer.fileIndex, 1);
    EXPECT_TRUE(viewer.settings.SlideShowActive);
    bool timerDuringPaint = true;
    viewer.OnPaint([&] { timerDuringPaint = win.timers.count(kSlideShowTimer) != 0; });
    EXPECT_FALSE(timerDuringPaint);
    EXPECT_EQ(win.timers.count(kSlideShowTimer), 1u);
}

TEST_F(ViewerWindowTest, CorruptPictureInASlideShowDoesNotStopIt)
{
    Files({u"a.png", u"b.png", u"c.png"});
    picture.broken.insert(u"/pics/b.png");
    Start(u"/pics/a.png");
    viewer.OnCommand(cmd::SlideShow);
    viewer.OnTimer(kSlideShowTimer);
    EXPECT_EQ(viewer.fileIndex, 1);
    EXPECT_FALSE(picture.HasPicture());
    EXPECT_TRUE(viewer.settings.SlideShowActive);
    EXPECT_EQ(win.itemTexts[cmd::Info], u"1024x768"); // menu state not refreshed without a picture
    viewer.OnTimer(kSlideShowTimer);
    EXPECT_EQ(viewer.fileIndex, 2);
    EXPECT_TRUE(picture.HasPicture());
}

TEST_F(ViewerWindowTest, OpenCommandStopsTheSlideShowAndAsks)
{
    Files({u"a.png", u"b.png"});
    folder.files.insert(u"/other/z.png");
    Start(u"/pics/a.png");
    viewer.OnCommand(cmd::SlideShow);
    win.openAnswer = u"/other/z.png";
    viewer.moveCopyFolder = u"/somewhere";
    viewer.OnCommand(cmd::Open);
    EXPECT_FALSE(viewer.settings.SlideShowActive);
    EXPECT_TRUE(win.timers.empty());
    EXPECT_EQ(viewer.Title(), u"(1/1)z.png");
    EXPECT_TRUE(viewer.moveCopyFolder.empty());
    EXPECT_FALSE(viewer.keySendActive);
    EXPECT_EQ(win.icons, IconSet::Crossed);
    win.openAnswer.reset();
    viewer.OnCommand(cmd::Open);
    EXPECT_EQ(viewer.Title(), u"(1/1)z.png");
}

TEST_F(ViewerWindowTest, DropOpensTheFirstFileOnly)
{
    Files({u"a.png", u"b.png", u"c.png"});
    Start(u"/pics/a.png");
    viewer.OnDrop({u"/pics/c.png", u"/pics/b.png", u"/pics/a.png"});
    EXPECT_EQ(viewer.fileIndex, 2);
    EXPECT_EQ(folder.listings, 2);
}

TEST_F(ViewerWindowTest, ForwardedTextLosesItsQuotes)
{
    Files({u"a.png", u"b.png"});
    Start(u"/pics/a.png");
    viewer.OnForwarded("\"/pics/b.png\"");
    EXPECT_EQ(viewer.Title(), u"(2/2)b.png");
    EXPECT_EQ(win.focusRequests, 1);
    viewer.OnForwarded("/pics/b.png"); // unquoted: first and last characters go
    ASSERT_FALSE(win.messages.empty());
    EXPECT_EQ(win.messages.back(), u"FILE NOT FOUND\npics/b.pn");
    EXPECT_EQ(viewer.lastFileIndex, -1);
    const size_t shown = win.messages.size();
    viewer.OnForwarded("");
    EXPECT_EQ(win.messages.size(), shown);
    EXPECT_EQ(viewer.lastFileIndex, -1);
}

TEST_F(ViewerWindowTest, DeletingTheOnlyFileLeavesNoFile)
{
    Files({u"a.png", u"b.png"});
    Start(u"/pics/b.png");
    viewer.OnCommand(cmd::Delete);
    EXPECT_EQ(viewer.lastFileIndex, 0);
    EXPECT_EQ(viewer.Title(), u"(1/1)a.png");
    EXPECT_TRUE(picture.HasPicture());
    viewer.OnCommand(cmd::Delete);
    EXPECT_EQ(viewer.lastFileIndex, -1);
    EXPECT_EQ(viewer.record.width, 1);
    EXPECT_EQ(viewer.record.height, 1);
    EXPECT_FALSE(picture.HasPicture());
    EXPECT_EQ(viewer.Title(), u"Lumo64");
    // Nothing open: file commands do nothing.
    viewer.OnCommand(cmd::Copy);
    EXPECT_EQ(ops.copies, 0);
}

TEST_F(ViewerWindowTest, MoveCopyFolderIsPreparedForFileOperations)
{
    Files({u"a.png", u"b.png"});
    Start(u"/pics/a.png");
    viewer.OnCommand(cmd::Copy);
    EXPECT_EQ(viewer.moveCopyFolder, u"/pics");
    EXPECT_EQ(ops.copies, 1);
    viewer.moveCopyFolder = u"/chosen";
    viewer.OnCommand(cmd::SaveImage);
    EXPECT_EQ(viewer.moveCopyFolder, u"/pics"); // MemorizeFolder off
    viewer.settings.MemorizeFolder = true;
    viewer.moveCopyFolder = u"/chosen";
    viewer.OnCommand(cmd::Print);
    viewer.OnCommand(cmd::SaveImage);
    EXPECT_EQ(viewer.moveCopyFolder, u"/chosen");
    EXPECT_EQ(ops.saves, 2);
    EXPECT_EQ(ops.prints, 1);
    viewer.OnCommand(cmd::CopyImage);
    EXPECT_EQ(win.clipboardCopies, 1);
}

TEST_F(ViewerWindowTest, ActivationStopsKeySendingWhenTheFolderChanged)
{
    Files({u"a.png", u"b.png"});
    Start(u"/pics/a.png");
    ASSERT_TRUE(viewer.keySendActive);
    folder.changed = true;
    viewer.OnActivate(false, false);
    EXPECT_EQ(viewer.activation, 0);
    viewer.OnActivate(true, false);
    EXPECT_FALSE(viewer.keySendActive);
    ASSERT_EQ(win.messages.size(), 1u);
    EXPECT_EQ(win.messages[0], u"File structure was changed, so stop key sending.");
    EXPECT_EQ(win.messageIcons[0], MessageIcon::Warning);
    EXPECT_EQ(win.icons, IconSet::Crossed);
    viewer.OnActivate(true, false);
    EXPECT_EQ(win.messages.size(), 1u);
}

TEST_F(ViewerWindowTest, ActivationRereadsTheFolderWhenAsked)
{
    Files({u"a.png", u"c.png"});
    session.initial.RereadFileList = true;
    Start(u"/pics/c.png");
    Files({u"b.png"});
    folder.changed = true;
    viewer.OnActivate(true, false);
    EXPECT_TRUE(viewer.keySendActive);
    EXPECT_EQ(viewer.Title(), u"(3/3)c.png");
    EXPECT_TRUE(win.messages.empty());
}

TEST_F(ViewerWindowTest, CloseWritesTheSettingsUnlessAltF4)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    win.rect = {11, 22, 640, 480};
    viewer.OnClose(false);
    ASSERT_EQ(session.saved.size(), 1u);
    EXPECT_EQ(session.saved[0].WindowLeft, 11);
    EXPECT_EQ(session.saved[0].WindowHeight, 480);
    EXPECT_EQ(session.unloads, 1);
    EXPECT_FALSE(session.tempFolder);
    EXPECT_TRUE(win.destroyed);
    viewer.OnClose(false); // once only
    EXPECT_EQ(session.saved.size(), 1u);
}

TEST_F(ViewerWindowTest, AltF4AndDebugClose)
{
    Files({u"a.png"});
    session.initial.Debug = true;
    Start(u"/pics/a.png");
    viewer.OnCommand(cmd::SlideShow);
    viewer.OnClose(true);
    EXPECT_TRUE(session.saved.empty());
    EXPECT_TRUE(session.tempFolder); // Debug keeps it
    EXPECT_EQ(session.unloads, 1);
    EXPECT_TRUE(win.timers.empty());
}

TEST_F(ViewerWindowTest, ExitCommandCloses)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    picture.animationRunning = true;
    viewer.OnCommand(cmd::Exit);
    EXPECT_FALSE(picture.animationRunning);
    EXPECT_TRUE(viewer.closed());
    EXPECT_EQ(session.saved.size(), 1u);
}

TEST_F(ViewerWindowTest, WindowModeSwitchRestoresTheRectangle)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    win.rect = {40, 30, 700, 500};
    viewer.OnMove();
    viewer.OnCommand(cmd::Window);
    EXPECT_FALSE(viewer.settings.WindowMode);
    EXPECT_EQ(win.rect, (Rect{0, 0, 1920, 1080}));
    EXPECT_TRUE(win.frame.popup);
    EXPECT_TRUE(win.frame.topMost);
    EXPECT_FALSE(win.frame.menuBar);
    EXPECT_TRUE(win.checks[cmd::Window]);
    viewer.OnMove(); // moves in full screen are not remembered
    viewer.settings.ShowMenuBar = false;
    viewer.OnCommand(cmd::Window);
    EXPECT_EQ(win.rect, (Rect{40, 30, 700, 500}));
    EXPECT_FALSE(win.frame.popup);
    EXPECT_FALSE(win.frame.menuBar);
}

TEST_F(ViewerWindowTest, MaximisedWindowIsRememberedAsTheScreen)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    win.maximized = true;
    viewer.OnSize(1900, 1000, false);
    EXPECT_EQ(viewer.settings.WindowLeft, 0);
    EXPECT_EQ(viewer.settings.WindowWidth, 1920);
    EXPECT_EQ(viewer.settings.WindowHeight, 1080);
}

TEST_F(ViewerWindowTest, FontSpecimenIsRenderedAgainOnResize)
{
    Files({u"f.ttf"});
    Start(u"/pics/f.ttf");
    const int loads = picture.loads;
    viewer.OnSize(500, 400, false);
    viewer.OnSize(500, 400, false); // same size: nothing
    viewer.OnSize(500, 400, true);  // minimised: nothing
    EXPECT_EQ(picture.loads, loads + 1);
}

TEST_F(ViewerWindowTest, PictureOnlyModeFitsTheWindowToThePicture)
{
    Files({u"a.png", u"b.png"});
    Start(u"/pics/a.png");
    picture.width = 4000;
    picture.height = 3000;
    viewer.OnCommand(cmd::Reload);
    viewer.OnCommand(cmd::CgOnly);
    EXPECT_TRUE(viewer.settings.CgOnlyMode);
    EXPECT_FALSE(win.frame.menuBar);
    EXPECT_FALSE(win.frame.caption);
    EXPECT_EQ(viewer.settings.ZoomPercent, 25);
    EXPECT_EQ(win.clientSize, (Point{1000, 750}));
    EXPECT_EQ(viewer.settings.WindowWidth, 1000);
    EXPECT_EQ(viewer.MinimumTrackSize(), (Point{0, 0}));
    viewer.OnCommand(cmd::ZoomReset);
    EXPECT_EQ(win.clientSize, (Point{4000, 3000}));
    viewer.OnCommand(cmd::CgOnly);
    EXPECT_TRUE(win.frame.menuBar);
    EXPECT_TRUE(win.frame.caption);
    EXPECT_EQ(viewer.MinimumTrackSize(), (Point{320, 240}));
}

TEST_F(ViewerWindowTest, HugePictureNeverGivesAnEmptyWindow)
{
    Files({u"a.png"});
    picture.width = 400000;
    picture.height = 300000;
    session.initial.CgOnlyMode = true;
    Start(u"/pics/a.png");
    EXPECT_GT(viewer.settings.ZoomPercent, 0);
    EXPECT_GE(win.clientSize.x, 1);
    EXPECT_GE(win.clientSize.y, 1);
}

TEST_F(ViewerWindowTest, AnimationStartsByItselfWithAutoAnime)
{
    Files({u"a.gif", u"b.gif"});
    picture.animationReady = true;
    session.initial.AutoAnime = true;
    Start(u"/pics/a.gif");
    EXPECT_TRUE(picture.animationRunning);
    EXPECT_TRUE(win.checks[cmd::GifAnime]);
    viewer.OnCommand(cmd::ArcPrev); // not while it plays
    EXPECT_EQ(picture.subSteps, 0);
    viewer.OnCommand(cmd::GifAnime);
    EXPECT_FALSE(picture.animationRunning);
    viewer.OnCommand(cmd::Next);
    EXPECT_TRUE(picture.animationRunning);
}

TEST_F(ViewerWindowTest, FrameStepsResetScrollAndMenusOnlyWhenThePictureAsksForIt)
{
    Files({u"a.gif"});
    Start(u"/pics/a.gif");
    struct Case {
        int command, param;
        SubItemStep answer;
    } cases[] = {
        {cmd::ArcNext, 1, {false, false}}, // a frame from the timer on an unchanged canvas
        {cmd::ArcNext, 0, {true, true}},   // the canvas grew
        {cmd::ArcNext, 1, {false, true}},  // playback stopped at the loop count
        {cmd::ArcPrev, 0, {true, true}},
    };
    int timerSteps = 0;
    for (const Case& c : cases) {
        picture.stepAnswer = c.answer;
        win.titles.clear();
        viewer.OnCommand(c.command, c.param);
        timerSteps += c.param;
        EXPECT_EQ(picture.timerSteps, timerSteps);
        EXPECT_EQ(viewer.resetScroll, c.answer.resetScroll) << c.command;
        EXPECT_EQ(!win.titles.empty(), c.answer.refreshMenu) << c.command; // the status titles
    }
}

TEST_F(ViewerWindowTest, SuperLumoZoomsOrRotatesOnMemberSteps)
{
    Files({u"a.zip"});
    session.initial.SuperLumo = true;
    // No activation: it would seed the generator from the clock, and the fixed seed makes the walk
    // of zooms and turns one known sequence.
    viewer.StartUp(u"/pics/a.zip");
    // One zoom step up or down every time, now and then a quarter turn, never below 25 %.
    const std::vector<std::pair<int, int>> expected = {
        {75, 0},    {50, 0},    {25, 0},    {25, 0},    {25, 0},    {25, 0},    {25, 0},    {25, 0},
        {25, 0},    {50, 0},    {25, 0},    {50, 0},    {75, 0},    {50, 0},    {25, 0},    {25, 0},
        {25, 0},    {50, 0},    {75, 0},    {50, 0},    {75, 0},    {50, 0},    {75, 90},   {100, 90},
        {125, 90},  {150, 90},  {125, 180}, {150, 180}, {175, 180}, {150, 180}, {125, 180}, {150, 180},
        {125, 180}, {100, 180}, {75, 180},  {100, 180}, {125, 180}, {100, 180}, {75, 90},   {50, 90},
    };
    std::vector<std::pair<int, int>> seen; // zoom and rotation after each step
    for (size_t i = 0; i < expected.size(); ++i) {
        viewer.OnCommand(cmd::ArcNext);
        seen.emplace_back(viewer.settings.ZoomPercent, viewer.settings.Rotation);
    }
    EXPECT_EQ(picture.subSteps, static_cast<int>(expected.size()));
    EXPECT_EQ(seen, expected);
}

TEST(WindowModes, FitToScreenZoom)
{
    struct Case {
        int w, h, step;
        Rect area;
        int expected;
    } cases[] = {
        {4000, 3000, 25, {0, 0, 1920, 1040}, 25},      {640, 480, 25, {0, 0, 1920, 1040}, 100},
        {1920, 1040, 25, {0, 0, 1920, 1040}, 100},     {3000, 3000, 10, {0, 0, 1920, 1040}, 30},
        {100000, 100000, 25, {0, 0, 1920, 1040}, 1}, // below one step: the fitting percentage
        {1000000, 1000000, 25, {0, 0, 1920, 1040}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitToScreenZoom(c.w, c.h, c.step, c.area), c.expected) << c.w;
    }
}

TEST(WindowModes, WorkAreaBesidePanel)
{
    const Rect screen{0, 0, 1920, 1080};
    struct Case {
        Rect panel;
        Rect area;
    } cases[] = {
        {{0, 1040, 1920, 40}, {0, 0, 1920, 1040}}, // bottom
        {{0, 0, 1920, 40}, {0, 40, 1920, 1040}},   // top
        {{0, 0, 60, 1080}, {60, 0, 1860, 1080}},   // left
        {{1860, 0, 60, 1080}, {0, 0, 1860, 1080}}, // right
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorkAreaBesidePanel(screen, c.panel), c.area);
    }
}

// Records what the window asks of the file manager's key sender.
struct FakeFiler : FilerPort {
    bool found = true; // a file manager's control has the focus when a file arrives
    int captures = 0;
    int clears = 0;
    int focuses = 0;
    std::vector<bool> sent; // true for next

    bool CaptureFiler() override
    {
        ++captures;
        return found;
    }
    void ClearFiler() override { ++clears; }
    void SendFilerKey(bool next, const ViewerSettings&) override { sent.push_back(next); }
    void FocusFiler() override { ++focuses; }
};

TEST_F(ViewerWindowTest, KeySendingFollowsHowTheFileArrived)
{
    const struct {
        OpenTrigger trigger;
        bool associatedIcon;
        bool filerFound;
        bool exists;
        bool noFilerKeys;
        bool keySend;
    } cases[] = {
        {OpenTrigger::StartUp, false, false, true, false, true},
        {OpenTrigger::StartUp, false, true, true, true, false}, // all four key codes 0
        {OpenTrigger::StartUp, false, true, false, false, false},
        {OpenTrigger::Drop, false, true, true, false, true},
        {OpenTrigger::Drop, false, false, true, false, false},
        {OpenTrigger::Forwarded, false, true, true, false, true},
        {OpenTrigger::Forwarded, false, false, true, false, false},
        {OpenTrigger::OpenDialog, false, true, true, false, false},
        {OpenTrigger::StartUp, true, false, true, true, true},
        {OpenTrigger::Drop, true, false, true, false, true},
        {OpenTrigger::Forwarded, true, true, true, false, false},
        {OpenTrigger::Forwarded, true, true, false, false, true}, // missing: the left column
    };
    Files({u"a.png", u"b.png"});
    for (const auto& c : cases) {
        FakeWindow window;
        FakeFiler filer;
        FakeSession start;
        start.initial.AssociatedIcon = c.associatedIcon;
        if (c.noFilerKeys) {
            start.initial.FilerNext = {};
            start.initial.FilerPrev = {};
        }
        ViewerWindow w{{window, folder, picture, start, &filer, &ops}};
        const std::u16string path = c.exists ? u"/pics/a.png" : u"/pics/none.png";
        if (c.trigger == OpenTrigger::StartUp) {
            filer.found = c.filerFound;
            w.StartUp(path);
        } else {
            w.StartUp(u"/pics/a.png");
            filer.found = c.filerFound;
            window.openAnswer = path;
            if (c.trigger == OpenTrigger::Drop) {
                w.OnDrop({path});
                EXPECT_EQ(window.focusRequests, 1);
            } else if (c.trigger == OpenTrigger::Forwarded) {
                w.OnForwarded("\"" + NativePath(path) + "\"");
            } else {
                w.OnOpenDialog();
                EXPECT_EQ(filer.clears, 1);
            }
        }
        const int row = static_cast<int>(&c - cases);
        EXPECT_EQ(w.keySendActive, c.keySend) << row;
        // Start-up captures once; a drop or a forwarded file once more; the Open dialog never.
        const bool captures = c.trigger == OpenTrigger::Drop || c.trigger == OpenTrigger::Forwarded;
        EXPECT_EQ(filer.captures, captures ? 2 : 1) << row;
        if (!c.associatedIcon || !c.exists) {
            EXPECT_EQ(window.icons, c.keySend ? IconSet::Normal : IconSet::Crossed) << row;
        }
    }
}

TEST_F(ViewerWindowTest, StepsSendKeysWhileKeySendingIsOn)
{
    FakeFiler filer;
    ViewerWindow w{{win, folder, picture, session, &filer, &ops}};
    Files({u"a.png", u"b.png", u"c.png"});
    picture.broken.insert(u"/pics/b.png");
    w.StartUp(u"/pics/a.png");
    w.OnActivate(true, false);
    w.OnCommand(cmd::Next); // a file without a picture still moves the file manager
    w.OnCommand(cmd::Next);
    w.OnCommand(cmd::Next); // the last file: no step
    w.OnCommand(cmd::Prev);
    w.OnCommand(cmd::Reload);
    EXPECT_EQ(filer.sent, (std::vector<bool>{true, true, false}));
    folder.changed = true;
    w.OnActivate(true, false);
    w.OnCommand(cmd::Prev);
    EXPECT_EQ(filer.sent.size(), 3u);
    w.OnClose(true);
    EXPECT_EQ(filer.focuses, 1);
}

} // namespace
} // namespace lumo
