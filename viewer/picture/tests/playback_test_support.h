// What the playback tests share: the fake clock, the window's side of playback, and composed frames
// compared with what an independent decoder made.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/tests/scratch_folder.h"
#include "viewer/imaging/codecs/tests/test_util.h"
#include "viewer/picture/animation.h"
#include "viewer/picture/picture_service.h"

namespace lumo::playback_test {

namespace fs = std::filesystem;

inline std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a fixture tool in the folder; false when it fails.
inline bool RunTool(const ScratchFolder& dir, const std::string& command)
{
    return test::RunIn(dir.Path(), command) == 0;
}

struct FakeClock : AnimationClock {
    uint64_t now = 10000;
    std::vector<int> sleeps;
    std::vector<int> arms; // every arming of the frame timer, in order
    bool armed = false;
    uint64_t TickCount() override { return now; }
    void Sleep(int ms) override
    {
        sleeps.push_back(ms);
        now += static_cast<uint64_t>(ms);
    }
    void StartFrameTimer(int ms) override
    {
        arms.push_back(ms);
        armed = true;
    }
    void StopFrameTimer() override { armed = false; }
};

// The window's side of playback: open as the shell does, step by key or by the timer.
struct Player {
    FakeClock clock;
    PictureService pictures;
    ViewerSettings settings;
    PictureRecord record;
    Player() { pictures.SetAnimationClock(clock); }

    bool Open(const std::string& path)
    {
        pictures.StopAnimation();
        pictures.ResetSubItems();
        pictures.ReleasePicture();
        record = PictureRecord{};
        if (!pictures.LoadPicture(WidePath(path), settings, 1, record))
            return false;
        if (settings.Anime)
            pictures.PrepareAnimation(settings);
        return true;
    }
    SubItemStep Next() { return pictures.StepSubItem(1, false, settings, record); }
    SubItemStep Back() { return pictures.StepSubItem(-1, false, settings, record); }
    // The frame timer fires: its time passes, then the step it posts runs.
    SubItemStep Fire()
    {
        EXPECT_TRUE(clock.armed);
        clock.armed = false;
        clock.now += static_cast<uint64_t>(clock.arms.back());
        return pictures.StepSubItem(1, true, settings, record);
    }
    const Bitmap& Shown() const { return *pictures.picture(); }
};

// Expected pixels as straight RGBA rows.
struct Expected {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Differences between the shown picture and what an independent decoder composed. Where the
// other decoder leaves a pixel transparent, we may show the file's background colour instead
// (filled where the format says "background"); everything else must agree exactly, the picture
// being premultiplied. Our canvas may be smaller (it spans the frames, not the screen) or larger.
inline int Mismatches(const Bitmap& ours, const Expected& want, int32_t background = -1)
{
    int bad = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const uint8_t* w = &want.rgba[(static_cast<size_t>(y) * want.width + x) * 4];
            uint8_t p[4] = {0, 0, 0, 0}; // B, G, R, A
            if (x < ours.width() && y < ours.height())
                std::copy_n(ours.row(y) + 4 * x, 4, p);
            if (w[3] == 0 && p[3] == 0)
                continue;
            if (w[3] == 0 && background != -1 && p[3] == 255 && p[2] == (background & 0xFF) &&
                p[1] == ((background >> 8) & 0xFF) && p[0] == ((background >> 16) & 0xFF))
                continue;
            const int a = w[3];
            bad += p[3] != a || p[2] != w[0] * a / 255 || p[1] != w[1] * a / 255 || p[0] != w[2] * a / 255;
        }
    return bad;
}

inline Expected RawRgba(const std::string& path, int w, int h)
{
    return {w, h, ReadBytes(path)};
}

inline bool SamePixels(const Bitmap& a, const Bitmap& b)
{
    return a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.data(), a.data() + a.sizeBytes(), b.data());
}

// Five frames of different sizes and places, every GIF disposal, a transparent index.
inline const char* const kFiveFrameGif =
    "convert -dispose none -delay 10 -size 48x32 gradient:yellow-navy "
    "-dispose background -delay 20 -page 48x32+8+4 -size 20x12 xc:red "
    "-dispose previous -delay 3 -page 48x32+20+10 \\( -size 16x16 xc:none -fill lime "
    "-draw 'circle 8,8 8,2' \\) "
    "-dispose none -delay 5 -page 48x32+0+20 -size 30x12 xc:white "
    "-dispose none -delay 7 -page 48x32+30+0 \\( -size 18x18 xc:none -fill blue "
    "-draw 'rectangle 2,2 9,15' \\) "
    "-loop 0 anim.gif";

struct FiveFrames {
    ScratchFolder dir;
    std::vector<Expected> coalesced;
    FiveFrames()
    {
        EXPECT_TRUE(RunTool(dir, kFiveFrameGif));
        EXPECT_TRUE(RunTool(dir, "convert anim.gif -coalesce -depth 8 +adjoin rgba:c%d.rgba"));
        for (int k = 0; k < 5; ++k)
            coalesced.push_back(RawRgba(dir.File("c" + std::to_string(k) + ".rgba"), 48, 32));
    }
};

} // namespace lumo::playback_test
