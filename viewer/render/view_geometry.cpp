#include "viewer/render/view_geometry.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

namespace lumo {

namespace {

// Converting a double outside the int range is undefined behaviour, so the limits are tested
// before the cast. NaN comes first because it would fail both comparisons and reach the cast.
int Saturate(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (x <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(x);
}

// A picture of at least one pixel keeps at least one pixel at any zoom: a side rounded to 0
// would make the fit ratios divide by zero.
int ZoomedSide(int side, int zoomPercent)
{
    const int zoomed = HalfUp(static_cast<double>(side) * zoomPercent / 100.0);
    // A side of 3 at 10 % rounds to 0 and is raised to 1. An empty side stays 0, which lets
    // ComputeDisplaySize return before it divides.
    return side > 0 ? std::max(zoomed, 1) : zoomed;
}

// Whole-number enlargement applies only when the picture is smaller than the client in both
// directions. That guarantees quotients cw / bw and ch / bh of at least 1, and the positive sides
// rule out a division by zero.
bool MaxTimesApplies(int bw, int bh, int cw, int ch, const ViewerSettings& settings)
{
    return settings.MaxTimes && bw > 0 && bh > 0 && bw < cw && bh < ch;
}

// The first serial is 1, so 0 stays the mark of a default-constructed DisplayBitmap. The atomic
// counter keeps serials distinct even when displays are built on several threads.
uint64_t NextSerial()
{
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

} // namespace

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int HalfUp(double x)
{
    return Saturate(std::trunc(x + 0.5));
}

int Truncate(double x)
{
    return Saturate(std::trunc(x));
}

// For a 300 x 200 source at 90 degrees without mirroring, the points are (200, 0), (200, 300) and
// (0, 0): the top edge runs down the right side and the left edge runs leftwards along the top. A
// Rotation other than 90, 180 or 270 counts as unturned.
std::array<Point, 3> RotationPoints(int w, int h, const ViewerSettings& settings)
{
    const bool mirror = settings.Exif && settings.Mirror;
    switch (settings.Rotation) {
    case 90:
        return mirror ? std::array<Point, 3>{{{0, 0}, {0, w}, {h, 0}}}
                      : std::array<Point, 3>{{{h, 0}, {h, w}, {0, 0}}};
    case 180:
        return mirror ? std::array<Point, 3>{{{0, h - 1}, {w, h - 1}, {0, 0}}}
                      : std::array<Point, 3>{{{w - 1, h - 1}, {-1, h - 1}, {w - 1, -1}}};
    case 270:
        return mirror ? std::array<Point, 3>{{{h, w}, {h, 0}, {0, w}}}
                      : std::array<Point, 3>{{{0, w}, {0, 0}, {h, w}}};
    default:
        return mirror ? std::array<Point, 3>{{{w, 0}, {0, 0}, {w, h}}}
                      : std::array<Point, 3>{{{0, 0}, {w, 0}, {0, h}}};
    }
}

namespace {

// The corner points say where the source's x and y axes go; only their directions matter for
// the turned copy. Every row of the table lands the picture on the whole turned bitmap (the
// 180-degree row's -1 offsets are what the original parallelogram blit needs to land there), so
// the placement follows from the directions: an axis that runs backwards starts at the far edge.
struct TurnAxes {
    // The direction, -1, 0 or 1, in which the destination moves for one step along the source's x
    // axis (xdx, xdy) and y axis (ydx, ydy). A zero xdx means that source rows become columns, so
    // width and height trade places.
    int xdx, xdy, ydx, ydy;
    bool swapped() const { return xdx == 0; }
    bool unturned() const { return !swapped() && xdx > 0 && ydy > 0; }
};

// Needs a picture of at least one pixel: with a width of 0 the x axis would have no direction and
// look swapped. Both callers rule out empty pictures first.
TurnAxes AxesOf(int w, int h, const ViewerSettings& settings)
{
    const std::array<Point, 3> points = RotationPoints(w, h, settings);
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    return {sign(points[1].x - points[0].x), sign(points[1].y - points[0].y), sign(points[2].x - points[0].x),
            sign(points[2].y - points[0].y)};
}

} // namespace

std::optional<Bitmap> BuildTurnedBitmap(const Bitmap& picture, const ViewerSettings& settings)
{
    if (picture.empty())
        return std::nullopt;
    const int w = picture.width(), h = picture.height();
    const TurnAxes axes = AxesOf(w, h, settings);
    const auto [xdx, xdy, ydx, ydy] = axes;
    const int outW = axes.swapped() ? h : w, outH = axes.swapped() ? w : h;
    std::optional<Bitmap> out = Bitmap::Create(outW, outH);
    if (!out)
        return std::nullopt;
    // A reduced decode passes its full size on, swapped along with the axes, so that DisplayBitmap
    // still reports the size of the whole turned picture.
    if (picture.reduced()) {
        const int fw = picture.fullWidth(), fh = picture.fullHeight();
        out->MarkReducedFrom(axes.swapped() ? fh : fw, axes.swapped() ? fw : fh);
    }
    if (axes.unturned()) {
        std::memcpy(out->data(), picture.data(), picture.sizeBytes());
        return out;
    }
    // Source pixel (0, 0) lands here. Turning 3 x 2 by 90 degrees gives a 2 x 3 result with origin
    // (1, 0), stepX = 2 and stepY = -1, so source pixel (2, 1) goes to index 1 - 1 + 4 = 4, the
    // bottom-left corner. The 64-bit type keeps the products from overflowing int on large
    // pictures.
    const int64_t originX = (xdx < 0 || ydx < 0) ? outW - 1 : 0;
    const int64_t originY = (xdy < 0 || ydy < 0) ? outH - 1 : 0;
    // Steps in destination pixels for one source pixel along x and along y.
    const int64_t stepX = xdx + int64_t{xdy} * outW;
    const int64_t stepY = ydx + int64_t{ydy} * outW;
    uint8_t* dst = out->data();
    // In square tiles, so a quarter turn does not walk the destination a whole column at a time.
    constexpr int kTile = 64;
    for (int ty = 0; ty < h; ty += kTile)
        for (int tx = 0; tx < w; tx += kTile) {
            const int yEnd = std::min(ty + kTile, h), xEnd = std::min(tx + kTile, w);
            for (int y = ty; y < yEnd; ++y) {
                const uint8_t* src = picture.row(y);
                int64_t index = originX + originY * outW + stepY * y + stepX * tx;
                for (int x = tx; x < xEnd; ++x, index += stepX)
                    std::memcpy(dst + index * 4, src + static_cast<size_t>(x) * 4, 4);
            }
        }
    return out;
}

std::optional<DisplayBitmap> BuildDisplayBitmap(const Bitmap* picture, const ViewerSettings& settings)
{
    if (!picture)
        return std::nullopt;
    DisplayBitmap display;
    // An empty picture takes the other branch, where BuildTurnedBitmap turns it down.
    if (!picture->empty() && AxesOf(picture->width(), picture->height(), settings).unturned()) {
        display.shown_ = picture;
    } else {
        std::optional<Bitmap> turned = BuildTurnedBitmap(*picture, settings);
        if (!turned)
            return std::nullopt;
        display.turned_ = std::move(*turned);
    }
    display.serial_ = NextSerial();
    return display;
}

Size ComputeDisplaySize(int bw, int bh, int cw, int ch, const ViewerSettings& settings)
{
    // The modes are tried in a fixed order: whole multiples, fit to width, shrink, enlarge, plain
    // zoom. Here 100 x 50 in a 250 x 300 client gets k = min(2, 6) = 2 and becomes 200 x 100,
    // whatever the zoom.
    if (MaxTimesApplies(bw, bh, cw, ch, settings)) {
        const int k = std::min(cw / bw, ch / bh);
        return {bw * k, bh * k};
    }
    const int sw = ZoomedSide(bw, settings.ZoomPercent), sh = ZoomedSide(bh, settings.ZoomPercent);
    if (sw <= 0 || sh <= 0)
        return {sw, sh};
    const double dcw = cw, dch = ch, dsw = sw, dsh = sh;
    if (settings.FitWidth)
        return {cw, HalfUp(dcw / dsw * dsh)};
    // Shrinks when either side sticks out. The smaller ratio decides: 1000 x 500 in 800 x 600 has
    // 0.8 across and 1.2 down, so the width is filled and the result is 800 x 400.
    if (settings.FitOut && (cw < sw || ch < sh)) {
        if (dch / dsh >= dcw / dsw)
            return {cw, HalfUp(dsh * dcw / dsw)};
        return {HalfUp(dsw * dch / dsh), ch};
    }
    // Enlarges only when both sides are smaller, so that one side meets the client exactly and the
    // other stays within it.
    if (settings.FitIn && sw < cw && sh < ch) {
        if (dch / dsh >= dcw / dsw)
            return {cw, HalfUp(dcw / dsw * dsh)};
        return {HalfUp(dsw * dch / dsh), ch};
    }
    return {sw, sh};
}

ShownSizeRule ShownSizeRuleOf(Size screen, const ViewerSettings& settings)
{
    return ShownSizeRule{screen,         settings.MaxTimes, settings.FitOut,
                         settings.FitIn, settings.FitWidth, settings.ZoomPercent};
}

Size LargestShownSize(const ShownSizeRule& rule, int width, int height)
{
    ViewerSettings settings;
    settings.MaxTimes = rule.MaxTimes;
    settings.FitOut = rule.FitOut;
    settings.FitIn = rule.FitIn;
    settings.FitWidth = rule.FitWidth;
    settings.ZoomPercent = rule.ZoomPercent;
    const Size screen = rule.screen;
    const Size upright = ComputeDisplaySize(width, height, screen.width, screen.height, settings);
    const Size turned = ComputeDisplaySize(height, width, screen.width, screen.height, settings);
    return Size{std::max(upright.width, turned.height), std::max(upright.height, turned.width)};
}

ShownSize ShownSizeOf(const std::optional<ShownSizeRule>& rule)
{
    if (!rule || rule->screen.width <= 0 || rule->screen.height <= 0)
        return {};
    return [rule = *rule](int width, int height) { return LargestShownSize(rule, width, height); };
}

Size ClientArea(Size fullClient, const ViewScroll& scroll, ScrollBarMetrics bars)
{
    Size client = fullClient;
    if (scroll.vertical.visible)
        client.width -= bars.verticalWidth;
    if (scroll.horizontal.visible)
        client.height -= bars.horizontalHeight;
    return {std::max(client.width, 0), std::max(client.height, 0)};
}

ScrollBarChange UpdateScrollBars(ViewScroll& scroll, Size fullClient, ScrollBarMetrics bars, Size bitmap,
                                 const ViewerSettings& settings)
{
    int cw = fullClient.width, ch = fullClient.height;
    const Size display = ComputeDisplaySize(bitmap.width, bitmap.height, cw, ch, settings);
    bool vertical = false, horizontal = false;
    if (settings.FitWidth) {
        vertical = display.height > ch;
    } else if (!settings.FitOut) {
        // Each bar takes room from the other direction, hence the third test. With 17-pixel bars,
        // an 810 x 590 display in 800 x 600 needs the horizontal bar, which leaves 583 of height
        // and so brings in the vertical one too.
        if (display.height > ch) {
            vertical = true;
            cw -= bars.verticalWidth;
        }
        if (display.width > cw) {
            horizontal = true;
            ch -= bars.horizontalHeight;
        }
        if (!vertical && display.height > ch)
            vertical = true;
    }
    // Compared before the new visibility is stored, because UpdateScrollRanges resets the position
    // of a bar that changed.
    const ScrollBarChange changed{vertical != scroll.vertical.visible,
                                  horizontal != scroll.horizontal.visible};
    scroll.vertical.visible = vertical;
    scroll.horizontal.visible = horizontal;
    return changed;
}

int ScrollLimit(const ScrollBar& bar)
{
    return std::max(bar.maximum - bar.page + 1, 0);
}

void UpdateScrollRanges(ViewScroll& scroll, Size client, Size bitmap, const ViewerSettings& settings,
                        bool resetScroll, ScrollBarChange changed)
{
    const Size display =
        ComputeDisplaySize(bitmap.width, bitmap.height, client.width, client.height, settings);
    ScrollBar& v = scroll.vertical;
    ScrollBar& h = scroll.horizontal;
    // When the display fits, page equals its size and ScrollLimit gives 0. For a height of 1000 in
    // a client of 600, maximum is 999 and the limit 999 - 600 + 1 = 400.
    v.page = std::min(client.height, display.height);
    v.maximum = display.height - 1;
    h.page = std::min(client.width, display.width);
    h.maximum = display.width - 1;
    auto centre = [](const ScrollBar& bar) {
        return HalfUp((static_cast<double>(bar.maximum) - bar.page) / 2);
    };
    // Fit to width starts at the top even when BaseCentral is on.
    if (resetScroll || changed.vertical)
        v.position = settings.BaseCentral && !settings.FitWidth ? centre(v) : 0;
    if (resetScroll || changed.horizontal)
        h.position = settings.BaseCentral ? centre(h) : 0;
    // Must follow the new page and maximum, since the limit comes from them; a position kept from
    // a larger range is pulled back here.
    v.position = std::clamp(v.position, 0, ScrollLimit(v));
    h.position = std::clamp(h.position, 0, ScrollLimit(h));
}

ViewRects ComputeViewRects(Size bitmap, Size client, Size display, const ViewScroll& scroll,
                           const ViewerSettings& settings)
{
    const int bw = bitmap.width, bh = bitmap.height, cw = client.width, ch = client.height;
    ViewRects rects;
    if (bw <= 0 || bh <= 0 || cw <= 0 || ch <= 0)
        return rects;
    const int sw = ZoomedSide(bw, settings.ZoomPercent), sh = ZoomedSide(bh, settings.ZoomPercent);
    const double px = scroll.horizontal.position, py = scroll.vertical.position;
    const double qx = scroll.horizontal.page, qy = scroll.vertical.page;

    Rect& src = rects.source;
    if (settings.FitWidth) {
        // Source pixels per display pixel: a bitmap 1000 wide in a client of 500 gives 2, so
        // position 100 and page 300 select rows 200 to 799.
        const double f = static_cast<double>(bw) / cw;
        src = {0, Truncate(py * f), bw, HalfUp(qy * f)};
        if (int64_t{src.y} + src.height > bh)
            src.height = bh - src.y;
    } else if (settings.FitOut) {
        src = {0, 0, bw, bh};
    } else {
        const double f = 100.0 / settings.ZoomPercent;
        src = {Truncate(px * f), Truncate(py * f), HalfUp(qx * f), HalfUp(qy * f)};
        // Rounding can reach past the edge: at 40 % a side of 99 shows as 40 pixels, which map
        // back to 100. FitIn overshoots further because its page counts enlarged pixels. The sum
        // is 64-bit, as both terms may be saturated.
        if (int64_t{src.y} + src.height > bh)
            src.height = bh - src.y;
        if (int64_t{src.x} + src.width > bw)
            src.width = bw - src.x;
    }
    if (settings.FitIn) {
        src.width = std::min(src.width, bw);
        src.height = std::min(src.height, bh);
    }
    const bool maxTimes = MaxTimesApplies(bw, bh, cw, ch, settings);
    // Overrides the fit modes above, matching the precedence in ComputeDisplaySize.
    if (maxTimes)
        src = {0, 0, bw, bh};

    Rect& dst = rects.destination;
    if (settings.FitWidth)
        dst = {0, 0, cw, std::min(ch, display.height)};
    else if (settings.FitOut)
        dst = {0, 0, display.width, display.height};
    else if (settings.FitIn)
        dst = {0, 0, std::min(cw, display.width), std::min(ch, display.height)};
    else
        dst = {0, 0, std::min(cw, sw), std::min(ch, sh)};
    if (maxTimes) {
        const int k = std::min(cw / bw, ch / bh);
        dst.width = bw * k;
        dst.height = bh * k;
    }
    // The spare room is split evenly, with an odd pixel going to the right or bottom; a drawing
    // larger than the client starts at 0.
    dst.x = std::max((cw - dst.width) / 2, 0);
    dst.y = std::max((ch - dst.height) / 2, 0);
    return rects;
}

} // namespace lumo
