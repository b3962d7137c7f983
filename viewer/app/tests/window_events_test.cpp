// The window's logic. Window messages: activation, window modes and placement, resizing.
#include "viewer/app/tests/viewer_window_fixture.h"
#include "viewer/app/window_modes.h"
#include "viewer/core/command_ids.h"

namespace lumo {
namespace {

// RereadFileList is left at its default here, so a changed folder ends key sending instead of
// refreshing the list.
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
    // A further activation must not repeat the warning.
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
    // The shown file keeps its place by path, not by number: c.png was 2 of 2 and becomes 3 of 3
    // once b.png is listed before it.
    EXPECT_EQ(viewer.Title(), u"(3/3)c.png");
    EXPECT_TRUE(win.messages.empty());
}

TEST_F(ViewerWindowTest, WindowModeSwitchRestoresTheRectangle)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    // The fake's rectangle is changed directly, so OnMove is needed to let the viewer record it as
    // the place to return to.
    win.rect = {40, 30, 700, 500};
    viewer.OnMove();
    viewer.OnCommand(cmd::Window);
    EXPECT_FALSE(viewer.settings.WindowMode);
    EXPECT_EQ(win.rect, (Rect{0, 0, 1920, 1080}));
    EXPECT_TRUE(win.frame.popup);
    EXPECT_TRUE(win.frame.topMost);
    EXPECT_FALSE(win.frame.menuBar);
    // The menu item is checked in full screen, when WindowMode is false.
    EXPECT_TRUE(win.checks[cmd::Window]);
    viewer.OnMove(); // moves in full screen are not remembered
    // Changed while in full screen to show that the return to a window follows the current
    // setting, not the earlier frame.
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
    // The reported 1900x1000 is not what gets stored; a maximised window is saved with the full
    // screen size.
    viewer.OnSize(1900, 1000, false);
    EXPECT_EQ(viewer.settings.WindowLeft, 0);
    EXPECT_EQ(viewer.settings.WindowWidth, 1920);
    EXPECT_EQ(viewer.settings.WindowHeight, 1080);
}

TEST_F(ViewerWindowTest, FontSpecimenIsRenderedAgainOnResize)
{
    Files({u"f.ttf"});
    Start(u"/pics/f.ttf");
    // Counted after Start, so the opening load is left out and the three calls below may add just
    // one.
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
    // The first load took the fake's earlier size; reloading brings the new one into the viewer's
    // record.
    viewer.OnCommand(cmd::Reload);
    viewer.OnCommand(cmd::CgOnly);
    EXPECT_TRUE(viewer.settings.CgOnlyMode);
    EXPECT_FALSE(win.frame.menuBar);
    EXPECT_FALSE(win.frame.caption);
    // The next step, 50%, would make the window 2000 wide, more than the 1920 of the screen.
    EXPECT_EQ(viewer.settings.ZoomPercent, 25);
    EXPECT_EQ(win.clientSize, (Point{1000, 750}));
    EXPECT_EQ(viewer.settings.WindowWidth, 1000);
    EXPECT_EQ(viewer.MinimumTrackSize(), (Point{0, 0}));
    viewer.OnCommand(cmd::ZoomReset);
    // The window follows the zoom even past the screen edges; only the fit on entering the mode
    // holds it inside.
    EXPECT_EQ(win.clientSize, (Point{4000, 3000}));
    viewer.OnCommand(cmd::CgOnly);
    EXPECT_TRUE(win.frame.menuBar);
    EXPECT_TRUE(win.frame.caption);
    EXPECT_EQ(viewer.MinimumTrackSize(), (Point{320, 240}));
}

TEST_F(ViewerWindowTest, OnAScaledScreenThePictureMovesInDevicePixelsAndTheWindowInDesktopUnits)
{
    win.ratio = 2;
    Files({u"a.png"});
    Start(u"/pics/a.png");
    // A drag moves the picture by the pointer's way over the client, which is in device pixels.
    viewer.vscroll = {true, 1000, 300, 100};
    viewer.hscroll = {true, 2000, 400, 100};
    viewer.OnLeftDown({{100, 100}, {50, 50}, {.left = true}});
    viewer.OnMouseMove({{160, 60}, {80, 30}, {.left = true}});
    EXPECT_EQ(viewer.vscroll.position, 140);
    EXPECT_EQ(viewer.hscroll.position, 40);
    viewer.OnLeftUp({{160, 60}, {80, 30}, {}});
    // The wheel covers as much of the screen as ScrollDot does at 1x.
    viewer.OnWheel(-120, {{0, 0}, {0, 0}, {}});
    EXPECT_EQ(viewer.vscroll.position, 140 + 2 * viewer.settings.ScrollDot);

    // Picture-only mode: the picture fits the work area's device pixels, and the window that
    // shows it at that zoom is half as many desktop units.
    picture.width = 4000;
    picture.height = 3000;
    viewer.OnCommand(cmd::Reload);
    viewer.OnCommand(cmd::CgOnly);
    const int zoom = FitToScreenZoom(4000, 3000, viewer.settings.ZoomStep, {0, 0, 3840, 2080});
    EXPECT_EQ(viewer.settings.ZoomPercent, zoom);
    EXPECT_EQ(win.clientSize, (Point{4000 * zoom / 200, 3000 * zoom / 200}));
    // Dragging the window there follows the pointer on the screen.
    const Rect before = win.rect;
    viewer.OnLeftDown({{10, 10}, {500, 500}, {.left = true}});
    viewer.OnMouseMove({{10, 10}, {515, 495}, {.left = true}});
    EXPECT_EQ(win.rect.x, before.x + 15);
    EXPECT_EQ(win.rect.y, before.y - 5);
}

// The picture would need less than 1% to fit (1920 / 400000 is 0.48%), which must not become a
// zoom of 0 in whole percent.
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

TEST(WindowModes, FitToScreenZoom)
{
    // The tighter side decides, rounded down to a step and capped at 100. For 4000x3000, 1920 /
    // 4000 is 48% and 1040 / 3000 is 34.7%, so steps of 25 give 25. For 3000x3000, 34.7% in steps
    // of 10 gives 30. The result does not drop below 1.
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
    // Rectangles are left, top, width, height. Each panel touches three screen edges, so touching
    // an edge does not by itself tell which side it occupies.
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

// Draws nothing; says which bars it drew with and logs the paint where the picture logs its calls.
struct FakeFramePainter : FramePainterPort {
    std::vector<std::string>& log;
    ViewScroll drawn; // the bars this paint lays the frame out with
    ViewScroll given; // the bars the window had before
    bool showedPicture = false;
    bool gotBlock = false;
    explicit FakeFramePainter(std::vector<std::string>& calls) : log(calls) {}
    PaintedView PaintFrame(const PaintRequest& request, std::optional<ScaledBlock> block,
                           ViewScroll scroll) override
    {
        log.push_back("Paint");
        showedPicture = request.display != nullptr;
        gotBlock = block.has_value();
        given = scroll;
        return {PaintResult{u"drawn", {}, {}}, drawn};
    }
};

// The window's logic decides what a paint shows: the whole picture takes over before the frame is
// drawn when the view would show more pixels than a reduced one has, the view is set before the
// block scaled ahead is taken, reading ahead goes on only after the paint, and the bars are the
// ones the frame was drawn with. Without a picture, bars left over are hidden before the paint.
TEST_F(ViewerWindowTest, PaintTakesTheWholePictureFirstAndKeepsTheBarsDrawn)
{
    using Calls = std::vector<std::string>;
    struct Case {
        const char* name;
        bool broken;
        bool needsWhole;
        Calls calls;
    };
    const Case cases[] = {
        {"reduced, zoomed past its pixels",
         false,
         true,
         {"UseWholePicture", "SetView", "TakeScaledBlock", "Paint", "ShownNow"}},
        {"whole", false, false, {"SetView", "TakeScaledBlock", "Paint", "ShownNow"}},
        {"no picture", true, false, {"SetView", "Paint", "ShownNow"}},
    };
    Files({u"a.png", u"b.png"});
    picture.broken.insert(u"/pics/b.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.broken ? u"/pics/b.png" : u"/pics/a.png");
        picture.needsWhole = c.needsWhole;
        picture.calls.clear();
        viewer.vscroll = {true, 900, 300, 40};
        viewer.hscroll = {true, 700, 200, 10};
        FakeFramePainter painter(picture.calls);
        painter.drawn = {{true, 1200, 500, 60}, {false, 0, 0, 0}};

        const PaintResult result = viewer.PaintView({800, 600}, 16, painter);
        EXPECT_EQ(picture.calls, c.calls);
        EXPECT_EQ(result.title, u"drawn");
        EXPECT_EQ(painter.showedPicture, !c.broken);
        EXPECT_EQ(painter.gotBlock, !c.broken);
        EXPECT_EQ(painter.given.vertical.visible, !c.broken);
        EXPECT_EQ(painter.given.horizontal.visible, !c.broken);
        EXPECT_EQ(painter.given.vertical.position, 40);
        EXPECT_TRUE(viewer.vscroll.visible);
        EXPECT_EQ(viewer.vscroll.maximum, 1200);
        EXPECT_EQ(viewer.vscroll.page, 500);
        EXPECT_EQ(viewer.vscroll.position, 60);
        EXPECT_FALSE(viewer.hscroll.visible);
    }
}

} // namespace
} // namespace lumo
