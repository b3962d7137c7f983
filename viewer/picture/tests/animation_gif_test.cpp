// Playback of animated GIF files: the public GIF suite, composed frames against ImageMagick, cut
// and broken files, and a file of very many frames.
#include "viewer/picture/tests/playback_test_support.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace lumo {
namespace {

using namespace playback_test;

// ---- the public GIF suite -------------------------------------------------------------------

using test::Conf;
using test::ReadConf;
using test::Split;

Expected SuiteFrame(const fs::path& dir, const std::map<std::string, std::string>& frame, int w, int h)
{
    if (frame.count("pixels"))
        return RawRgba((dir / frame.at("pixels")).string(), w, h);
    Expected e{w, h, {}};
    if (auto png = DecodeFile((dir / frame.at("image")).string()))
        for (size_t i = 0; i < png->sizeBytes(); i += 4) {
            const uint8_t* p = png->data() + i;
            e.rgba.insert(e.rgba.end(), {p[2], p[1], p[0], p[3]});
        }
    return e;
}

TEST(AnimationGifSuite, EveryComposedFrameDelayAndLoopCountMatchesTheSuite)
{
    const char* env = std::getenv("LUMO_TESTDATA_DIR");
    const fs::path dir = fs::path(env && *env ? env : LUMO_TESTDATA_DIR) / "gif-suite" / "test-suite";
    int animations = 0, frames = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".conf")
            continue;
        const std::string name = entry.path().stem().string();
        const Conf conf = ReadConf(entry.path());
        const auto& config = conf.at("config");
        const auto names = Split(config.at("frames"));
        const std::string file = (dir / config.at("input")).string();
        const auto extent = ReadGifExtent(ReadBytes(file));
        // Only files whose images are the frames play here; single pictures are the codec's.
        if (names.size() < 2 || !extent || extent->count != static_cast<int>(names.size()))
            continue;
        SCOPED_TRACE(name);
        const int w = std::stoi(config.at("width")), h = std::stoi(config.at("height"));
        Player player;
        ASSERT_TRUE(player.Open(file));
        ASSERT_TRUE(player.pictures.AnimationReady());
        ++animations;
        const std::string loop = config.at("loop-count");
        int32_t frame0Background = -1;
        for (size_t k = 0; k < names.size(); ++k) {
            if (k > 0) {
                player.Next();
                player.clock.now += 100000; // every key step comes after the frame's time
            } else {
                player.clock.now += 100000;
            }
            EXPECT_EQ(player.pictures.SubIndex(), static_cast<int>(k));
            const auto& section = conf.at(names[k]);
            const int delay = section.count("delay") ? std::stoi(section.at("delay")) * 10 : 0;
            EXPECT_EQ(player.pictures.animation().CurrentDelay(), delay <= 20 ? 100 : delay) << k;
            if (k == 0)
                frame0Background = ReadGifFrameInfo(ReadBytes(file), 0)->info.background;
            EXPECT_EQ(Mismatches(player.Shown(), SuiteFrame(dir, section, w, h), frame0Background), 0)
                << "frame " << k;
            ++frames;
        }
        // The loop count is told by the frames' own records.
        const auto built = BuildGifFrame(ReadBytes(file), 0);
        ASSERT_TRUE(built);
        EXPECT_EQ(built->loopCount, loop == "infinite" ? 0 : std::stoi(loop));
        // After the last frame the animation starts over with frame 0.
        player.Next();
        EXPECT_EQ(player.pictures.SubIndex(), 0);
        EXPECT_EQ(player.pictures.animation().LoopCounter(), 1);
        EXPECT_EQ(Mismatches(player.Shown(), SuiteFrame(dir, conf.at(names[0]), w, h), frame0Background), 0);
    }
    EXPECT_GE(animations, 8);
    EXPECT_GE(frames, 30);
}

TEST(AnimationGif, ComposedFramesMatchImageMagickCoalesceAndStepBackRecomposes)
{
    FiveFrames gif;
    Player player;
    ASSERT_TRUE(player.Open(gif.dir.File("anim.gif")));
    ASSERT_TRUE(player.pictures.AnimationReady());
    EXPECT_EQ(player.Shown().width(), 48);
    std::vector<Bitmap> forward;
    for (int k = 0; k < 5; ++k) {
        if (k > 0) {
            player.clock.now += 1000;
            const SubItemStep step = player.Next();
            // The canvas spans every frame from the start: nothing moves under the scroll bars.
            EXPECT_FALSE(step.resetScroll);
            EXPECT_FALSE(step.refreshMenu);
        }
        ASSERT_EQ(player.pictures.SubIndex(), k);
        EXPECT_EQ(Mismatches(player.Shown(), gif.coalesced[k]), 0) << "frame " << k;
        EXPECT_EQ(player.record.width, 48); // the record describes the canvas, not the frame
        forward.push_back(std::move(*player.Shown().Clone()));
    }
    const int delays[] = {100, 200, 30, 50, 70};
    EXPECT_EQ(player.pictures.animation().CurrentDelay(), delays[4]);

    // Back from frame 0 shows frame 4 composed from frames 0 to 4; then back one at a time.
    ASSERT_TRUE(player.Open(gif.dir.File("anim.gif")));
    for (int k : {4, 3, 2, 1, 0}) {
        const SubItemStep step = player.Back();
        EXPECT_TRUE(step.resetScroll);
        ASSERT_EQ(player.pictures.SubIndex(), k);
        EXPECT_TRUE(SamePixels(player.Shown(), forward[static_cast<size_t>(k)])) << "frame " << k;
        EXPECT_EQ(player.pictures.animation().CurrentDelay(), delays[k]);
    }
}

TEST(AnimationGif, AnimeOffStepsRawFramesAtTheirOwnSize)
{
    FiveFrames gif;
    Player player;
    player.settings.Anime = false;
    ASSERT_TRUE(player.Open(gif.dir.File("anim.gif")));
    EXPECT_FALSE(player.pictures.AnimationReady());
    const int sizes[][2] = {{48, 32}, {20, 12}, {16, 16}, {30, 12}, {18, 18}, {48, 32}};
    for (int k = 1; k <= 5; ++k) {
        player.Next();
        EXPECT_EQ(player.pictures.SubIndex(), k % 5);
        EXPECT_EQ(player.Shown().width(), sizes[k][0]) << k;
        EXPECT_EQ(player.Shown().height(), sizes[k][1]) << k;
    }
}

TEST(AnimationGif, TruncatedFilePlaysTheFramesThatExist)
{
    FiveFrames gif;
    // Cut inside the fourth image: three whole frames remain.
    std::vector<uint8_t> bytes = ReadBytes(gif.dir.File("anim.gif"));
    size_t cut = 0;
    int images = 0;
    for (size_t i = 0; i + 10 < bytes.size(); ++i) // the white frame's descriptor: 30 x 12 at (0, 20)
        if (bytes[i] == 0x2C && bytes[i + 1] == 0 && bytes[i + 3] == 20 && bytes[i + 5] == 30 &&
            bytes[i + 7] == 12)
            cut = i + 14, ++images;
    ASSERT_EQ(images, 1);
    bytes.resize(cut);
    WriteBytes(gif.dir.File("cut.gif"), bytes);

    Player player;
    ASSERT_TRUE(player.Open(gif.dir.File("cut.gif")));
    for (int k : {1, 2, 0, 1}) {
        player.clock.now += 1000;
        player.Next();
        ASSERT_EQ(player.pictures.SubIndex(), k);
        EXPECT_EQ(Mismatches(player.Shown(), gif.coalesced[static_cast<size_t>(k)]), 0) << k;
    }
}

// A failing frame in a real file, and a file of very many frames, through the loader.
std::vector<uint8_t> TinyGif(int frames, int brokenFrame = -1)
{
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x81, 0, 0};
    for (int i = 0; i < 4; ++i)
        g.insert(g.end(), {uint8_t(i * 60), uint8_t(i * 20), uint8_t(200 - i * 40)});
    for (int k = 0; k < frames; ++k) {
        g.insert(g.end(), {0x21, 0xF9, 4, 0x04, 5, 0, 0, 0}); // keep, 50 ms
        const uint8_t x = uint8_t(k % 4), y = uint8_t((k / 4) % 4);
        g.insert(g.end(), {0x2C, x, 0, y, 0, 1, 0, 1, 0, 0});
        // LZW of one pixel of colour 1; a code size of 12 is what no decoder accepts.
        g.insert(g.end(), {uint8_t(k == brokenFrame ? 12 : 2), 2, 0x4C, 0x01, 0});
    }
    g.push_back(0x3B);
    return g;
}

TEST(AnimationGif, AFrameThatFailsKeepsThePreviousPicture)
{
    ScratchFolder dir;
    WriteBytes(dir.File("broken.gif"), TinyGif(5, 2));
    Player player;
    ASSERT_TRUE(player.Open(dir.File("broken.gif")));
    ASSERT_TRUE(player.pictures.AnimationReady());
    player.Next();
    const auto before = player.Shown().Clone();
    player.clock.now += 1000;
    player.Next();
    EXPECT_EQ(player.pictures.SubIndex(), 2);
    EXPECT_TRUE(SamePixels(player.Shown(), *before));
    player.clock.now += 1000;
    player.Next();
    EXPECT_EQ(player.pictures.SubIndex(), 3);
    EXPECT_EQ(player.Shown().row(0)[4 * 3 + 3], 255); // frame 3 drawn at (3, 0)
}

TEST(AnimationGif, VeryManyFramesOpenAndStepWithoutWalkingThemAll)
{
    ScratchFolder dir;
    WriteBytes(dir.File("many.gif"), TinyGif(50000));
    Player player;
    ASSERT_TRUE(player.Open(dir.File("many.gif")));
    ASSERT_TRUE(player.pictures.AnimationReady());
    EXPECT_EQ(player.Shown().width(), 4); // the canvas spans every frame
    player.pictures.StartAnimation();
    for (int k = 1; k <= 3; ++k) {
        player.Fire();
        EXPECT_EQ(player.pictures.SubIndex(), k);
        EXPECT_EQ(player.clock.arms.size(), static_cast<size_t>(k + 1));
    }
    player.pictures.StopAnimation();
    EXPECT_FALSE(player.clock.armed);
}

} // namespace
} // namespace lumo
