#include "viewer/picture/animation.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

namespace lumo {
namespace {

// A pixel as the canvas stores it (premultiplied B, G, R, A). A colour value of -1 means "no
// colour" and paints transparent black; any other is 0x00BBGGRR and paints opaque.
struct Pixel {
    uint8_t b = 0, g = 0, r = 0, a = 0;
};

Pixel FromColour(int32_t colour)
{
    if (colour == -1)
        return {};
    const auto c = static_cast<uint32_t>(colour);
    return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 255};
}

// The part of a w x h rectangle at (x, y) that lies on `bitmap`, in bitmap coordinates; all
// arithmetic in 64 bits since frame rectangles come from the file.
struct Span {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Span Clip(const Bitmap& bitmap, int64_t x, int64_t y, int64_t w, int64_t h)
{
    Span s;
    s.x0 = static_cast<int>(std::clamp<int64_t>(x, 0, bitmap.width()));
    s.y0 = static_cast<int>(std::clamp<int64_t>(y, 0, bitmap.height()));
    s.x1 = static_cast<int>(std::clamp<int64_t>(x + std::max<int64_t>(w, 0), 0, bitmap.width()));
    s.y1 = static_cast<int>(std::clamp<int64_t>(y + std::max<int64_t>(h, 0), 0, bitmap.height()));
    return s;
}

void Fill(Bitmap& bitmap, int64_t x, int64_t y, int64_t w, int64_t h, int32_t colour)
{
    const Span s = Clip(bitmap, x, y, w, h);
    if (s.empty())
        return;
    const Pixel p = FromColour(colour);
    for (int row = s.y0; row < s.y1; ++row) {
        uint8_t* o = bitmap.row(row) + 4 * size_t(s.x0);
        for (int col = s.x0; col < s.x1; ++col, o += 4)
            o[0] = p.b, o[1] = p.g, o[2] = p.r, o[3] = p.a;
    }
}

void FillAll(Bitmap& bitmap, int32_t colour)
{
    Fill(bitmap, 0, 0, bitmap.width(), bitmap.height(), colour);
}

// Draws `src` with its top-left at (x, y): copied, or blended source-over (both premultiplied).
void Draw(Bitmap& dst, const Bitmap& src, int64_t x, int64_t y, bool blend)
{
    const Span s = Clip(dst, x, y, src.width(), src.height());
    if (s.empty())
        return;
    const size_t sx = static_cast<size_t>(s.x0 - x);
    for (int row = s.y0; row < s.y1; ++row) {
        const uint8_t* in = src.row(static_cast<int>(row - y)) + 4 * sx;
        uint8_t* out = dst.row(row) + 4 * size_t(s.x0);
        const size_t n = size_t(s.x1 - s.x0);
        if (!blend) {
            std::memcpy(out, in, 4 * n);
            continue;
        }
        for (size_t i = 0; i < n; ++i, in += 4, out += 4) {
            const unsigned a = in[3];
            if (a == 255) {
                std::memcpy(out, in, 4);
            } else if (a != 0) {
                const unsigned keep = 255 - a;
                for (int c = 0; c < 4; ++c) {
                    const unsigned t = out[c] * keep + 128;
                    out[c] = static_cast<uint8_t>(std::min(255u, in[c] + ((t + (t >> 8)) >> 8)));
                }
            }
        }
    }
}

// A w x h bitmap filled with `colour` and `picture` copied at (x, y).
std::optional<Bitmap> Place(const Bitmap& picture, int64_t w, int64_t h, int64_t x, int64_t y, int32_t colour)
{
    if (w > INT_MAX || h > INT_MAX)
        return std::nullopt;
    std::optional<Bitmap> canvas = Bitmap::Create(static_cast<int>(w), static_cast<int>(h));
    if (!canvas)
        return std::nullopt;
    FillAll(*canvas, colour);
    Draw(*canvas, picture, x, y, false);
    return canvas;
}

// APNG dispose_op + 1, whatever the blend and default-image marks around it.
int ApngDisposal(int code)
{
    int k = code < 0 ? -code : code;
    if (k >= 9)
        k -= 8;
    return k;
}

bool EndsWithNoCase(std::u16string_view path, std::u16string_view suffix)
{
    if (path.size() < suffix.size())
        return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char16_t c = path[path.size() - suffix.size() + i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
        if (c != suffix[i])
            return false;
    }
    return true;
}

// Time without a window: enough for stepping by key, but nothing drives playback.
class SteadyClock : public AnimationClock {
  public:
    uint64_t TickCount() override
    {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
    void Sleep(int milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    void StartFrameTimer(int) override {}
    void StopFrameTimer() override {}
};

} // namespace

Animation::Animation()
{
    static SteadyClock steady;
    clock_ = &steady;
}

AnimationFormat AnimationFormatOf(std::u16string_view path)
{
    if (EndsWithNoCase(path, u".gif"))
        return AnimationFormat::Gif;
    if (EndsWithNoCase(path, u".png") || EndsWithNoCase(path, u".apng"))
        return AnimationFormat::Png;
    if (EndsWithNoCase(path, u".webp"))
        return AnimationFormat::WebP;
    if (EndsWithNoCase(path, u".avif") || EndsWithNoCase(path, u".avifs"))
        return AnimationFormat::Avif;
    if (EndsWithNoCase(path, u".jxl"))
        return AnimationFormat::Jxl;
    return AnimationFormat::None;
}

Animation::Rect Animation::FrameRect(const FrameInfo& info)
{
    return {info.left, info.top, info.width, info.height};
}

void Animation::Reset()
{
    Stop();
    format_ = AnimationFormat::None;
    canvas_ = Bitmap{};
    ready_ = false;
    loopCounter_ = 0;
    loopCount_ = 0;
    delay_ = 0;
    webpPreviousCode_ = 0;
    webpPreviousRect_ = {};
}

void Animation::Prepare(AnimationFormat format, const AnimationFacts& facts, const FrameInfo& info,
                        Bitmap& picture, const ViewerSettings& settings, int subIndex)
{
    Reset();
    if (format == AnimationFormat::None || picture.empty())
        return;
    format_ = format;
    delay_ = info.delay;
    loopCount_ = info.loopCount;
    lastFrameTick_ = clock_->TickCount();
    const Rect rect = FrameRect(info);
    // A reduced picture is a still decoded smaller than the canvas it names, not a frame to put
    // on that canvas.
    const bool frame = !picture.reduced();

    // A frame is its own rectangle; the first one is shown where it belongs on the canvas.
    if (frame && rect.width > 0 && rect.height > 0 &&
        (rect.left + rect.width != picture.width() || rect.top + rect.height != picture.height())) {
        if (auto placed = Place(picture, rect.left + rect.width, rect.top + rect.height, rect.left, rect.top,
                                info.background))
            picture = std::move(*placed);
    }
    std::optional<AnimationFacts::Gif> gif;
    if (format == AnimationFormat::Gif) {
        gif = facts.gif;
        // The canvas covers every frame, so later frames need not grow it.
        if (frame && gif && subIndex == 0 && gif->right > 0 && gif->bottom > 0 &&
            (gif->right != picture.width() || gif->bottom != picture.height())) {
            if (auto placed = Place(picture, gif->right, gif->bottom, 0, 0, info.background))
                picture = std::move(*placed);
        }
    }
    if (frame && format == AnimationFormat::WebP) {
        // Frames may reach past the first one; the file's canvas holds them all.
        const std::optional<Size> canvas = facts.webpCanvas;
        if (canvas && (canvas->width > picture.width() || canvas->height > picture.height())) {
            if (auto placed = Place(picture, std::max(canvas->width, picture.width()),
                                    std::max(canvas->height, picture.height()), 0, 0, info.background))
                picture = std::move(*placed);
        }
    }
    if (!settings.Anime)
        return;

    bool animated = false;
    int disposal = 0; // what frame 0 leaves for frame 1: 2 clears its rectangle
    switch (format) {
    case AnimationFormat::Gif:
        animated = gif && gif->count >= 2;
        disposal = info.code == 2 ? 2 : 0;
        break;
    case AnimationFormat::Png: {
        animated = facts.apngAnimated;
        disposal = ApngDisposal(info.code) == 2 ? 2 : 0;
        break;
    }
    case AnimationFormat::WebP:
        animated = (info.code & 8) != 0;
        // Frame 0's dispose-to-background must reach frame 1 like every other frame's.
        webpPreviousCode_ = info.code & ~8;
        webpPreviousRect_ = rect;
        break;
    case AnimationFormat::Avif:
    case AnimationFormat::Jxl:
        animated = (info.code & 8) != 0;
        break;
    case AnimationFormat::None:
        break;
    }
    if (!animated)
        return;
    std::optional<Bitmap> canvas = picture.Clone();
    if (!canvas)
        return;
    canvas_ = std::move(*canvas);
    if (disposal == 2)
        Fill(canvas_, rect.left, rect.top, rect.width, rect.height, -1);
    ready_ = true;
}

void Animation::Start()
{
    if (!ready_ || running_)
        return;
    running_ = true;
    clock_->StartFrameTimer(std::max(delay_, 0));
}

void Animation::Stop()
{
    if (!running_)
        return;
    running_ = false;
    clock_->StopFrameTimer();
}

void Animation::ArmNextStep()
{
    const int64_t left =
        static_cast<int64_t>(lastFrameTick_) + delay_ - static_cast<int64_t>(clock_->TickCount());
    // Late already: the next step still goes through the event loop, so input is never starved.
    clock_->StartFrameTimer(left < 1 ? 0 : static_cast<int>(std::min<int64_t>(left, INT_MAX)));
}

FrameStep Animation::StepForward(bool fromTimer, FrameSource& source, int& subIndex, Bitmap& picture,
                                 const ViewerSettings& settings)
{
    FrameStep step;
    // A timer step that was already on its way when playback stopped is stale.
    if (!ready_ || (fromTimer && !running_))
        return step;
    if (!fromTimer && !running_) {
        const int64_t left =
            static_cast<int64_t>(lastFrameTick_) + delay_ - static_cast<int64_t>(clock_->TickCount());
        if (left > kKeyStepWaitMs)
            return step;
        if (left > 0)
            clock_->Sleep(static_cast<int>(left));
    }
    lastFrameTick_ = clock_->TickCount();

    ++subIndex;
    std::optional<LoadedFrame> frame = source.LoadFrame(subIndex);
    if (frame)
        loopCount_ = frame->info.loopCount;
    if (subIndex == 0) {
        ++loopCounter_;
        if (settings.LoopCount && loopCount_ != 0 && loopCounter_ == loopCount_) {
            // The last frame stays; a later step starts the animation over.
            Stop();
            subIndex = -1;
            loopCounter_ = -1;
            step.stopped = true;
            return step;
        }
    }
    if (frame) {
        delay_ = frame->info.delay;
        if (std::optional<Bitmap> shown = Compose(*frame, subIndex, step)) {
            picture = std::move(*shown);
            step.changed = true;
        }
    }
    if (fromTimer && running_)
        ArmNextStep();
    return step;
}

FrameStep Animation::StepBack(FrameSource& source, int& subIndex, Bitmap& picture)
{
    FrameStep step;
    if (!ready_ || running_)
        return step;
    int target = subIndex - 1;
    if (target < 0) {
        // Only the loader knows the frame count: -1 asks it for the last frame.
        int last = -1;
        source.LoadFrame(last);
        if (last < 0)
            return step;
        // After playback stopped at the loop count the last frame is already on screen.
        target = subIndex < 0 ? std::max(last - 1, 0) : last;
    }
    subIndex = target;
    std::optional<Bitmap> shown;
    // Whole frames need nothing before them; the others are composed again from frame 0.
    for (int k = FramesAreWhole() ? target : 0; k <= target; ++k) {
        int index = k;
        std::optional<LoadedFrame> frame = source.LoadFrame(index);
        if (!frame)
            continue;
        delay_ = frame->info.delay;
        FrameStep ignored;
        if (std::optional<Bitmap> composed = Compose(*frame, index, ignored))
            shown = std::move(composed);
    }
    if (shown) {
        picture = std::move(*shown);
        step.changed = true;
    }
    step.resetScroll = true;
    return step;
}

std::optional<Bitmap> Animation::Compose(const LoadedFrame& frame, int index, FrameStep& step)
{
    switch (format_) {
    case AnimationFormat::Gif:
        return ComposeGif(frame, index, step);
    case AnimationFormat::Png:
        return ComposeApng(frame, index);
    case AnimationFormat::WebP:
        return ComposeWebP(frame, index);
    case AnimationFormat::Avif:
    case AnimationFormat::Jxl:
        return frame.bitmap.Clone();
    case AnimationFormat::None:
        break;
    }
    return std::nullopt;
}

// Frames are drawn straight onto the canvas; the shown picture is its one copy per step.
std::optional<Bitmap> Animation::ComposeGif(const LoadedFrame& frame, int index, FrameStep& step)
{
    const Rect r = FrameRect(frame.info);
    std::optional<Bitmap> previous; // what dispose-to-previous goes back to
    if (frame.info.code == 3) {
        previous = canvas_.Clone();
        if (!previous)
            return std::nullopt;
    }
    const int64_t w = std::max<int64_t>(canvas_.width(), r.left + r.width);
    const int64_t h = std::max<int64_t>(canvas_.height(), r.top + r.height);
    const bool grew = w != canvas_.width() || h != canvas_.height();
    if (grew) {
        std::optional<Bitmap> grown = Place(canvas_, w, h, 0, 0, -1);
        if (!grown)
            return std::nullopt;
        canvas_ = std::move(*grown);
    }
    step.resetScroll = grew;
    if (index == 0) {
        FillAll(canvas_, frame.info.background);
        Draw(canvas_, frame.bitmap, r.left, r.top, false);
    } else {
        Draw(canvas_, frame.bitmap, r.left, r.top, true);
    }
    std::optional<Bitmap> shown = canvas_.Clone();
    if (frame.info.code == 3)
        canvas_ = std::move(*previous);
    else if (frame.info.code == 2)
        Fill(canvas_, r.left, r.top, r.width, r.height, -1);
    return shown;
}

std::optional<Bitmap> Animation::ComposeApng(const LoadedFrame& frame, int index)
{
    const Rect r = FrameRect(frame.info);
    std::optional<Bitmap> before; // for dispose-to-previous
    if (ApngDisposal(frame.info.code) == 3) {
        before = canvas_.Clone();
        if (!before)
            return std::nullopt;
    }
    if (index == 0)
        FillAll(canvas_, -1);
    const int code = frame.info.code < 0 ? -frame.info.code : frame.info.code;
    Draw(canvas_, frame.bitmap, r.left, r.top, code >= 8);
    std::optional<Bitmap> shown = canvas_.Clone();
    switch (ApngDisposal(frame.info.code)) {
    case 3:
        canvas_ = std::move(*before);
        break;
    case 2:
        Fill(canvas_, r.left, r.top, r.width, r.height, -1);
        break;
    default:
        break;
    }
    return shown;
}

std::optional<Bitmap> Animation::ComposeWebP(const LoadedFrame& frame, int index)
{
    const Rect r = FrameRect(frame.info);
    const int32_t background = frame.info.background;
    if (index == 0)
        FillAll(canvas_, background);
    if (frame.info.code & 2)
        Fill(canvas_, r.left, r.top, r.width, r.height, background);
    if (webpPreviousCode_ & 1)
        Fill(canvas_, webpPreviousRect_.left, webpPreviousRect_.top, webpPreviousRect_.width,
             webpPreviousRect_.height, background);
    Draw(canvas_, frame.bitmap, r.left, r.top, frame.hasAlpha == 1);
    webpPreviousCode_ = frame.info.code;
    webpPreviousRect_ = r;
    return canvas_.Clone();
}

} // namespace lumo
