/*
 * Checks how a picture is turned, sized, scrolled and cut to the window, mostly by running tables
 * of cases with written-out results through the geometry functions. Two small helpers build the
 * settings, one for fit and zoom, the other for rotation and mirror. Turning is checked on
 * pictures whose pixels carry their own coordinates, so a misplaced pixel names its origin. The
 * scrolling tests chain the steps, since each needs the one before: which bars show, the client
 * area left beside them, the scroll ranges, the display size, and last the source and destination
 * rectangles.
 */
#include <gtest/gtest.h>

#include <functional>

#include "viewer/render/tests/fake_port.h"
#include "viewer/render/view_geometry.h"

using namespace lumo;
using namespace lumo::fakes;

namespace {

// Sets the fit and zoom fields only; everything else keeps its ViewerSettings default, so tests
// that need BaseCentral set it afterwards.
ViewerSettings Flags(bool fitOut, bool fitIn, bool fitWidth, bool maxTimes, int zoom = 100)
{
    ViewerSettings s;
    s.FitOut = fitOut;
    s.FitIn = fitIn;
    s.FitWidth = fitWidth;
    s.MaxTimes = maxTimes;
    s.ZoomPercent = zoom;
    return s;
}

// Mirror and Exif are separate arguments because a mirror counts only while Exif is on, and the
// tests need both combinations.
ViewerSettings Turn(int rotation, bool mirror, bool exif)
{
    ViewerSettings s;
    s.Rotation = rotation;
    s.Mirror = mirror;
    s.Exif = exif;
    return s;
}

} // namespace

TEST(RotationPoints, TableForEveryRotationAndMirror)
{
    struct Case {
        int rotation;
        bool mirror;
        // Where the source's top-left, top-right and bottom-left corners go, in that order. Turned
        // by 90 without mirror, a 300 x 200 picture becomes 200 x 300: its top-left goes to (200,
        // 0), its top-right to (200, 300) and its bottom-left to (0, 0).
        std::array<Point, 3> points;
    };
    const Case cases[] = {
        {0, false, {{{0, 0}, {300, 0}, {0, 200}}}},         {0, true, {{{300, 0}, {0, 0}, {300, 200}}}},
        {90, false, {{{200, 0}, {200, 300}, {0, 0}}}},      {90, true, {{{0, 0}, {0, 300}, {200, 0}}}},
        {180, false, {{{299, 199}, {-1, 199}, {299, -1}}}}, {180, true, {{{0, 199}, {300, 199}, {0, 0}}}},
        {270, false, {{{0, 300}, {0, 0}, {200, 300}}}},     {270, true, {{{200, 300}, {200, 0}, {0, 300}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RotationPoints(300, 200, Turn(c.rotation, c.mirror, true)), c.points)
            << c.rotation << " mirror " << c.mirror;
        // Mirror means nothing while Exif is off.
        EXPECT_EQ(RotationPoints(300, 200, Turn(c.rotation, c.mirror, false)),
                  RotationPoints(300, 200, Turn(c.rotation, false, false)));
    }
}

TEST(BuildDisplayBitmap, EveryPixelLandsExactlyOnce)
{
    // Source 3 x 2; where source pixel (x, y) must appear in the turned bitmap.
    struct Case {
        int rotation;
        bool mirror;
        Size size;
        // Maps a source pixel to its turned place; 2 and 1 in the formulas are the last source
        // column and row. For 90 without mirror, {1 - y, x} sends (0, 0) to (1, 0) and (2, 1) to
        // (0, 2).
        std::function<Point(int, int)> to;
    };
    const Case cases[] = {
        {0,
         false,
         {3, 2},
         [](int x, int y) {
             return Point{x, y};
         }},
        {0,
         true,
         {3, 2},
         [](int x, int y) {
             return Point{2 - x, y};
         }}, // mirror left-right
        {90,
         false,
         {2, 3},
         [](int x, int y) {
             return Point{1 - y, x};
         }}, // clockwise
        {90,
         true,
         {2, 3},
         [](int x, int y) {
             return Point{y, x};
         }}, // transpose
        {180,
         false,
         {3, 2},
         [](int x, int y) {
             return Point{2 - x, 1 - y};
         }},
        {180,
         true,
         {3, 2},
         [](int x, int y) {
             return Point{x, 1 - y};
         }}, // mirror top-bottom
        {270,
         false,
         {2, 3},
         [](int x, int y) {
             return Point{y, 2 - x};
         }},
        {270,
         true,
         {2, 3},
         [](int x, int y) {
             return Point{1 - y, 2 - x};
         }}, // transverse
    };
    // The sides differ, so a turn that forgot to swap width and height would fail the size check.
    const Bitmap picture = CoordinateBitmap(3, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rotation << " mirror " << c.mirror);
        const std::optional<DisplayBitmap> d = BuildDisplayBitmap(&picture, Turn(c.rotation, c.mirror, true));
        // An ASSERT leaves the test at once, which is needed here because the lines below
        // dereference the result.
        ASSERT_TRUE(d);
        // Must pass before pixels are read: Pixel does no bounds check, so a wrong size could make
        // the loop read outside the bitmap.
        ASSERT_EQ(Size(d->width(), d->height()), c.size);
        // Distinct source pixels into a target of the same count: every pixel present means no
        // row or column was lost or doubled.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const Point p = c.to(x, y);
                const uint8_t* px = Pixel(d->bitmap(), p.x, p.y);
                // Blue holds the source x and green the source y, so these two bytes identify the
                // pixel that arrived here.
                EXPECT_EQ(px[0], x) << "source " << x << "," << y;
                EXPECT_EQ(px[1], y) << "source " << x << "," << y;
            }
    }
}

TEST(BuildDisplayBitmap, SizesSerialsAndNoPicture)
{
    const Bitmap picture = CoordinateBitmap(300, 200);
    const std::optional<DisplayBitmap> a = BuildDisplayBitmap(&picture, Turn(90, false, false));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width(), 200);
    EXPECT_EQ(a->height(), 300);
    // Exif orientation 2 (mirror) is applied while Exif is on; a manual rotation turns Exif off,
    // and the mirror goes with it.
    const std::optional<DisplayBitmap> mirrored = BuildDisplayBitmap(&picture, Turn(0, true, true));
    // The source's last column, 299, is now at the left; its blue byte holds the low eight bits,
    // 43.
    EXPECT_EQ(Pixel(mirrored->bitmap(), 0, 0)[0], 299 & 0xFF);
    const std::optional<DisplayBitmap> rotated = BuildDisplayBitmap(&picture, Turn(90, true, false));
    // A clockwise quarter turn puts source (0, 0) in the last of the 200 columns. Had the mirror
    // been applied as well, this place would show source (0, 199) and the green check would read
    // 199.
    EXPECT_EQ(Pixel(rotated->bitmap(), 199, 0)[0], 0); // the source's top-left, not mirrored
    EXPECT_EQ(Pixel(rotated->bitmap(), 199, 0)[1], 0);

    const std::optional<DisplayBitmap> b = BuildDisplayBitmap(&picture, Turn(90, false, false));
    // Both were built from the same picture and settings, so the serial marks the single build,
    // not its content.
    EXPECT_NE(a->serial(), b->serial());
    // Unturned, the picture is shown as it is rather than copied; each build still has a serial
    // of its own.
    const std::optional<DisplayBitmap> plain = BuildDisplayBitmap(&picture, ViewerSettings{});
    // The same data pointer proves that no pixels were copied; the turned bitmap checked below has
    // memory of its own.
    EXPECT_EQ(plain->bitmap().data(), picture.data());
    EXPECT_NE(plain->serial(), BuildDisplayBitmap(&picture, ViewerSettings{})->serial());
    EXPECT_NE(a->bitmap().data(), picture.data());
    EXPECT_FALSE(BuildDisplayBitmap(nullptr, ViewerSettings{}));
    const Bitmap empty;
    // An empty bitmap counts as no picture, just like a null pointer.
    EXPECT_FALSE(BuildDisplayBitmap(&empty, ViewerSettings{}));
}

TEST(ComputeDisplaySize, ZoomAndFitCases)
{
    struct Case {
        const char* what;
        Size bitmap, client;
        ViewerSettings settings;
        Size expected;
    };
    // Some results by hand: 100 x 50 in 400 x 300 could grow 4 times across and 6 times down, and
    // the smaller factor gives 400 x 200. With fit out, a 300 % zoom would make 300 x 200 into 900
    // x 600, so it is brought back to 500 wide and 200 * 500 / 300 = 333 high. At 150 %, 101 x 33
    // is 151.5 x 49.5, rounded to 152 x 50. Fit width ignores the client's height: 1000 x 3000
    // becomes 500 x 1500 in a client only 400 high.
    const Case cases[] = {
        {"max times factor 4", {100, 50}, {400, 300}, Flags(false, false, false, true), {400, 200}},
        {"max times needs both sides smaller",
         {100, 50},
         {100, 300},
         Flags(false, false, false, true),
         {100, 50}},
        {"fit out wide", {2000, 1000}, {500, 500}, Flags(true, false, false, false), {500, 250}},
        {"fit out tall", {1000, 2000}, {500, 500}, Flags(true, false, false, false), {250, 500}},
        {"fit out leaves a small picture",
         {300, 200},
         {500, 500},
         Flags(true, false, false, false),
         {300, 200}},
        {"fit out undoes a zoom", {300, 200}, {500, 500}, Flags(true, false, false, false, 300), {500, 333}},
        {"fit out rounds half up", {3, 1}, {2, 2}, Flags(true, false, false, false), {2, 1}},
        {"fit width", {1000, 3000}, {500, 400}, Flags(true, false, true, false), {500, 1500}},
        {"fit in wide", {100, 50}, {400, 300}, Flags(false, true, false, false), {400, 200}},
        {"fit in tall", {50, 100}, {400, 300}, Flags(false, true, false, false), {150, 300}},
        {"fit in leaves a large picture", {500, 50}, {400, 300}, Flags(false, true, false, false), {500, 50}},
        {"zoom rounds half up", {101, 33}, {50, 50}, Flags(false, false, false, false, 150), {152, 50}},
        {"a pixel stays a pixel", {1, 1}, {50, 50}, Flags(false, true, false, false, 10), {50, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            ComputeDisplaySize(c.bitmap.width, c.bitmap.height, c.client.width, c.client.height, c.settings),
            c.expected)
            << c.what;
}

TEST(ScrollBars, ChoiceAndChange)
{
    // The vertical bar takes 17 pixels of width and the horizontal one 15 of height.
    const ScrollBarMetrics bars{17, 15};
    struct Case {
        const char* what;
        Size bitmap, client;
        ViewerSettings settings;
        bool vertical, horizontal;
    };
    // One bar can force the other. A 600 x 390 picture is too wide for 500, and the horizontal bar
    // leaves only 400 - 15 = 385 rows for its 390. Likewise 490 x 600 needs a vertical bar, which
    // leaves 500 - 17 = 483 columns for 490.
    const Case cases[] = {
        {"fit out never scrolls", {2000, 1000}, {500, 500}, Flags(true, false, false, false), false, false},
        {"fit width: vertical only", {1000, 3000}, {500, 400}, Flags(true, false, true, false), true, false},
        {"fit width, short picture", {1000, 500}, {500, 400}, Flags(false, false, true, false), false, false},
        {"wide: horizontal only", {600, 300}, {500, 400}, Flags(false, false, false, false), false, true},
        {"tall: vertical only", {400, 600}, {500, 400}, Flags(false, false, false, false), true, false},
        {"horizontal bar makes room for a vertical one",
         {600, 390},
         {500, 400},
         Flags(false, false, false, false),
         true,
         true},
        {"vertical bar makes room for a horizontal one",
         {490, 600},
         {500, 400},
         Flags(false, false, false, false),
         true,
         true},
        {"fits", {400, 300}, {500, 400}, Flags(false, false, false, false), false, false},
    };
    for (const Case& c : cases) {
        ViewScroll scroll;
        scroll.vertical.visible = true; // start from the opposite of "no bars" for the change flags
        const ScrollBarChange changed = UpdateScrollBars(scroll, c.client, bars, c.bitmap, c.settings);
        EXPECT_EQ(scroll.vertical.visible, c.vertical) << c.what;
        EXPECT_EQ(scroll.horizontal.visible, c.horizontal) << c.what;
        // The vertical bar started visible, so it changes exactly when the case wants it hidden;
        // the horizontal one started hidden, so the reverse holds.
        EXPECT_EQ(changed.vertical, !c.vertical) << c.what;
        EXPECT_EQ(changed.horizontal, c.horizontal) << c.what;
        // The first call stored the new visibility in `scroll`, so the same input must now report
        // no change. The client passed is the full size both times, before any bar is taken off.
        const ScrollBarChange again = UpdateScrollBars(scroll, c.client, bars, c.bitmap, c.settings);
        EXPECT_FALSE(again.vertical || again.horizontal) << c.what;
    }
}

TEST(ScrollBars, FitWidthStartsAtTheTopBesideTheBar)
{
    // 1000 x 3000 in a 500 x 400 client: a vertical bar only, the picture scaled to the width
    // left beside it, and the vertical position 0 even with BaseCentral.
    ViewerSettings s = Flags(true, false, true, false);
    s.BaseCentral = true;
    ViewScroll scroll;
    const ScrollBarChange changed = UpdateScrollBars(scroll, {500, 400}, {17, 15}, {1000, 3000}, s);
    // Reads the visibility that UpdateScrollBars has just set, so it has to come after it: 500 -
    // 17 = 483.
    const Size client = ClientArea({500, 400}, scroll, {17, 15});
    EXPECT_EQ(client, Size(483, 400));
    UpdateScrollRanges(scroll, client, {1000, 3000}, s, true, changed);
    EXPECT_EQ(scroll.vertical.page, 400);
    EXPECT_EQ(scroll.vertical.maximum, 1448); // 483 / 1000 * 3000 = 1449 high
    EXPECT_EQ(scroll.vertical.position, 0);

    // Uses the client left beside the bar. With the full 500 the picture would come out 500 x 1500
    // instead of 483 x 1449.
    const Size display = ComputeDisplaySize(1000, 3000, client.width, client.height, s);
    ViewRects r = ComputeViewRects({1000, 3000}, client, display, scroll, s);
    EXPECT_EQ(r.source, Rect(0, 0, 1000, 828)); // 400 rows of the client are 828.16 bitmap rows
    EXPECT_EQ(r.destination, Rect(0, 0, 483, 400));
    // The last position is 1448 - 400 + 1 = 1049. Divided by the scale 0.483 that is bitmap row
    // 2171.8, cut to 2171 in the rectangle expected below.
    scroll.vertical.position = ScrollLimit(scroll.vertical); // scrolled to the bottom
    r = ComputeViewRects({1000, 3000}, client, display, scroll, s);
    EXPECT_EQ(r.source, Rect(0, 2171, 1000, 828));
}

TEST(ScrollBars, StartingPositionsAndClamping)
{
    ViewerSettings s = Flags(false, false, false, false);
    s.BaseCentral = true;
    ViewScroll scroll;
    // Set by hand because UpdateScrollBars is not called here; the 483 x 383 client below is
    // passed as already reduced.
    scroll.vertical.visible = scroll.horizontal.visible = true;
    // With `true` both positions start over even though the change flags are empty.
    UpdateScrollRanges(scroll, {483, 383}, {1000, 800}, s, true, {});
    EXPECT_EQ(scroll.vertical.position, 208);   // half-up((799 - 383) / 2)
    EXPECT_EQ(scroll.horizontal.position, 258); // half-up((999 - 483) / 2)
    EXPECT_EQ(scroll.horizontal.maximum, 999);
    EXPECT_EQ(scroll.horizontal.page, 483);

    // Only a bar that changed starts over; the other keeps its position, clamped to its range.
    scroll.vertical.position = 50;
    scroll.horizontal.position = 7;
    // The flags are vertical, then horizontal: the vertical 50 is kept, while the horizontal 7
    // gives way to the centred 258.
    UpdateScrollRanges(scroll, {483, 383}, {1000, 800}, s, false, {false, true});
    EXPECT_EQ(scroll.vertical.position, 50);
    EXPECT_EQ(scroll.horizontal.position, 258);
    // Both positions are now outside their ranges, one on each side, and with nothing to start
    // over they are only clamped.
    scroll.vertical.position = 100000;
    scroll.horizontal.position = -5;
    UpdateScrollRanges(scroll, {483, 383}, {1000, 800}, s, false, {});
    EXPECT_EQ(scroll.vertical.position, 417); // maximum - page + 1
    EXPECT_EQ(scroll.horizontal.position, 0);

    s.BaseCentral = false;
    UpdateScrollRanges(scroll, {483, 383}, {1000, 800}, s, true, {});
    EXPECT_EQ(scroll.vertical.position, 0);
    EXPECT_EQ(scroll.horizontal.position, 0);

    // A picture smaller than the client has nowhere to scroll.
    UpdateScrollRanges(scroll, {483, 383}, {100, 80}, Flags(false, false, false, false), true, {});
    // The page is cut to the picture's 100 columns instead of the client's 483, so the last
    // position, 99 - 100 + 1, is 0.
    EXPECT_EQ(scroll.horizontal.page, 100);
    EXPECT_EQ(ScrollLimit(scroll.horizontal), 0);
}

TEST(ViewRects, SourceAndDestinationCases)
{
    struct Case {
        const char* what;
        Size bitmap, client;
        ViewerSettings settings;
        // Positions count display pixels, not bitmap pixels. At 200 %, position (101, 51) is
        // bitmap (50.5, 25.5), cut down to (50, 25), while the 483 x 383 client covers 241.5 x
        // 191.5 bitmap pixels, rounded up to 242 x 192.
        Point position, page; // horizontal and vertical scroll state
        Rect source, destination;
    };
    // A picture smaller than the client is centred: 400 x 200 in 400 x 300 starts at (300 - 200) /
    // 2 = 50 down. The fit out case passes position (9, 9) on purpose, and the whole bitmap must
    // still be shown from (0, 0).
    const Case cases[] = {
        {"max times centred at (0, 50)",
         {100, 50},
         {400, 300},
         Flags(false, false, false, true),
         {0, 0},
         {400, 200},
         {0, 0, 100, 50},
         {0, 50, 400, 200}},
        {"fit out shows the whole bitmap",
         {2000, 1000},
         {500, 500},
         Flags(true, false, false, false),
         {9, 9},
         {500, 250},
         {0, 0, 2000, 1000},
         {0, 125, 500, 250}},
        {"zoom 200 scrolled",
         {1000, 800},
         {483, 383},
         Flags(false, false, false, false, 200),
         {101, 51},
         {483, 383},
         {50, 25, 242, 192},
         {0, 0, 483, 383}},
        {"source cut at the bitmap's end",
         {9, 9},
         {3, 3},
         Flags(false, false, false, false, 40),
         {1, 1},
         {3, 3},
         {2, 2, 7, 7},
         {0, 0, 3, 3}},
        {"fit in clamps the source to the bitmap",
         {100, 50},
         {400, 300},
         Flags(false, true, false, false),
         {0, 0},
         {400, 200},
         {0, 0, 100, 50},
         {0, 50, 400, 200}},
        {"small picture centred, no fit",
         {100, 50},
         {400, 300},
         Flags(false, false, false, false),
         {0, 0},
         {100, 50},
         {0, 0, 100, 50},
         {150, 125, 100, 50}},
    };
    for (const Case& c : cases) {
        // Only position and page are filled in; visibility and maximum keep their defaults, since
        // the calls that would set them are not made here.
        ViewScroll scroll;
        scroll.horizontal.position = c.position.x;
        scroll.vertical.position = c.position.y;
        scroll.horizontal.page = c.page.x;
        scroll.vertical.page = c.page.y;
        // The display size is computed, not written in the table, so an error in
        // ComputeDisplaySize shows up here too.
        const Size display =
            ComputeDisplaySize(c.bitmap.width, c.bitmap.height, c.client.width, c.client.height, c.settings);
        const ViewRects r = ComputeViewRects(c.bitmap, c.client, display, scroll, c.settings);
        EXPECT_EQ(r.source, c.source) << c.what;
        EXPECT_EQ(r.destination, c.destination) << c.what;
    }
}

// Converting a double that does not fit into an int is undefined in C++, so large values must be
// held at INT_MAX before the cast. The zoom case reaches this: 2^28 pixels at 5000 % are
// 13,421,772,800, far above 2,147,483,647.
TEST(Rounding, HalfUpAndSaturation)
{
    EXPECT_EQ(HalfUp(2.5), 3);
    EXPECT_EQ(HalfUp(2.49), 2);
    EXPECT_EQ(HalfUp(-0.5), 0); // truncated toward zero after adding one half
    EXPECT_EQ(HalfUp(-1.5), -1);
    EXPECT_EQ(HalfUp(1e300), INT_MAX);
    // The fraction is dropped toward zero; rounding down would give -3.
    EXPECT_EQ(Truncate(-2.7), -2);
    // A 2^28-pixel-wide picture at the largest zoom does not wrap into a negative size.
    EXPECT_EQ(ComputeDisplaySize(1 << 28, 1, 100, 100, Flags(false, false, false, false, 5000)).width,
              INT_MAX);
}
