/*
 * Composes the viewer's frame in memory: the background, the picture or a status message, and the
 * full-screen text, along with the window title. ViewPainter::Paint settles scroll bars and client
 * area and sizes the frame; DrawPicture then has PlanBlock choose the visible part and the scaling
 * path, and MakeBlock produce the pixels. The last scaled block is kept with its key, so a repaint
 * with an equal key skips the scaling. ScaleForView runs the same layout and planning without a
 * ViewPainter, and Adopt takes such a block over under a display's serial.
 */
#include "viewer/render/paint.h"

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "viewer/render/scaling.h"

namespace lumo {

namespace {

std::u16string Number(long long value)
{
    // The digits and the minus sign are ASCII, so each char widens to one UTF-16 unit.
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The type icon's side when the port has none to give; the port's icon is in device pixels, so
// on a scaled screen it is larger, and the texts keep their distance from it in proportion.
constexpr int kIconSize = 32;
constexpr int kIconGapDivisor = 8; // 4 pixels between a 32-pixel icon and the texts

} // namespace

std::u16string BuildViewTitle(const ListPosition& list, const ViewerSettings& settings)
{
    if (list.listEmpty)
        return u"Lumo64";
    // Indices count from 0 and the list carries its last index, not its length: fileIndex 0 and
    // lastFileIndex 9 give "(1/10)a.png".
    std::u16string title = u"(" + Number(list.fileIndex + 1) + u"/" + Number(list.lastFileIndex + 1) + u")";
    title += PathStripPath(list.currentPath);
    // A lastSubIndex of -1 marks a file without members, so the title ends with the file's name.
    if (list.lastSubIndex == -1)
        return title;
    // With both settings on, a member reads "(1/10)a.zip【3/12】b.png"; with the name alone, a space
    // takes the place of the brackets.
    if (settings.ArcNoInTitleBar) {
        title += u"\u3010" + Number(list.subIndex + 1) + u"/" + Number(list.lastSubIndex + 1) + u"\u3011";
        if (settings.ArcFilenameInTilteBar)
            title += list.memberName;
    } else if (settings.ArcFilenameInTilteBar) {
        title += u" ";
        title += list.memberName;
    }
    return title;
}

std::u16string BuildFullScreenText(const ListPosition& list, std::u16string_view title, bool hasPicture,
                                   std::u16string_view pictureStatus, const ViewerSettings& settings)
{
    std::u16string text;
    if (list.listEmpty) {
        // Together with the newline added below, this leaves two blank lines, so the fit mode
        // stands on the third line just as it does under a title and a picture status.
        text = u"\n";
    } else {
        text = title;
        if (hasPicture) {
            text += u"\n";
            text += pictureStatus;
        }
    }
    const bool english = settings.English;
    const char16_t* fit = settings.FitOut && settings.FitIn ? (english ? u"FitInOut" : u"縮小拡大")
                          : settings.FitOut                 ? (english ? u"FitOut" : u"縮小")
                          : settings.FitIn                  ? (english ? u"FitIn" : u"拡大")
                                                            : (english ? u"NoFit" : u"そのまま");
    text += u"\n";
    text += fit;
    text += u"\n" + Number(settings.ZoomPercent) + u"%";
    return text;
}

Colour BackgroundColour(ViewWindowPort& port, const ViewerSettings& settings)
{
    // kSystemColour is a marker, not a colour to paint: it is resolved through the port on each
    // call, so a changed desktop palette takes effect at the next paint.
    const bool fullScreen = !settings.WindowMode;
    const Colour colour = fullScreen ? settings.ScreenBGColor : settings.WindowBGColor;
    return colour == kSystemColour ? port.SystemBackground(fullScreen) : colour;
}

void DrawStatusMessage(ViewWindowPort& port, Bitmap& target, std::u16string_view path,
                       const ViewerSettings& settings, const PictureRecord& picture)
{
    const int cw = target.width(), ch = target.height();
    const bool english = settings.English;
    // The record's width doubles as a status code, and for kPictureUnsupported the height tells
    // the reason. Any other width than the two tested here draws nothing.
    if (picture.width == kPictureUnsupported) {
        // Without an icon the texts still keep this much room between them.
        int side = kIconSize;
        if (std::optional<Bitmap> icon = port.FileTypeIcon(path); icon && !icon->empty()) {
            side = icon->height();
            BlendPremultiplied(target, *icon, {0, 0, icon->width(), side},
                               {(cw - icon->width()) / 2, (ch - side) / 2});
        }
        const int gap = side / kIconGapDivisor;
        const std::u16string_view message = picture.height == kPictureTooLarge
                                                ? (english ? u"Too Large." : u"制限サイズ以上です")
                                                : (english ? u"Unsupported." : u"対応していません");
        const TextExtent above = port.MeasureText(message);
        // The message sits above the icon and the type name below it, each `gap` away. In a client
        // 400 high with a 32-pixel icon and text 20 high, the message starts at 184 - 20 - 4 = 160
        // and the name at 216 + 4 = 220.
        port.DrawText(target, (cw - above.width) / 2, (ch - side) / 2 - above.height - gap, message,
                      settings.FontColor);
        const std::u16string typeName = port.FileTypeName(path);
        const TextExtent below = port.MeasureText(typeName);
        port.DrawText(target, (cw - below.width) / 2, (ch + side) / 2 + gap, typeName, settings.FontColor);
    } else if (picture.width == kPictureMissing) {
        const std::u16string_view message = english ? u"Deleted." : u"削除されています";
        const TextExtent extent = port.MeasureText(message);
        port.DrawText(target, (cw - extent.width) / 2, (ch - extent.height) / 2, message, settings.FontColor);
    }
}

namespace {

// How a paint draws the picture: the part of the display bitmap it shows, where it goes in the
// client, and the block it scales (path Copy: none; None: nothing to draw).
struct BlockPlan {
    // In the pixels of the stored bitmap, which may be smaller than the picture it stands for.
    Rect source;
    Rect destination;
    // Holds what the scaled pixels depend on; DrawPicture compares it to decide whether the kept
    // block still fits.
    ScaledBlockKey key;
};

// `smooth`: Linear may resample; without it (the resample failed) the direct path draws.
BlockPlan PlanBlock(const DisplayBitmap& display, Size client, Size displaySize,
                    const ViewerSettings& settings, const ViewScroll& scroll, int hasAlpha, bool smooth)
{
    const Bitmap& bitmap = display.bitmap();
    const int bw = bitmap.width(), bh = bitmap.height();
    // A reduced display stands for the whole picture: the view is laid out in the picture's own
    // size and the part it shows is read from the smaller pixels.
    const ViewRects rects =
        ComputeViewRects({display.width(), display.height()}, client, displaySize, scroll, settings);
    // The path starts as None, so the early return below means that nothing is drawn.
    BlockPlan plan{rects.source, rects.destination, {display.serial(), ScalePath::None, {}, {}, hasAlpha}};
    Rect& src = plan.source;
    if (bw != display.width() || bh != display.height()) {
        const double kx = static_cast<double>(bw) / display.width(),
                     ky = static_cast<double>(bh) / display.height();
        // For a picture 8000 wide kept at 4000, kx is 0.5, and a source at x 1000 with width 3000
        // becomes x 500 with width 1500.
        src = {Truncate(src.x * kx), Truncate(src.y * ky), HalfUp(src.width * kx), HalfUp(src.height * ky)};
    }
    const Rect dst = plan.destination;
    // Scroll positions set by the shell may run past the bitmap for a moment; never read outside.
    src.x = std::clamp(src.x, 0, bw);
    src.y = std::clamp(src.y, 0, bh);
    // The origin is clamped first, so bw - src.x cannot be negative. An origin at the far edge
    // leaves width 0, and the plan stays None.
    src.width = std::min(src.width, bw - src.x);
    src.height = std::min(src.height, bh - src.y);
    if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0)
        return plan;

    // Linear smooths reductions and enlargements alike, but with MaxTimes on it smooths only
    // reductions. The widths alone decide this.
    if (smooth && settings.Linear && src.width != dst.width &&
        !(settings.MaxTimes && dst.width >= src.width)) {
        // The whole bitmap resampled to the display scale; only the block the window shows is made.
        plan.key.path = ScalePath::Smooth;
        // On this path `size` is the whole bitmap after scaling and `source` is a rectangle within
        // that result, not within the bitmap. With bw 4000, a source at x 500 of width 2000 and a
        // destination 1000 wide, the whole is 2000 wide and the block starts at x 250. The
        // products are taken in double, since int could overflow.
        plan.key.size = {HalfUp(static_cast<double>(bw) * dst.width / src.width),
                         HalfUp(static_cast<double>(bh) * dst.height / src.height)};
        plan.key.source = {Truncate(static_cast<double>(src.x) * dst.width / src.width),
                           Truncate(static_cast<double>(src.y) * dst.height / src.height), dst.width,
                           dst.height};
    } else if (src.width == dst.width && src.height == dst.height) {
        // The key's source and size stay empty, because the caller copies plan.source straight
        // from the bitmap.
        plan.key.path = ScalePath::Copy;
    } else {
        // On the direct paths `source` is in bitmap pixels and `size` is the finished block.
        plan.key.path = settings.MaxTimes ? ScalePath::Nearest : ScalePath::AreaAverage;
        plan.key.source = src;
        plan.key.size = {dst.width, dst.height};
    }
    return plan;
}

// Has to read the key just as PlanBlock fills it: for Smooth, `size` is the whole scaled bitmap
// and `source` the part to make; otherwise `source` is read from the bitmap and stretched to
// `size`.
std::optional<Bitmap> MakeBlock(const Bitmap& bitmap, const ScaledBlockKey& key)
{
    if (key.path == ScalePath::Smooth)
        return ResampleSmoothRegion(bitmap, key.size.width, key.size.height, key.source, key.hasAlpha);
    return StretchRegion(bitmap, key.source, key.size.width, key.size.height,
                         key.path == ScalePath::Nearest ? StretchFilter::Nearest
                                                        : StretchFilter::AreaAverage);
}

// The scroll state and client area of a paint of a `bitmap`-sized display.
struct Layout {
    Size client;
    ScrollBarChange changed;
};
// The order matters: the bars are decided first because they take room from the client area, and
// the scroll ranges are then computed for the area that is left.
Layout LayOut(ViewScroll& scroll, Size fullClient, ScrollBarMetrics bars, Size bitmap,
              const ViewerSettings& settings, bool resetScroll)
{
    Layout layout;
    layout.changed = UpdateScrollBars(scroll, fullClient, bars, bitmap, settings);
    layout.client = ClientArea(fullClient, scroll, bars);
    UpdateScrollRanges(scroll, layout.client, bitmap, settings, resetScroll, layout.changed);
    return layout;
}

} // namespace

std::optional<ScaledBlock> ScaleForView(const Bitmap& picture, int hasAlpha, const ViewerSettings& settings,
                                        Size fullClient, ScrollBarMetrics bars)
{
    const std::optional<DisplayBitmap> display = BuildDisplayBitmap(&picture, settings);
    // Goes on only if the display is the given picture itself, compared by address. When the
    // display has a bitmap of its own, a block made from `picture` would come from the wrong
    // pixels.
    if (!display || &display->bitmap() != &picture)
        return std::nullopt;
    const Size bitmapSize{display->width(), display->height()};
    // A fresh scroll state with a reset stands for a picture just opened, so the block fits the
    // first paint at that client size and not a view scrolled since.
    ViewScroll scroll;
    const Size client = LayOut(scroll, fullClient, bars, bitmapSize, settings, true).client;
    const Size shown =
        ComputeDisplaySize(bitmapSize.width, bitmapSize.height, client.width, client.height, settings);
    BlockPlan plan = PlanBlock(*display, client, shown, settings, scroll, hasAlpha, true);
    // An unscaled picture is copied directly at paint time, so there is no block worth preparing.
    if (plan.key.path == ScalePath::None || plan.key.path == ScalePath::Copy)
        return std::nullopt;
    std::optional<Bitmap> pixels = MakeBlock(picture, plan.key);
    if (!pixels || pixels->empty())
        return std::nullopt;
    // The serial belonged to the temporary display built here. Adopt sets the one the block will
    // be looked up by.
    plan.key.serial = 0;
    return ScaledBlock{plan.key, std::move(*pixels)};
}

// Replaces the kept block. The next DrawPicture uses it only if the rest of the key matches too,
// and otherwise scales anew, so a block made for an outdated size costs time but does not show.
void ViewPainter::Adopt(ScaledBlock block, uint64_t serial)
{
    block.key.serial = serial;
    block_ = std::move(block);
}

void ViewPainter::DrawPicture(Bitmap& target, const DisplayBitmap& display, Size displaySize,
                              const ViewerSettings& settings, const ViewScroll& scroll, int hasAlpha,
                              const Bitmap* backgroundTile, Colour background)
{
    stats_ = {};
    const Size client{target.width(), target.height()};
    // The background goes down first, since the picture may leave borders or be transparent.
    if (backgroundTile && !backgroundTile->empty() && settings.BgBmp)
        FillTiled(target, *backgroundTile);
    else
        FillColour(target, {0, 0, client.width, client.height}, background);

    // The second round runs only after a smooth resample gave no pixels; it plans again without
    // Smooth, so a nearest or area-average block takes its place.
    for (const bool smooth : {true, false}) {
        const BlockPlan plan = PlanBlock(display, client, displaySize, settings, scroll, hasAlpha, smooth);
        const Rect dst = plan.destination;
        auto draw = [&](const Bitmap& pixels, Rect part) {
            // Only a hasAlpha of exactly 1 blends with the background; other values overwrite it.
            if (hasAlpha == 1)
                BlendPremultiplied(target, pixels, part, {dst.x, dst.y});
            else
                CopyOpaque(target, pixels, part, {dst.x, dst.y});
        };
        stats_.path = plan.key.path;
        if (plan.key.path == ScalePath::None)
            return;
        if (plan.key.path == ScalePath::Copy) {
            draw(display.bitmap(), plan.source);
            return;
        }
        // An empty block does not count as reusable even under an equal key, so a scaling that
        // failed is tried again at the next paint.
        stats_.reused = plan.key == block_.key && !block_.pixels.empty();
        if (!stats_.reused) {
            std::optional<Bitmap> pixels = MakeBlock(display.bitmap(), plan.key);
            block_ = {plan.key, pixels ? std::move(*pixels) : Bitmap{}};
        }
        if (!block_.pixels.empty()) {
            draw(block_.pixels, {0, 0, block_.pixels.width(), block_.pixels.height()});
            return;
        }
        stats_ = {}; // the scaling failed: after a resample, the next round draws the direct way
        // A direct path that failed has nothing to fall back on, so the background alone remains.
        if (plan.key.path != ScalePath::Smooth)
            return;
    }
}

PaintResult ViewPainter::Paint(const PaintRequest& request, ViewScroll& scroll, ViewWindowPort& port)
{
    const ViewerSettings& settings = *request.settings;
    PaintResult result;
    const std::u16string title = BuildViewTitle(request.list, settings);
    // The window falls back to the plain name, while the full-screen text below still receives the
    // title as built.
    result.title = request.list.listEmpty || request.list.lastFileIndex == -1 ? u"Lumo64" : title;

    Size bitmapSize;
    // The layout comes before the frame, because showing or hiding bars changes the client size
    // the frame must have. Without a display the scroll state stays as it is.
    if (request.display) {
        bitmapSize = {request.display->width(), request.display->height()};
        const Layout layout =
            LayOut(scroll, request.fullClient, request.bars, bitmapSize, settings, request.resetScroll);
        result.client = layout.client;
        result.scrollBarsChanged = layout.changed;
    } else {
        result.client = ClientArea(request.fullClient, scroll, request.bars);
    }

    // The frame is kept between paints and allocated anew only when the client size changes. A
    // failed allocation leaves it empty.
    if (frame_.width() != result.client.width || frame_.height() != result.client.height) {
        std::optional<Bitmap> frame = Bitmap::Create(result.client.width, result.client.height);
        frame_ = frame ? std::move(*frame) : Bitmap{};
    }
    stats_ = {};
    // With no frame to paint on, the caller still gets the title, the client size and the scroll
    // bar changes.
    if (frame_.empty())
        return result;

    const Colour background = BackgroundColour(port, settings);
    if (request.display) {
        const Size display = ComputeDisplaySize(bitmapSize.width, bitmapSize.height, result.client.width,
                                                result.client.height, settings);
        DrawPicture(frame_, *request.display, display, settings, scroll, request.hasAlpha,
                    request.backgroundTile, background);
    } else {
        FillColour(frame_, {0, 0, frame_.width(), frame_.height()}, background);
        DrawStatusMessage(port, frame_, request.list.currentPath, settings, request.picture);
    }
    // Drawn last, so the text lies over the picture or the status message.
    if (!settings.WindowMode) {
        const std::u16string text = BuildFullScreenText(request.list, title, request.display != nullptr,
                                                        request.pictureStatus, settings);
        port.DrawTextWrapped(frame_, 0, 0, frame_.width(), frame_.height(), text, settings.FontColor);
    }
    return result;
}

} // namespace lumo
