#include "viewer/render/paint.h"

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "viewer/render/scaling.h"

namespace lumo {

namespace {

std::u16string Number(long long value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

constexpr int kIconSize = 32;
constexpr int kIconGap = 4; // between the icon and the texts above and below it

} // namespace

std::u16string BuildViewTitle(const ListPosition& list, const ViewerSettings& settings)
{
    if (list.listEmpty)
        return u"Lumo64";
    std::u16string title = u"(" + Number(list.fileIndex + 1) + u"/" + Number(list.lastFileIndex + 1) + u")";
    title += PathStripPath(list.currentPath);
    if (list.lastSubIndex == -1)
        return title;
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
    const bool fullScreen = !settings.WindowMode;
    const Colour colour = fullScreen ? settings.ScreenBGColor : settings.WindowBGColor;
    return colour == kSystemColour ? port.SystemBackground(fullScreen) : colour;
}

void DrawStatusMessage(ViewWindowPort& port, Bitmap& target, std::u16string_view path,
                       const ViewerSettings& settings, const PictureRecord& picture)
{
    const int cw = target.width(), ch = target.height();
    const bool english = settings.English;
    if (picture.width == kPictureUnsupported) {
        if (std::optional<Bitmap> icon = port.FileTypeIcon(path); icon && !icon->empty())
            BlendPremultiplied(target, *icon, {0, 0, kIconSize, kIconSize},
                               {(cw - kIconSize) / 2, (ch - kIconSize) / 2});
        const std::u16string_view message = picture.height == kPictureTooLarge
                                                ? (english ? u"Too Large." : u"制限サイズ以上です")
                                                : (english ? u"Unsupported." : u"対応していません");
        const TextExtent above = port.MeasureText(message);
        port.DrawText(target, (cw - above.width) / 2, (ch - kIconSize) / 2 - above.height - kIconGap, message,
                      settings.FontColor);
        const std::u16string typeName = port.FileTypeName(path);
        const TextExtent below = port.MeasureText(typeName);
        port.DrawText(target, (cw - below.width) / 2, (ch + kIconSize) / 2 + kIconGap, typeName,
                      settings.FontColor);
    } else if (picture.width == kPictureMissing) {
        const std::u16string_view message = english ? u"Deleted." : u"削除されています";
        const TextExtent extent = port.MeasureText(message);
        port.DrawText(target, (cw - extent.width) / 2, (ch - extent.height) / 2, message, settings.FontColor);
    }
}

void ViewPainter::DrawPicture(Bitmap& target, const DisplayBitmap& display, Size displaySize,
                              const ViewerSettings& settings, const ViewScroll& scroll, int hasAlpha,
                              const Bitmap* backgroundTile, Colour background)
{
    stats_ = {};
    const Bitmap& bitmap = display.bitmap();
    const int bw = bitmap.width(), bh = bitmap.height();
    const Size client{target.width(), target.height()};
    // A reduced display stands for the whole picture: the view is laid out in the picture's own
    // size and the part it shows is read from the smaller pixels.
    const ViewRects rects =
        ComputeViewRects({display.width(), display.height()}, client, displaySize, scroll, settings);

    if (backgroundTile && !backgroundTile->empty() && settings.BgBmp)
        FillTiled(target, *backgroundTile);
    else
        FillColour(target, {0, 0, client.width, client.height}, background);

    Rect src = rects.source;
    if (bw != display.width() || bh != display.height()) {
        const double kx = static_cast<double>(bw) / display.width(),
                     ky = static_cast<double>(bh) / display.height();
        src = {Truncate(src.x * kx), Truncate(src.y * ky), HalfUp(src.width * kx), HalfUp(src.height * ky)};
    }
    const Rect dst = rects.destination;
    // Scroll positions set by the shell may run past the bitmap for a moment; never read outside.
    src.x = std::clamp(src.x, 0, bw);
    src.y = std::clamp(src.y, 0, bh);
    src.width = std::min(src.width, bw - src.x);
    src.height = std::min(src.height, bh - src.y);
    if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0)
        return;

    auto draw = [&](const Bitmap& pixels, Rect part) {
        if (hasAlpha == 1)
            BlendPremultiplied(target, pixels, part, {dst.x, dst.y});
        else
            CopyOpaque(target, pixels, part, {dst.x, dst.y});
    };
    auto reuse = [&](const BlockKey& key) {
        stats_.path = key.path;
        stats_.reused = key == blockKey_ && !block_.empty();
        return stats_.reused;
    };
    auto keep = [&](const BlockKey& key, std::optional<Bitmap> pixels) {
        blockKey_ = key;
        block_ = pixels ? std::move(*pixels) : Bitmap{};
        return !block_.empty();
    };

    if (settings.Linear && src.width != dst.width && !(settings.MaxTimes && dst.width >= src.width)) {
        // The whole bitmap resampled to the display scale; only the block the window shows is made.
        const Size resampled{HalfUp(static_cast<double>(bw) * dst.width / src.width),
                             HalfUp(static_cast<double>(bh) * dst.height / src.height)};
        const Rect block{Truncate(static_cast<double>(src.x) * dst.width / src.width),
                         Truncate(static_cast<double>(src.y) * dst.height / src.height), dst.width,
                         dst.height};
        const BlockKey key{display.serial(), ScalePath::Smooth, block, resampled, hasAlpha};
        if (reuse(key) ||
            keep(key, ResampleSmoothRegion(bitmap, resampled.width, resampled.height, block, hasAlpha))) {
            draw(block_, {0, 0, block_.width(), block_.height()});
            return;
        }
        stats_ = {}; // the resample failed: the direct path below draws instead
    }

    if (src.width == dst.width && src.height == dst.height) {
        stats_.path = ScalePath::Copy;
        draw(bitmap, src);
        return;
    }
    const StretchFilter filter = settings.MaxTimes ? StretchFilter::Nearest : StretchFilter::AreaAverage;
    const BlockKey key{display.serial(),
                       settings.MaxTimes ? ScalePath::Nearest : ScalePath::AreaAverage,
                       src,
                       {dst.width, dst.height},
                       hasAlpha};
    if (reuse(key) || keep(key, StretchRegion(bitmap, src, dst.width, dst.height, filter)))
        draw(block_, {0, 0, block_.width(), block_.height()});
    else
        stats_ = {};
}

PaintResult ViewPainter::Paint(const PaintRequest& request, ViewScroll& scroll, ViewWindowPort& port)
{
    const ViewerSettings& settings = *request.settings;
    PaintResult result;
    const std::u16string title = BuildViewTitle(request.list, settings);
    result.title = request.list.listEmpty || request.list.lastFileIndex == -1 ? u"Lumo64" : title;

    Size bitmapSize;
    if (request.display) {
        bitmapSize = {request.display->width(), request.display->height()};
        result.scrollBarsChanged =
            UpdateScrollBars(scroll, request.fullClient, request.bars, bitmapSize, settings);
    }
    result.client = ClientArea(request.fullClient, scroll, request.bars);
    if (request.display)
        UpdateScrollRanges(scroll, result.client, bitmapSize, settings, request.resetScroll,
                           result.scrollBarsChanged);

    if (frame_.width() != result.client.width || frame_.height() != result.client.height) {
        std::optional<Bitmap> frame = Bitmap::Create(result.client.width, result.client.height);
        frame_ = frame ? std::move(*frame) : Bitmap{};
    }
    stats_ = {};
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
    if (!settings.WindowMode) {
        const std::u16string text = BuildFullScreenText(request.list, title, request.display != nullptr,
                                                        request.pictureStatus, settings);
        port.DrawTextWrapped(frame_, 0, 0, frame_.width(), frame_.height(), text, settings.FontColor);
    }
    return result;
}

} // namespace lumo
