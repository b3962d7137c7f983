/*
 * Checks the view painter pixel by pixel, and the scaling functions beneath it on their own. A
 * painter test turns a small bitmap into a DisplayBitmap and sends it through a Scene, which hands
 * the request, the scroll state and a recording window port to ViewPainter. The outcome is then
 * read from the frame, the scaling statistics, the scroll ranges, the title or the texts the port
 * recorded. Settings, scroll state and cached pixels live on in a Scene from one paint to the
 * next, so the order of the steps inside a test matters. The scaling tests compare whole results
 * with blocks of them and with a filter computed separately.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "viewer/render/paint.h"
#include "viewer/render/scaling.h"
#include "viewer/render/tests/fake_port.h"

using namespace lumo;
using namespace lumo::fakes;

namespace {

// The request holds a pointer to this scene's own settings, so a test can change a setting between
// two paints without touching the request.
struct Scene {
    ViewerSettings settings;
    ViewScroll scroll;
    FakePort port;
    ViewPainter painter;
    PaintRequest request;

    Scene()
    {
        settings.English = true;
        request.settings = &settings;
        request.bars = {0, 0};
        request.resetScroll = true;
        // The first of three files, outside an archive: index 0 with last index 2 gives the title
        // "(1/3)a.png", and the last index -1 stands for no archive members.
        request.list = {false, u"/pics/a.png", 0, 2, 0, -1, u""};
    }
    // `display` may be null, which is how the tests reach the status screens. The request keeps
    // the raw pointer, so the bitmap has to live at least through the call.
    PaintResult Paint(const DisplayBitmap* display, Size client)
    {
        request.display = display;
        request.fullClient = client;
        return painter.Paint(request, scroll, port);
    }
};

// Colours are given in memory order, blue first. Alpha must be 255 as well, since a finished frame
// is expected to be opaque even where the picture was not.
void ExpectPixel(const Bitmap& b, int x, int y, int blue, int green, int red)
{
    const uint8_t* p = Pixel(b, x, y);
    EXPECT_EQ(p[0], blue) << "at " << x << "," << y;
    EXPECT_EQ(p[1], green) << "at " << x << "," << y;
    EXPECT_EQ(p[2], red) << "at " << x << "," << y;
    EXPECT_EQ(p[3], 255) << "at " << x << "," << y;
}

// Stores the values as they are and does not premultiply. For a picture with alpha the caller
// passes colours already scaled, such as blue 64 with alpha 128.
void SetPixel(Bitmap& b, int x, int y, uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha)
{
    uint8_t* p = b.row(y) + x * 4;
    p[0] = blue;
    p[1] = green;
    p[2] = red;
    p[3] = alpha;
}

// Opaque columns alternating black and white.
Bitmap Stripes(int w, int h)
{
    Bitmap b = *Bitmap::Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Odd columns are white and even ones black, so any two neighbouring columns average
            // to mid grey while picking one of them gives pure black or white.
            const uint8_t v = x % 2 ? 255 : 0;
            SetPixel(b, x, y, v, v, v, 255);
        }
    return b;
}

// The size comes from `inA` and applies to both bitmaps; neither position is checked against the
// bounds. Rows are compared one at a time because the block may be narrower than the bitmaps, and
// alpha bytes count too.
bool SameBlock(const Bitmap& a, Rect inA, const Bitmap& b, Point inB)
{
    for (int y = 0; y < inA.height; ++y)
        if (std::memcmp(a.row(inA.y + y) + inA.x * 4, b.row(inB.y + y) + inB.x * 4, inA.width * 4) != 0)
            return false;
    return true;
}

} // namespace

TEST(PaintView, AlphaOverTileOrBackgroundColour)
{
    // 4 x 2 premultiplied picture: a clear pixel, a half-transparent blue one, opaque red.
    Bitmap picture = *Bitmap::Create(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            SetPixel(picture, x, y, 0, 0, 255, 255);
    SetPixel(picture, 1, 0, 0, 0, 0, 0);
    SetPixel(picture, 0, 1, 64, 0, 0, 128);
    // 2 x 2 tile: white where x + y is even, black elsewhere.
    Bitmap tile = *Bitmap::Create(2, 2);
    SetPixel(tile, 0, 0, 255, 255, 255, 255);
    SetPixel(tile, 1, 1, 255, 255, 255, 255);
    const std::optional<DisplayBitmap> display = BuildDisplayBitmap(&picture, ViewerSettings{});

    Scene scene;
    scene.request.hasAlpha = 1;
    scene.request.backgroundTile = &tile;
    scene.settings.BgBmp = true;
    scene.settings.WindowBGColor = 0x123456;
    scene.Paint(&*display, {6, 2}); // one tile column to each side of the centred picture
    const Bitmap& f = scene.painter.frame();
    // The picture starts at column 1, so frame (2, 0) is picture pixel (1, 0). The tile is white
    // there because 2 + 0 is even.
    ExpectPixel(f, 2, 0, 255, 255, 255);      // clear: the tile shows through
    // Source-over with alpha 128 keeps 255 - 128 = 127 parts of the white tile and adds the
    // premultiplied blue of 64: 191, 127, 127.
    ExpectPixel(f, 1, 1, 64 + 127, 127, 127); // half blue over white
    ExpectPixel(f, 3, 0, 0, 0, 255);          // opaque red
    ExpectPixel(f, 0, 0, 255, 255, 255);      // tile around the picture, laid from (0, 0)
    // 5 + 0 is odd, so this is a black tile pixel. It would be white if the tile were laid from
    // the picture's right edge at column 5.
    ExpectPixel(f, 5, 0, 0, 0, 0);

    // No tile loaded, or BgBmp off: the background colour (0x00BBGGRR) shows instead.
    scene.request.backgroundTile = nullptr;
    scene.Paint(&*display, {6, 2});
    // The clear pixel adds nothing, so the colour comes through whole: 0x123456 read as 0x00BBGGRR
    // is blue 0x12, green 0x34, red 0x56.
    ExpectPixel(scene.painter.frame(), 2, 0, 0x12, 0x34, 0x56);
    scene.request.backgroundTile = &tile;
    scene.settings.BgBmp = false;
    scene.Paint(&*display, {6, 2});
    ExpectPixel(scene.painter.frame(), 2, 0, 0x12, 0x34, 0x56);
    ExpectPixel(scene.painter.frame(), 1, 1, 64 + 9, 26, 43); // 0x12, 0x34, 0x56 times 127 / 255, rounded

    // -1: the system's workspace colour in window mode, the desktop colour in full screen.
    scene.settings.WindowBGColor = kSystemColour;
    scene.Paint(&*display, {6, 2});
    ExpectPixel(scene.painter.frame(), 0, 0, 0x80, 0x80, 0x80);
    // Outside window mode the background comes from ScreenBGColor, so that one has to be set to
    // the system colour too. The port's two greys differ, which shows which mode it was asked for.
    scene.settings.WindowMode = false;
    scene.settings.ScreenBGColor = kSystemColour;
    scene.Paint(&*display, {6, 2});
    ExpectPixel(scene.painter.frame(), 0, 0, 0x40, 0x40, 0x40);
}

TEST(PaintView, HalftoneAveragesWhereNearestPicks)
{
    const Bitmap stripes = Stripes(4, 4);
    const std::optional<DisplayBitmap> display = BuildDisplayBitmap(&stripes, ViewerSettings{});
    Scene scene; // FitOut shrinks 4 x 4 into the 2 x 2 client
    scene.Paint(&*display, {2, 2});
    EXPECT_EQ(scene.painter.lastStats().path, ScalePath::AreaAverage);
    // Each target pixel covers two black and two white source pixels: 510 / 4 = 127.5, rounded up
    // to 128.
    for (int x = 0; x < 2; ++x)
        ExpectPixel(scene.painter.frame(), x, 1, 128, 128, 128);

    scene.settings.MaxTimes = true; // replication for every stretch while MaxTimes is on
    scene.Paint(&*display, {2, 2});
    EXPECT_EQ(scene.painter.lastStats().path, ScalePath::Nearest);
    // Replication takes one source column of each pair, here the odd white one, so the black
    // columns vanish instead of turning the result grey.
    for (int x = 0; x < 2; ++x)
        ExpectPixel(scene.painter.frame(), x, 1, 255, 255, 255);

    // A MaxTimes enlargement is never smoothed, even with Linear on.
    const Bitmap pair = Stripes(2, 1);
    const std::optional<DisplayBitmap> small = BuildDisplayBitmap(&pair, ViewerSettings{});
    scene.settings.Linear = true;
    // Pure red, so that the background cannot be mistaken for the black or white stripes checked
    // below.
    scene.settings.WindowBGColor = 0x0000FF;
    scene.Paint(&*small, {8, 8});
    EXPECT_EQ(scene.painter.lastStats().path, ScalePath::Nearest);
    const Bitmap& f = scene.painter.frame();
    // The 2 x 1 picture grows to 8 x 4 in the 8 x 8 client, leaving (8 - 4) / 2 = 2 rows above and
    // below. Columns 0 to 3 are black and 4 to 7 white.
    ExpectPixel(f, 3, 2, 0, 0, 0); // factor 4: rows 2 to 5, black then white
    ExpectPixel(f, 4, 5, 255, 255, 255);
    ExpectPixel(f, 4, 1, 0, 0, 255); // background above
    ExpectPixel(f, 4, 6, 0, 0, 255); // and below
}

TEST(PaintView, LinearResamplesOnlyWhenScaled)
{
    const Bitmap picture = CoordinateBitmap(6, 4);
    const std::optional<DisplayBitmap> display = BuildDisplayBitmap(&picture, ViewerSettings{});
    Scene scene;
    // Without fitting, the 6 x 4 picture stays larger than the 4 x 3 client, and without centring
    // its top-left corner lands at (0, 0). The copied block can then be compared directly.
    scene.settings.FitOut = false;
    scene.settings.BaseCentral = false;
    scene.settings.Linear = true;
    scene.Paint(&*display, {4, 3});
    EXPECT_EQ(scene.painter.lastStats().path, ScalePath::Copy);
    EXPECT_TRUE(SameBlock(picture, {0, 0, 4, 3}, scene.painter.frame(), {0, 0}));

    // At 150 %: 3 x 2 source pixels onto the 4 x 3 client, taken from the whole bitmap resampled
    // to 8 x 6.
    scene.settings.ZoomPercent = 150;
    scene.Paint(&*display, {4, 3});
    EXPECT_EQ(scene.painter.lastStats().path, ScalePath::Smooth);
    // An exact 150 % would be 9 x 6. The scale follows the whole source pixels shown instead: 3
    // columns fill 4 and 2 rows fill 3, so the whole is 6 * 4 / 3 = 8 by 4 * 3 / 2 = 6.
    const std::optional<Bitmap> whole = ResampleSmooth(picture, 8, 6, 0);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(SameBlock(*whole, {0, 0, 4, 3}, scene.painter.frame(), {0, 0}));

    scene.settings.Linear = false;
    scene.Paint(&*display, {4, 3});
    EXPECT_EQ(scene.painter.lastStats().path, ScalePath::AreaAverage);
}

TEST(PaintView, RepaintReusesScaledPixels)
{
    const Bitmap picture = CoordinateBitmap(64, 48);
    std::optional<DisplayBitmap> display = BuildDisplayBitmap(&picture, ViewerSettings{});
    // Both scaling paths are tried, each with a fresh scene so that the first paint starts with
    // nothing to reuse.
    for (bool linear : {false, true}) {
        Scene scene;
        scene.settings.Linear = linear;
        scene.Paint(&*display, {30, 20});
        EXPECT_FALSE(scene.painter.lastStats().reused);
        // Copied so that the first frame's pixels are still at hand after the second paint.
        std::optional<Bitmap> first = scene.painter.frame().Clone();
        scene.request.resetScroll = false;
        scene.Paint(&*display, {30, 20});
        EXPECT_TRUE(scene.painter.lastStats().reused) << linear;
        // The flag alone would not show that the right pixels were kept, so the two frames are
        // compared byte for byte.
        EXPECT_EQ(std::memcmp(first->data(), scene.painter.frame().data(), first->sizeBytes()), 0);
        // A new display bitmap (same size, new pixels) or a new client size is scaled again.
        const std::optional<DisplayBitmap> other = BuildDisplayBitmap(&picture, ViewerSettings{});
        scene.Paint(&*other, {30, 20});
        EXPECT_FALSE(scene.painter.lastStats().reused);
        // One more row changes the fitted size: 64 x 48 is limited by height, so it goes from
        // about 27 x 20 to 28 x 21.
        scene.Paint(&*other, {30, 21});
        EXPECT_FALSE(scene.painter.lastStats().reused);
    }
}

// A block scaled before the picture is shown is what its first paint draws, and that paint uses it
// instead of scaling again; a view it was not made for scales as before.
TEST(PaintView, BlockScaledAheadIsWhatTheFirstPaintDraws)
{
    Bitmap reduced = CoordinateBitmap(60, 40);
    // The 60 x 40 pixels now stand for a picture of 120 x 80, so layout and pixel source differ in
    // size in the cases that use it.
    reduced.MarkReducedFrom(120, 80);
    const Bitmap small = CoordinateBitmap(6, 4);
    const struct {
        const char* name;
        const Bitmap* picture;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*set)(ViewerSettings&);
        Size client; // the view the block was made for
        Size shown;  // the view it is shown in
        bool scaled; // a block is made ahead
        bool reused; // the paint draws it
    } cases[] = {
        {"fitted, halftone", &reduced, [](ViewerSettings&) {}, {45, 25}, {45, 25}, true, true},
        {"fitted, linear",
         &reduced,
         [](ViewerSettings& s) { s.Linear = true; },
         {45, 25},
         {45, 25},
         true,
         true},
        {"enlarged whole times",
         &small,
         [](ViewerSettings& s) { s.FitIn = s.MaxTimes = true; },
         {20, 13},
         {20, 13},
         true,
         true},
        {"zoomed in with bars",
         &reduced,
         [](ViewerSettings& s) { s.FitOut = false, s.ZoomPercent = 150; },
         {50, 30},
         {50, 30},
         true,
         true},
        {"view resized since", &reduced, [](ViewerSettings&) {}, {45, 25}, {45, 26}, true, false},
        {"shown as it is", &small, [](ViewerSettings&) {}, {20, 13}, {20, 13}, false, false},
        {"turned", &reduced, [](ViewerSettings& s) { s.Rotation = 90; }, {45, 25}, {45, 25}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `plain` scales during its own paint and serves as the reference; `ahead` gets the same
        // settings and bars and is given the prepared block where there is one.
        Scene plain, ahead;
        for (Scene* scene : {&plain, &ahead}) {
            c.set(scene->settings);
            scene->request.bars = {3, 3};
        }
        // Works from the picture itself, before a DisplayBitmap exists. The client and bar sizes
        // passed here must match those of the later paint, or the block is not used.
        std::optional<ScaledBlock> block = ScaleForView(*c.picture, 0, ahead.settings, c.client, {3, 3});
        // No block is expected when the picture is shown at its own size or is turned, and the
        // paint then has to manage without one.
        ASSERT_EQ(block.has_value(), c.scaled);
        const std::optional<DisplayBitmap> display = BuildDisplayBitmap(c.picture, plain.settings);
        ASSERT_TRUE(display);
        plain.Paint(&*display, c.shown);
        // The serial ties the block to the display bitmap it may be drawn for. The block is moved
        // into the painter, so it must not be used here afterwards.
        if (block)
            ahead.painter.Adopt(std::move(*block), display->serial());
        ahead.Paint(&*display, c.shown);
        EXPECT_EQ(ahead.painter.lastStats().reused, c.reused);
        // Reusing a block must still report the path that scaling would have taken.
        EXPECT_EQ(ahead.painter.lastStats().path, plain.painter.lastStats().path);
        const Bitmap& expected = plain.painter.frame();
        // Fatal on purpose: the comparison below reads `expected.sizeBytes()` bytes from both
        // frames. It runs for unused blocks as well, since the picture must look the same either
        // way.
        ASSERT_EQ(ahead.painter.frame().sizeBytes(), expected.sizeBytes());
        EXPECT_EQ(std::memcmp(ahead.painter.frame().data(), expected.data(), expected.sizeBytes()), 0);
    }
    // Another display (a new decode) never draws a block made of the last one's pixels.
    const Bitmap other = CoordinateBitmap(60, 40);
    Scene scene;
    std::optional<ScaledBlock> block = ScaleForView(reduced, 0, scene.settings, {45, 25}, {0, 0});
    ASSERT_TRUE(block);
    const std::optional<DisplayBitmap> display = BuildDisplayBitmap(&other, scene.settings);
    // A serial that is not the display's own marks the block as belonging to something else. The
    // client size matches, so the serial is what must keep it from being drawn.
    scene.painter.Adopt(std::move(*block), display->serial() + 1);
    scene.Paint(&*display, {45, 25});
    EXPECT_FALSE(scene.painter.lastStats().reused);
}

// A reduced decode stands for the whole picture: the view is laid out in the picture's size and
// the pixels come from the smaller bitmap, one for one when it is shown at the reduced scale.
TEST(PaintView, ReducedPictureLaysOutAsTheWholeOne)
{
    Bitmap reduced = CoordinateBitmap(32, 24);
    reduced.MarkReducedFrom(64, 48);
    const struct {
        int rotation;
        int zoom;
        bool fit;
        Size client;
        // The rectangle is measured in the bitmap after turning, so a quarter turn makes 32 x 24
        // into 24 x 32.
        Rect shown; // what of the reduced bitmap, turned, lands at `at`
        Point at;
        // In the last case the 64 x 48 picture at 50 % is 32 wide on screen, so the maximum is 31
        // even though the client shows only 16 columns.
        int scrollRange; // horizontal bar maximum: the on-screen width of the whole picture, less 1
    } cases[] = {
        {0, 100, true, {32, 24}, {0, 0, 32, 24}, {0, 0}, 31},
        {90, 100, true, {24, 32}, {0, 0, 24, 32}, {0, 0}, 23},
        {0, 50, false, {16, 12}, {0, 0, 16, 12}, {0, 0}, 31},
    };
    for (const auto& c : cases) {
        Scene scene;
        scene.settings.Rotation = c.rotation;
        scene.settings.ZoomPercent = c.zoom;
        scene.settings.FitOut = c.fit;
        scene.settings.BaseCentral = false;
        const std::optional<DisplayBitmap> display = BuildDisplayBitmap(&reduced, scene.settings);
        ASSERT_TRUE(display);
        // The display reports the size of the whole picture, not of its 32 x 24 pixels, and a
        // quarter turn swaps the two sides.
        EXPECT_EQ(display->width(), c.rotation ? 48 : 64);
        EXPECT_EQ(display->height(), c.rotation ? 64 : 48);
        scene.Paint(&*display, c.client);
        // Showing 64 x 48 at half size needs exactly the 32 x 24 pixels at hand, so nothing may be
        // scaled. Working from the whole size alone would resample needlessly.
        EXPECT_EQ(scene.painter.lastStats().path, ScalePath::Copy) << c.rotation << " " << c.zoom;
        EXPECT_TRUE(SameBlock(display->bitmap(), c.shown, scene.painter.frame(), c.at))
            << c.rotation << " " << c.zoom;
        EXPECT_EQ(scene.scroll.horizontal.maximum, c.scrollRange) << c.rotation << " " << c.zoom;
    }
}

TEST(Scaling, SmoothRegionMatchesTheWholeResample)
{
    // A fixed seed makes the generator give the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    Bitmap picture = *Bitmap::Create(37, 23);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const uint8_t a = static_cast<uint8_t>(random());
            // The remainder by a + 1 keeps each colour between 0 and alpha, which makes the pixel
            // valid premultiplied data. The sum is an int, so alpha 0 divides by 1 and alpha 255
            // by 256.
            SetPixel(picture, x, y, static_cast<uint8_t>(random() % (a + 1)),
                     static_cast<uint8_t>(random() % (a + 1)), static_cast<uint8_t>(random() % (a + 1)), a);
        }
    // In turn: both sides enlarged, both reduced, and the width left as it is while the height
    // shrinks.
    const Size sizes[] = {{100, 61}, {11, 7}, {37, 9}};
    for (const Size size : sizes)
        for (int alpha : {0, 1}) {
            const std::optional<Bitmap> whole = ResampleSmooth(picture, size.width, size.height, alpha);
            ASSERT_TRUE(whole);
            // A block inside the result, so its edge pixels depend on source pixels belonging to
            // neighbours outside it. For 100 x 61 it is 50 x 31 at (33, 15).
            const Rect part{size.width / 3, size.height / 4, size.width / 2, size.height / 2 + 1};
            const std::optional<Bitmap> region =
                ResampleSmoothRegion(picture, size.width, size.height, part, alpha);
            ASSERT_TRUE(region);
            EXPECT_TRUE(SameBlock(*whole, part, *region, {0, 0})) << size.width << "x" << size.height;
            for (size_t i = 0; i < whole->sizeBytes(); i += 4) {
                const uint8_t* p = whole->data() + i;
                if (alpha)
                    EXPECT_LE(std::max({p[0], p[1], p[2]}), p[3]); // still premultiplied
                else
                    EXPECT_EQ(p[3], 255);
            }
        }
    // A flat picture stays flat at every scale: the weights sum to exactly one.
    Bitmap flat = *Bitmap::Create(9, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            SetPixel(flat, x, y, 201, 13, 77, 255);
    for (const Size size : sizes) {
        const std::optional<Bitmap> a = ResampleSmooth(flat, size.width, size.height, 1);
        const std::optional<Bitmap> b =
            StretchRegion(flat, {1, 1, 7, 3}, size.width, size.height, StretchFilter::AreaAverage);
        for (const Bitmap* r : {&*a, &*b})
            for (size_t i = 0; i < r->sizeBytes(); i += 4)
                ASSERT_TRUE(r->data()[i] == 201 && r->data()[i + 1] == 13 && r->data()[i + 2] == 77);
    }
    EXPECT_FALSE(ResampleSmooth(picture, 0, 5, 0));
    // 30 + 8 = 38 is one column past the width of 37, and the request is refused rather than cut
    // to fit.
    EXPECT_FALSE(
        StretchRegion(picture, {30, 0, 8, 5}, 4, 4, StretchFilter::AreaAverage)); // leaves the bitmap
}

// A shrink big enough to be shared between threads: it must match the same picture resampled in
// small blocks, and a tent filter worked out in floating point to within the rounding of the
// intermediate row.
TEST(Scaling, LargeShrinkMatchesBlocksAndTheFilter)
{
    std::mt19937 random(11);
    // Neither ratio is whole (1001 / 403 is about 2.48), so the filter falls differently on the
    // source from one pixel to the next.
    const int w = 1001, h = 601, tw = 403, th = 241;
    Bitmap picture = *Bitmap::Create(w, h);
    // Raw random bytes, so a colour may exceed its alpha. That does not matter here, because the
    // four channels are compared as separate numbers.
    for (size_t i = 0; i < picture.sizeBytes(); ++i)
        picture.data()[i] = static_cast<uint8_t>(random());
    const std::optional<Bitmap> whole = ResampleSmooth(picture, tw, th, 1);
    ASSERT_TRUE(whole);
    for (int by = 0; by < th; by += 61)
        for (int bx = 0; bx < tw; bx += 101) {
            // The steps do not divide the size evenly, so the last blocks are cut: 403 = 3 * 101 +
            // 100 and 241 = 3 * 61 + 58.
            const Rect block{bx, by, std::min(101, tw - bx), std::min(61, th - by)};
            const std::optional<Bitmap> part = ResampleSmoothRegion(picture, tw, th, block, 1);
            ASSERT_TRUE(part);
            ASSERT_TRUE(SameBlock(*whole, block, *part, {0, 0})) << bx << "," << by;
        }
    // Lists the source pixels and weights behind target pixel `o` along one axis. The tent is
    // `scale` wide on each side of the centre, so this holds for reductions only. For o = 0 from
    // 1001 to 403, scale is about 2.48 and centre 1.24: pixels 0 to 3 weigh about 0.70, 0.90, 0.49
    // and 0.09.
    auto taps = [](int o, int from, int to) {
        const double scale = static_cast<double>(from) / to, centre = (o + 0.5) * scale;
        std::vector<std::pair<int, double>> out;
        double sum = 0;
        // Reaches one pixel further than the tent on each side, cut to the picture. Pixels beyond
        // the tent get weight 0 and change nothing.
        for (int s = std::max(0, static_cast<int>(centre - scale) - 1);
             s <= std::min(from - 1, static_cast<int>(centre + scale) + 1); ++s) {
            const double weight = std::max(0.0, 1.0 - std::fabs(s + 0.5 - centre) / scale);
            out.emplace_back(s, weight);
            sum += weight;
        }
        // Dividing by the sum makes the weights total one, also at the picture's edge where part
        // of the tent is cut off.
        for (auto& tap : out)
            tap.second /= sum;
        return out;
    };
    // Only every 17th row and 13th column is checked, as the full two-dimensional sum is slow.
    for (int y = 0; y < th; y += 17)
        for (int x = 0; x < tw; x += 13)
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (const auto& [sy, wy] : taps(y, h, th))
                    for (const auto& [sx, wx] : taps(x, w, tw))
                        v += wx * wy * picture.row(sy)[sx * 4 + c];
                ASSERT_NEAR(whole->row(y)[x * 4 + c], v, 1.5) << x << "," << y << " channel " << c;
            }
}

TEST(PaintView, Titles)
{
    struct Case {
        ListPosition list;
        bool arcNo, arcName;
        const char16_t* title;
    };
    // Indices count from 0 and are shown from 1: index 2 with last index 9 reads "3/10". An
    // archive last index of -1 drops the archive part, even when a member name is given and both
    // switches are on.
    const Case cases[] = {
        {{true, u"", 0, -1, 0, -1, u""}, true, true, u"Lumo64"},
        {{false, u"/p/x.jpg", 2, 9, 0, -1, u"m.jpg"}, true, true, u"(3/10)x.jpg"},
        {{false, u"/p/photos.zip", 2, 9, 1, 14, u"m.jpg"}, true, false, u"(3/10)photos.zip\u30102/15\u3011"},
        {{false, u"/p/photos.zip", 2, 9, 1, 14, u"m.jpg"},
         true,
         true,
         u"(3/10)photos.zip\u30102/15\u3011m.jpg"},
        {{false, u"/p/photos.zip", 2, 9, 1, 14, u"m.jpg"}, false, true, u"(3/10)photos.zip m.jpg"},
        {{false, u"/p/photos.zip", 2, 9, 1, 14, u"m.jpg"}, false, false, u"(3/10)photos.zip"},
    };
    for (const Case& c : cases) {
        ViewerSettings s;
        s.ArcNoInTitleBar = c.arcNo;
        s.ArcFilenameInTilteBar = c.arcName;
        EXPECT_EQ(BuildViewTitle(c.list, s), c.title);
    }
    // After the last file went away the list still holds it, but the window says "Lumo64".
    Scene scene;
    scene.request.list = {false, u"/p/gone.png", 0, -1, 0, -1, u""};
    scene.request.picture.width = kPictureMissing;
    EXPECT_EQ(scene.Paint(nullptr, {50, 50}).title, u"Lumo64");
    // Nothing else changes between the two paints, so the last file index alone decides: -1 counts
    // as no files, while 0 gives "(1/1)" although the picture is still missing.
    scene.request.list.lastFileIndex = 0;
    EXPECT_EQ(scene.Paint(nullptr, {50, 50}).title, u"(1/1)gone.png");
}

TEST(PaintView, StatusMessages)
{
    struct Case {
        int width, height;
        bool english;
        std::vector<std::u16string> texts;
    };
    // A special width selects the state, and for an unsupported picture the height tells a size
    // limit from an unknown format. A plain 0 x 0 writes nothing.
    const Case cases[] = {
        {kPictureUnsupported, 0, true, {u"Unsupported.", u"PNG image"}},
        {kPictureUnsupported, kPictureTooLarge, true, {u"Too Large.", u"PNG image"}},
        {kPictureUnsupported, 0, false, {u"対応していません", u"PNG image"}},
        {kPictureUnsupported, kPictureTooLarge, false, {u"制限サイズ以上です", u"PNG image"}},
        {kPictureMissing, 0, true, {u"Deleted."}},
        {kPictureMissing, 0, false, {u"削除されています"}},
        {0, 0, true, {}},
    };
    for (const Case& c : cases) {
        // A new scene for each case, because the port keeps adding to its list of texts.
        Scene scene;
        scene.settings.English = c.english;
        scene.settings.WindowBGColor = 0x000000;
        scene.settings.FontColor = 0xFFFFFF;
        scene.request.picture.width = c.width;
        scene.request.picture.height = c.height;
        scene.Paint(nullptr, {200, 100});
        // Stops the test on a wrong count, as the loop below indexes both lists together.
        ASSERT_EQ(scene.port.texts.size(), c.texts.size());
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(scene.port.texts[i].text, c.texts[i]);
        const Bitmap& f = scene.painter.frame();
        if (c.width == kPictureUnsupported) {
            // The icon is centred; the message ends 4 pixels above it, the type name starts 4 below.
            ExpectPixel(f, 84, 34, 0, 0xFF, 0);
            ExpectPixel(f, 115, 65, 0, 0xFF, 0);
            ExpectPixel(f, 83, 34, 0, 0, 0);
            const int w = static_cast<int>(c.texts[0].size()) * FakePort::kCharWidth;
            EXPECT_EQ(scene.port.texts[0].x, (200 - w) / 2);
            EXPECT_EQ(scene.port.texts[0].y, 34 - 10 - 4);
            // 9 is the length of "PNG image", the type name the port returns.
            EXPECT_EQ(scene.port.texts[1].x, (200 - 9 * FakePort::kCharWidth) / 2);
            EXPECT_EQ(scene.port.texts[1].y, 66 + 4);
            EXPECT_EQ(scene.port.iconQueries, std::vector<std::u16string>{u"/pics/a.png"});
        } else if (c.width == kPictureMissing) {
            EXPECT_EQ(scene.port.texts[0].x, (200 - static_cast<int>(c.texts[0].size()) * 6) / 2);
            // There is no icon in this state, so the text itself is centred: (100 - 10) / 2 = 45.
            EXPECT_EQ(scene.port.texts[0].y, 45);
            ExpectPixel(f, scene.port.texts[0].x, 45, 0xFF, 0xFF, 0xFF); // drawn in FontColor
        }
    }
}

TEST(PaintView, StatusTextsKeepTheirDistanceFromAnIconOfAScaledScreen)
{
    Scene scene;
    scene.port.iconSide = 64; // 32 desktop units at 2x
    scene.settings.English = true;
    scene.settings.WindowBGColor = 0x000000;
    scene.request.picture.width = kPictureUnsupported;
    scene.Paint(nullptr, {200, 200});
    const Bitmap& f = scene.painter.frame();
    // (200 - 64) / 2 = 68, so the icon covers 68 to 131 in both directions.
    ExpectPixel(f, 68, 68, 0, 0xFF, 0);
    ExpectPixel(f, 131, 131, 0, 0xFF, 0);
    ExpectPixel(f, 67, 68, 0, 0, 0);
    ASSERT_EQ(scene.port.texts.size(), 2u);
    // The gap grows with the icon: 4 * 64 / 32 = 8 pixels. The text height stays at the port's 10.
    EXPECT_EQ(scene.port.texts[0].y, 68 - 10 - 8);
    EXPECT_EQ(scene.port.texts[1].y, 132 + 8);
}

TEST(PaintView, FullScreenInformationText)
{
    const Bitmap picture = CoordinateBitmap(8, 8);
    const std::optional<DisplayBitmap> display = BuildDisplayBitmap(&picture, ViewerSettings{});
    struct Case {
        bool english, fitOut, fitIn, listEmpty, picture;
        const char16_t* text;
    };
    // The lines are the title, the picture's status, the fit mode and the zoom. With files listed
    // but no picture the status line is left out entirely, while an empty list leaves its first
    // two lines blank and keeps their breaks.
    const Case cases[] = {
        {true, true, false, false, true, u"(1/3)a.png\n8x8x24bit\nFitOut\n100%"},
        {true, true, true, false, true, u"(1/3)a.png\n8x8x24bit\nFitInOut\n100%"},
        {true, false, true, false, false, u"(1/3)a.png\nFitIn\n100%"},
        {true, false, false, true, false, u"\n\nNoFit\n100%"},
        {false, true, true, false, false, u"(1/3)a.png\n縮小拡大\n100%"},
        {false, true, false, false, false, u"(1/3)a.png\n縮小\n100%"},
        {false, false, true, false, false, u"(1/3)a.png\n拡大\n100%"},
        {false, false, false, false, false, u"(1/3)a.png\nそのまま\n100%"},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.settings.WindowMode = false;
        scene.settings.English = c.english;
        scene.settings.FitOut = c.fitOut;
        scene.settings.FitIn = c.fitIn;
        scene.request.list.listEmpty = c.listEmpty;
        // Set for all cases, so its absence from the text of those without a picture is the
        // painter's decision.
        scene.request.pictureStatus = u"8x8x24bit";
        scene.Paint(c.picture ? &*display : nullptr, {40, 40});
        ASSERT_EQ(scene.port.texts.size(), 1u);
        EXPECT_TRUE(scene.port.texts[0].wrapped);
        EXPECT_EQ(scene.port.texts[0].text, c.text);
    }
    Scene windowed;
    windowed.Paint(&*display, {40, 40});
    EXPECT_TRUE(windowed.port.texts.empty()); // window mode writes nothing over the picture
}
