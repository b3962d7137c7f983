// Playback timing against a fake clock: key steps, the frame timer chain, loop counts, zero delays
// and frames that fail.
#include "viewer/picture/tests/playback_test_support.h"

#include <optional>
#include <vector>

namespace lumo {
namespace {

using namespace playback_test;

// ---- timing, loop counts and the timer chain ------------------------------------------------

// Frames of 1 x 1 pixel with the given delays; loading one costs `decodeMs` of the clock.
struct SyntheticFrames : FrameSource {
    FakeClock& clock;
    std::vector<int> delays;
    int loopCount = 0;
    int decodeMs = 0;
    int loads = 0;
    int failing = -1; // this frame does not decode
    SyntheticFrames(FakeClock& c, std::vector<int> d, int loops = 0)
        : clock(c), delays(std::move(d)), loopCount(loops)
    {
    }
    std::optional<LoadedFrame> LoadFrame(int& subIndex) override
    {
        ++loads;
        clock.now += static_cast<uint64_t>(decodeMs);
        const int count = static_cast<int>(delays.size());
        if (subIndex == -1)
            subIndex = count - 1;
        else if (subIndex >= count)
            subIndex = 0;
        if (subIndex == failing)
            return std::nullopt;
        LoadedFrame f;
        f.bitmap = std::move(*Bitmap::Create(1, 1));
        f.bitmap.data()[0] = static_cast<uint8_t>(subIndex); // tells the frames apart
        f.bitmap.data()[3] = 255;
        f.info = {0, 0, 1, 1, delays[static_cast<size_t>(subIndex)], 0, -1, loopCount};
        f.hasAlpha = 1;
        return f;
    }
};

struct Synthetic {
    FakeClock clock;
    Animation animation{clock};
    SyntheticFrames frames;
    ViewerSettings settings;
    Bitmap picture;
    int subIndex = 0;
    Synthetic(std::vector<int> delays, int loops = 0) : frames(clock, std::move(delays), loops)
    {
        std::optional<LoadedFrame> first = frames.LoadFrame(subIndex);
        picture = std::move(first->bitmap);
        // WebP rules: the frame itself says it is animated, no file bytes needed.
        animation.Prepare(AnimationFormat::WebP, {}, 0, {0, 0, 1, 1, first->info.delay, 8, -1, loops},
                          picture, settings);
    }
    FrameStep Key() { return animation.StepForward(false, frames, subIndex, picture, settings); }
    FrameStep Fire()
    {
        clock.now += static_cast<uint64_t>(clock.arms.back());
        clock.armed = false;
        return animation.StepForward(true, frames, subIndex, picture, settings);
    }
    int ShownFrame() const { return picture.data()[0]; }
};

TEST(AnimationTiming, KeyStepsWaitOutAtMost100MsOfTheFrame)
{
    Synthetic s({100, 30, 500});
    ASSERT_TRUE(s.animation.Ready());
    struct Case {
        int advance;    // ms passing before the key step
        int shownAfter; // frame shown after it
        int sleep;      // the wait it did, -1 none
    } cases[] = {
        {0, 1, 100},  // 100 ms left: waits it out
        {0, 2, 30},   //
        {0, 2, -1},   // 500 ms left: nothing
        {200, 2, -1}, // 300 ms left: nothing
        {250, 0, 50}, // 50 ms left
        {400, 1, -1}, // the frame's time is over: at once
    };
    for (const Case& c : cases) {
        s.clock.now += static_cast<uint64_t>(c.advance);
        s.clock.sleeps.clear();
        s.Key();
        EXPECT_EQ(s.ShownFrame(), c.shownAfter) << c.advance;
        EXPECT_EQ(s.clock.sleeps, c.sleep < 0 ? std::vector<int>{} : std::vector<int>{c.sleep}) << c.advance;
    }
    EXPECT_TRUE(s.clock.arms.empty()); // key steps never arm the timer
}

TEST(AnimationTiming, TimerChainSubtractsTheStepsOwnTimeAndNeverPilesUp)
{
    Synthetic s({100, 30, 500});
    s.frames.decodeMs = 40;
    s.animation.Start();
    for (int i = 0; i < 4; ++i)
        s.Fire();
    // Armed with frame 0's delay; then each frame's delay minus the 40 ms its step took, at
    // once when the step ran late.
    EXPECT_EQ(s.clock.arms, (std::vector<int>{100, 0, 460, 60, 0}));
    s.animation.Stop();
    EXPECT_FALSE(s.clock.armed);
    const int shown = s.ShownFrame();
    s.Fire(); // posted before the stop
    EXPECT_EQ(s.ShownFrame(), shown);
    s.animation.Start();
    EXPECT_EQ(s.clock.arms.back(), 30); // the current frame's delay
}

TEST(AnimationTiming, LoopCountStopsOnTheLastFrameOnlyWhenAskedFor)
{
    struct Case {
        int loops;
        bool obey;
        bool stops;
    } cases[] = {{2, true, true}, {0, true, false}, {2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loops * 10 + c.obey);
        Synthetic s({10, 10, 10}, c.loops);
        s.settings.LoopCount = c.obey;
        s.animation.Start();
        int steps = 0;
        std::vector<int> shown;
        while (s.animation.Running() && steps < 60) {
            const FrameStep step = s.Fire();
            ++steps;
            EXPECT_EQ(step.stopped, !s.animation.Running());
            shown.push_back(s.ShownFrame());
        }
        if (c.stops) {
            // Two rounds of three frames, then the wrap that would start a third stops instead.
            EXPECT_EQ(steps, 6);
            EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1, 2, 2}));
            EXPECT_EQ(s.subIndex, -1);
            EXPECT_EQ(s.animation.LoopCounter(), -1);
            EXPECT_FALSE(s.clock.armed);
            // Started again, it plays from frame 0.
            s.animation.Start();
            s.Fire();
            EXPECT_EQ(s.ShownFrame(), 0);
            EXPECT_EQ(s.animation.LoopCounter(), 0);
        } else {
            EXPECT_EQ(steps, 60);
            EXPECT_TRUE(s.animation.Running());
        }
    }
}

TEST(AnimationTiming, ZeroDelaysAndFailingFramesKeepTheChainOneStepAtATime)
{
    Synthetic s(std::vector<int>(100000, 0));
    s.frames.failing = 3;
    s.animation.Start();
    for (int i = 1; i <= 500; ++i) {
        const int loadsBefore = s.frames.loads;
        s.Fire();
        EXPECT_EQ(s.frames.loads - loadsBefore, 1); // each step decodes one frame and returns
        EXPECT_EQ(s.clock.arms.back(), 0);
        EXPECT_EQ(s.subIndex, i);
        // Frame 3 fails: frame 2 stays on screen, the next step carries on with frame 4.
        EXPECT_EQ(s.ShownFrame(), (i == 3 ? 2 : i) & 0xFF);
    }
    EXPECT_EQ(s.clock.arms.size(), 501u);
}

} // namespace
} // namespace lumo
