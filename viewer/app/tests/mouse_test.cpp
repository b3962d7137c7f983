// The window's logic. The mouse: clicks and chords, drags, the wheel.
#include "viewer/app/tests/viewer_window_fixture.h"
#include "viewer/app/window_modes.h"
#include "viewer/core/command_ids.h"

namespace lumo {
namespace {

TEST_F(ViewerWindowTest, ClickActivationAndChords)
{
    Files({u"a.png", u"b.png", u"c.png", u"d.png"});
    Start(u"/pics/b.png");

    // A click that activates the window does not step; the next one does.
    viewer.OnActivate(false, false);
    viewer.OnActivate(true, true);
    Click(10, 10);
    EXPECT_EQ(viewer.fileList.index, 1);
    Click(10, 10);
    EXPECT_EQ(viewer.fileList.index, 2);

    // Right held, left click: back one; the right release then opens no menu.
    Click(10, 10, {.right = true});
    EXPECT_EQ(viewer.fileList.index, 1);
    viewer.OnRightUp(At(10, 10));
    EXPECT_EQ(win.contextMenus, 0);
    viewer.OnRightUp(At(10, 10));
    EXPECT_EQ(win.contextMenus, 1);

    // Left held, right click: fit-out flips; the left release then does not step.
    viewer.OnLeftDown(At(5, 5, {.left = true}));
    viewer.OnRightUp(At(5, 5, {.left = true}));
    EXPECT_FALSE(viewer.settings.FitOut);
    viewer.OnLeftUp(At(5, 5));
    EXPECT_EQ(viewer.fileList.index, 1);
    Click(5, 5);
    EXPECT_EQ(viewer.fileList.index, 2);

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
    EXPECT_EQ(viewer.fileList.index, 0);
    EXPECT_EQ(viewer.settings.ZoomPercent, 100);
    // Dragged far: clamped to the range.
    viewer.OnMouseMove(At(-5000, 5000, {.left = true}));
    EXPECT_EQ(viewer.vscroll.position, 0);
    EXPECT_EQ(viewer.hscroll.position, 2000 - 400 + 1);
    viewer.OnLeftUp(At(-5000, 5000));
    EXPECT_FALSE(viewer.panning());
    EXPECT_EQ(viewer.fileList.index, 0);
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
        EXPECT_EQ(viewer.fileList.index, c.fileIndex) << c.shiftSetting << c.delta;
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
    EXPECT_EQ(viewer.fileList.index, 1);
    // With the left button held, the release after the zoom does not step.
    viewer.OnCommand(cmd::Prev);
    viewer.OnLeftDown(At(1, 1, {.left = true}));
    viewer.OnWheel(120, At(1, 1, {.left = true}));
    viewer.OnMouseMove(At(9, 9, {.left = true}));
    EXPECT_FALSE(viewer.panning());
    viewer.OnLeftUp(At(1, 1));
    EXPECT_EQ(viewer.fileList.index, 0);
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
    EXPECT_EQ(viewer.fileList.index, 1);
    EXPECT_FALSE(viewer.closed());
    viewer.settings.ExitByDoubleClick = true;
    viewer.OnLeftDoubleClick(At(3, 3, {.left = true}));
    EXPECT_TRUE(viewer.closed());
    EXPECT_TRUE(win.destroyed);
}

} // namespace
} // namespace lumo
