// Playback of animated GIF, APNG, WebP, AVIF and JPEG XL files: the canvas each frame is composed
// onto, the disposal and blending rules of the formats, stepping forward and back, loop counting and
// the one-shot timer chain that drives playback.
//
// Frames are sub-items of the file: every step asks the frame source for one frame (its own
// rectangle as a premultiplied bitmap plus its FrameInfo) and composes it. Nothing here blocks
// for long: playback is a chain of one-shot timers, each armed by the step before, so the window
// keeps handling input between frames and a slow step delays the next one instead of piling up.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "viewer/core/animation_facts.h"
#include "viewer/core/picture_record.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/bitmap.h"

namespace lumo {

// A key step that would come more than this early is dropped; one that comes at most this early
// waits out the rest of the frame's delay.
inline constexpr int kKeyStepWaitMs = 100;

// Which composition rules a file follows, told by its extension.
// AVIF and JPEG XL frames come whole from their decoders: each replaces the picture before it.
enum class AnimationFormat { None, Gif, Png, WebP, Avif, Jxl };
AnimationFormat AnimationFormatOf(std::u16string_view path);

// Time and the frame timer, as the window provides them (the tests use a fake clock).
class AnimationClock {
  public:
    virtual ~AnimationClock() = default;
    // Milliseconds since some fixed point; never goes back.
    virtual uint64_t TickCount() = 0;
    // Blocks the calling (GUI) thread; only ever asked for kKeyStepWaitMs or less.
    virtual void Sleep(int milliseconds) = 0;
    // Arms the one-shot frame timer, replacing one that is armed. When it fires, the window takes
    // the animation's next step (ViewerWindow::OnAnimationTick) on its own thread. 0 ms posts the
    // step at once, but through the event loop, never as a direct call.
    virtual void StartFrameTimer(int milliseconds) = 0;
    virtual void StopFrameTimer() = 0;
};

// One frame as the loader gives it: pixels premultiplied when hasAlpha is 1.
struct LoadedFrame {
    Bitmap bitmap;
    FrameInfo info;
    int hasAlpha = 0;
};

// Loads sub-item `subIndex` of the current file, wrapping it in place as the loader does (the
// count becomes 0, -1 the last). Nothing when the frame itself cannot be decoded; `subIndex` is
// then wrapped all the same when the file's structure could be read.
class FrameSource {
  public:
    virtual ~FrameSource() = default;
    virtual std::optional<LoadedFrame> LoadFrame(int& subIndex) = 0;
};

// What a step tells the window.
struct FrameStep {
    bool changed = false;     // a new picture is shown: rebuild the display copy
    bool resetScroll = false; // the canvas grew: scroll positions start over, refresh the menus
    bool stopped = false;     // playback stopped at the file's loop count: refresh the menus
};

class Animation {
  public:
    // Without a clock of the window's: the system's steady clock and no frame timer.
    Animation();
    explicit Animation(AnimationClock& clock) : clock_(&clock) {}
    void SetClock(AnimationClock& clock) { clock_ = &clock; }

    // After the first frame of a file was loaded (with Anime on): puts `picture` on the canvas
    // the file asks for and, when the file is animated, readies playback. `fileBytes` are the
    // whole file, read for the GIF canvas and the APNG animation chunk.
    void Prepare(AnimationFormat format, std::span<const uint8_t> fileBytes, int subIndex,
                 const FrameInfo& info, Bitmap& picture, const ViewerSettings& settings);
    // The same, from what the process that read the file found in it.
    void Prepare(AnimationFormat format, const AnimationFacts& facts, const FrameInfo& info, Bitmap& picture,
                 const ViewerSettings& settings, int subIndex);
    // Another file (or none): stops the timer and forgets the canvas; the loop counter is 0.
    void Reset();

    bool Ready() const { return ready_; }
    bool Running() const { return running_; }
    int LoopCounter() const { return loopCounter_; }
    int CurrentDelay() const { return delay_; }
    const Bitmap* Canvas() const { return canvas_.empty() ? nullptr : &canvas_; }

    // The two halves of SwitchAnime; starting arms the timer with the current frame's delay.
    // Only a ready animation starts.
    void Start();
    void Stop();

    // The next frame (NextInArchive on an animated file). `fromTimer`: the step was posted by the
    // frame timer. `picture` is replaced by the composed frame when one results.
    FrameStep StepForward(bool fromTimer, FrameSource& source, int& subIndex, Bitmap& picture,
                          const ViewerSettings& settings);
    // The previous frame, composed again from frame 0 (PrevInArchive; the window ignores it
    // while playback runs).
    FrameStep StepBack(FrameSource& source, int& subIndex, Bitmap& picture);

  private:
    struct Rect {
        int64_t left = 0, top = 0, width = 0, height = 0;
    };
    static Rect FrameRect(const FrameInfo& info);
    // Composes `frame` (sub-item `index`) onto the canvas; the shown picture, or nothing when
    // memory ran out (the previous picture then stays).
    std::optional<Bitmap> Compose(const LoadedFrame& frame, int index, FrameStep& step);
    std::optional<Bitmap> ComposeGif(const LoadedFrame& frame, int index, FrameStep& step);
    std::optional<Bitmap> ComposeApng(const LoadedFrame& frame, int index);
    std::optional<Bitmap> ComposeWebP(const LoadedFrame& frame, int index);
    bool FramesAreWhole() const
    {
        return format_ == AnimationFormat::Avif || format_ == AnimationFormat::Jxl;
    }
    void ArmNextStep();

    AnimationClock* clock_;
    AnimationFormat format_ = AnimationFormat::None;
    Bitmap canvas_; // the picture the next frame is drawn onto
    bool ready_ = false;
    bool running_ = false;
    int loopCounter_ = 0; // wraps to frame 0 so far; -1 after playback stopped at the loop count
    int loopCount_ = 0;   // the file's, 0 = endless
    int delay_ = 0;       // of the frame shown
    uint64_t lastFrameTick_ = 0;
    // WebP: the previous frame's code and rectangle, for its dispose-to-background.
    int webpPreviousCode_ = 0;
    Rect webpPreviousRect_;
};

} // namespace lumo
