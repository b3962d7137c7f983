// Any bytes as an animated GIF, APNG or WebP (the first byte picks which), played forward for a
// few frames and stepped back once: frame rectangles from the file never draw outside the canvas.
#include <algorithm>

#include "viewer/imaging/codecs/codecs.h"
#include "viewer/picture/animation.h"

namespace {

// Plays one in-memory animation through lumo::Animation without real time or files. The entry
// point takes the format and loop setting from the first byte, loads frame 0 through MemoryFrames,
// and turns away large canvases before Prepare. It then starts playback, steps forward six times,
// stops and steps back once, with the same picture and frame index handed to each step. NoClock
// answers the animation's timing calls without waiting, and a picture left empty at the end traps.
struct NoClock : lumo::AnimationClock {
    uint64_t now = 0;
    // Each read moves time on by 1000, so two reads never give the same tick although Sleep
    // returns at once.
    uint64_t TickCount() override { return now += 1000; }
    void Sleep(int) override {}
    void StartFrameTimer(int) override {}
    void StopFrameTimer() override {}
};

// The frame routes of the loader, on bytes in memory.
struct MemoryFrames : lumo::FrameSource {
    lumo::AnimationFormat format;
    lumo::Bytes bytes;
    std::optional<lumo::LoadedFrame> LoadFrame(int& subIndex) override
    {
        lumo::LoadedFrame frame;
        if (format == lumo::AnimationFormat::Gif) {
            // Frame 0 is read first just for the count, which is needed to resolve an index of -1
            // or one past the end: with 4 frames, -1 becomes 3 and 4 becomes 0.
            const auto meta = lumo::ReadGifFrameInfo(bytes, 0);
            if (!meta || meta->count < 1)
                return std::nullopt;
            subIndex = subIndex == -1 ? meta->count - 1 : subIndex >= meta->count ? 0 : subIndex;
            const auto info = lumo::ReadGifFrameInfo(bytes, subIndex);
            frame.info = info->info;
            const auto single = lumo::BuildGifFrame(bytes, subIndex);
            if (single) {
                frame.info.delay = single->delay;
                frame.info.loopCount = single->loopCount;
            }
            // The area is checked before decoding, widened to 64 bits so the product cannot
            // overflow: 256 x 256 passes, 257 x 256 is refused.
            if (!single || int64_t{frame.info.width} * frame.info.height > (int64_t{1} << 16))
                return std::nullopt;
            auto bitmap = lumo::DecodeBytes(lumo::Bytes(single->bytes));
            if (!bitmap)
                return std::nullopt;
            frame.bitmap = std::move(*bitmap);
        } else if (format == lumo::AnimationFormat::Png) {
            // With no positive count the index goes to the chunk parser unwrapped, and a file not
            // marked animated is then refused.
            if (const int count = lumo::ApngFrameCount(bytes); count > 0)
                subIndex = lumo::WrapFrame(subIndex, count);
            const auto meta = lumo::ParseApngChunks(bytes, subIndex);
            if (!meta || !meta->animated)
                return std::nullopt;
            frame.info = meta->info;
            frame.info.background = 0;
            if (int64_t{frame.info.width} * frame.info.height > (int64_t{1} << 16))
                return std::nullopt;
            const auto single = lumo::BuildApngFrame(bytes, subIndex, frame.info.code);
            auto bitmap = single ? lumo::DecodeBytes(lumo::Bytes(*single)) : std::nullopt;
            if (!bitmap)
                return std::nullopt;
            frame.bitmap = std::move(*bitmap);
        } else {
            const int count = lumo::WebPFrameCount(bytes);
            if (count < 1)
                return std::nullopt;
            subIndex = lumo::WrapFrame(subIndex, count);
            auto webp = lumo::DecodeWebPFrame(bytes, subIndex);
            if (!webp)
                return std::nullopt;
            frame.info = webp->info;
            frame.bitmap = std::move(webp->bitmap);
        }
        lumo::PremultiplyAlpha(frame.bitmap);
        frame.hasAlpha = 1;
        return frame;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One byte is the selector, so at least one more must remain as the file.
    if (size < 2)
        return 0;
    static const lumo::AnimationFormat formats[] = {lumo::AnimationFormat::Gif, lumo::AnimationFormat::Png,
                                                    lumo::AnimationFormat::WebP};
    MemoryFrames frames;
    frames.format = formats[data[0] % 3];
    frames.bytes = lumo::Bytes(data + 1, size - 1);
    NoClock clock;
    lumo::Animation animation(clock);
    lumo::ViewerSettings settings;
    // Bit 4 sets looping independently of the remainder that picks the format: 0x10 is 16, giving
    // Png with looping on.
    settings.LoopCount = (data[0] & 0x10) != 0;
    int subIndex = 0;
    auto first = frames.LoadFrame(subIndex);
    if (!first)
        return 0;
    // Huge canvases are legal and merely slow: only small ones are played.
    constexpr int64_t kPixels = int64_t{1} << 20;
    const lumo::FrameInfo& f = first->info;
    // The offset counts too: 1024 x 1024 at 0,0 just fits, but a left of 1 makes 1025 x 1024 and
    // ends the run.
    if ((int64_t{f.left} + f.width) * (int64_t{f.top} + f.height) > kPixels)
        return 0;
    // A first frame may cover only part of the canvas, so for GIF and WebP the whole canvas is
    // measured as well.
    if (frames.format == lumo::AnimationFormat::Gif) {
        const auto extent = lumo::ReadGifExtent(frames.bytes);
        if (!extent || int64_t{extent->right} * extent->bottom > kPixels)
            return 0;
    } else if (frames.format == lumo::AnimationFormat::WebP) {
        const auto canvas = lumo::ReadWebPCanvas(frames.bytes);
        if (!canvas || int64_t{canvas->width} * canvas->height > kPixels)
            return 0;
    }
    // Only the bitmap is moved out; first->info stays intact for Prepare.
    lumo::Bitmap picture = std::move(first->bitmap);
    animation.Prepare(frames.format, frames.bytes, subIndex, first->info, picture, settings);
    if (!animation.Ready())
        return 0;
    animation.Start();
    for (int i = 0; i < 6; ++i)
        animation.StepForward(true, frames, subIndex, picture, settings);
    animation.Stop();
    animation.StepBack(frames, subIndex, picture);
    if (picture.empty())
        __builtin_trap();
    return 0;
}
