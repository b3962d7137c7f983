// Playback of animated GIF, APNG and WebP files: composed frames against independent decoders
// and hand-made expectations, and the timing rules against a fake clock.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/tests/scratch_folder.h"
#include "viewer/imaging/codecs/tests/test_util.h"
#include "viewer/picture/animation.h"
#include "viewer/picture/picture_service.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a fixture tool in the folder; false when it fails.
bool RunTool(const ScratchFolder& dir, const std::string& command)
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
int Mismatches(const Bitmap& ours, const Expected& want, int32_t background = -1)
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

Expected RawRgba(const std::string& path, int w, int h)
{
    return {w, h, ReadBytes(path)};
}

bool SamePixels(const Bitmap& a, const Bitmap& b)
{
    return a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.data(), a.data() + a.sizeBytes(), b.data());
}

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
        FrameInfo info;
        ASSERT_TRUE(BuildGifFrame(ReadBytes(file), 0, info));
        EXPECT_EQ(info.loopCount, loop == "infinite" ? 0 : std::stoi(loop));
        // After the last frame the animation starts over with frame 0.
        player.Next();
        EXPECT_EQ(player.pictures.SubIndex(), 0);
        EXPECT_EQ(player.pictures.animation().LoopCounter(), 1);
        EXPECT_EQ(Mismatches(player.Shown(), SuiteFrame(dir, conf.at(names[0]), w, h), frame0Background), 0);
    }
    EXPECT_GE(animations, 8);
    EXPECT_GE(frames, 30);
}

// ---- real animations against ImageMagick and libwebp's tools -------------------------------

// Five frames of different sizes and places, every GIF disposal, a transparent index.
const char* kFiveFrameGif = "convert -dispose none -delay 10 -size 48x32 gradient:yellow-navy "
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

// AVIF and JPEG XL frames come whole from their decoders, so playback shows each as it is: the
// five GIF frames composed by ImageMagick and made opaque must come back exactly, in both
// directions, with their delays; the WIC gate decides whether the files are read at all. The JPEG
// XL frames are lossless; avifenc's "lossless" sequence is not quite, so there avifdec's frames are
// the reference. (The encoders do not keep the colour under fully transparent pixels, hence opaque.)
TEST(AnimationAvifJxl, WholeFramesPlayForwardAndBack)
{
    FiveFrames gif;
    ASSERT_TRUE(
        RunTool(gif.dir, "convert anim.gif -coalesce -background white -alpha remove +adjoin PNG24:c%d.png"));
    ASSERT_TRUE(RunTool(gif.dir,
                        "avifenc -s 10 -l --timescale 1000 --duration 100 c0.png --duration 200 c1.png "
                        "--duration 30 c2.png --duration 50 c3.png --duration 70 c4.png anim.avif"));
    ASSERT_TRUE(RunTool(gif.dir,
                        "convert -delay 10 c0.png -delay 20 c1.png -delay 3 c2.png -delay 5 c3.png -delay 7 "
                        "c4.png flat.gif && cjxl -d 0 flat.gif anim.jxl"));
    const int delays[] = {100, 200, 30, 50, 70};
    for (const char* name : {"anim.avif", "anim.jxl"}) {
        SCOPED_TRACE(name);
        const bool avif = std::string(name) == "anim.avif";
        std::vector<Expected> frames;
        for (int k = 0; k < 5; ++k) {
            const std::string c = "c" + std::to_string(k), d = "d" + std::to_string(k);
            if (avif) {
                ASSERT_TRUE(
                    RunTool(gif.dir, "avifdec --index " + std::to_string(k) + " anim.avif " + d + ".png"));
            }
            ASSERT_TRUE(RunTool(gif.dir, "convert " + (avif ? d : c) + ".png -depth 8 rgba:" + c + ".rgba"));
            frames.push_back(RawRgba(gif.dir.File(c + ".rgba"), 48, 32));
        }
        Player player;
        player.settings.WICExt = ".png.avif.jxl";
        ASSERT_TRUE(player.Open(gif.dir.File(name)));
        ASSERT_TRUE(player.pictures.AnimationReady());
        for (int k = 0; k < 7; ++k) {
            if (k > 0) {
                player.clock.now += 1000;
                player.Next();
            }
            ASSERT_EQ(player.pictures.SubIndex(), k % 5);
            EXPECT_EQ(Mismatches(player.Shown(), frames[size_t(k % 5)]), 0) << "step " << k;
            EXPECT_EQ(player.pictures.animation().CurrentDelay(), delays[k % 5]) << k;
        }
        // Back from frame 1 of the second round, across frame 0 to the last frame.
        for (const int k : {0, 4, 3, 2}) {
            player.Back();
            ASSERT_EQ(player.pictures.SubIndex(), k);
            EXPECT_EQ(Mismatches(player.Shown(), frames[size_t(k)]), 0) << "back to " << k;
        }
        // Playback runs on the timer with each frame's delay.
        player.pictures.StartAnimation();
        ASSERT_TRUE(player.pictures.AnimationRunning());
        player.Fire();
        EXPECT_EQ(player.pictures.SubIndex(), 3);
        EXPECT_EQ(player.clock.arms.back(), delays[3]);

        // Left out of the gate, the file is not read.
        player.settings.WICExt = ".png";
        EXPECT_FALSE(player.Open(gif.dir.File(name)));
        EXPECT_EQ(player.record.width, kPictureUnsupported);
    }
}

TEST(AnimationWebP, ComposedFramesMatchTheSourceFrames)
{
    ScratchFolder dir;
    // Full-canvas sources; the encoder turns them into sub-rectangles with its own disposal
    // and blending choices, which playback must undo exactly (lossless).
    const char* frames[] = {
        "convert -size 40x30 gradient:orange-purple PNG32:f0.png",
        "convert f0.png -fill red -draw 'rectangle 5,5 14,12' PNG32:f1.png",
        "convert f1.png -fill none -draw 'color 0,0 reset' -fill green -draw 'rectangle 20,10 35,25' "
        "PNG32:f2.png",
        "convert f0.png -fill blue -draw 'rectangle 0,0 9,9' PNG32:f3.png",
        "convert -size 40x30 xc:none -fill white -draw 'rectangle 10,10 29,19' PNG32:f4.png",
    };
    for (const char* f : frames)
        ASSERT_TRUE(RunTool(dir, f)) << f;
    ASSERT_TRUE(RunTool(dir,
                        "img2webp -lossless -loop 2 -d 40 f0.png f1.png -d 25 f2.png -d 70 f3.png f4.png "
                        "-o enc.webp"));
    // The encoder refuses a duration of 0; the third frame gets it afterwards (webpmux counts from 1).
    ASSERT_TRUE(RunTool(dir, "webpmux -duration 0,3 enc.webp -o anim.webp"));
    std::vector<Expected> want;
    for (int k = 0; k < 5; ++k) {
        const std::string f = "f" + std::to_string(k);
        ASSERT_TRUE(RunTool(dir, "convert " + f + ".png -depth 8 rgba:" + f + ".rgba"));
        want.push_back(RawRgba(dir.File(f + ".rgba"), 40, 30));
    }
    Player player;
    ASSERT_TRUE(player.Open(dir.File("anim.webp")));
    ASSERT_TRUE(player.pictures.AnimationReady());
    int32_t background = -1;
    {
        background = DecodeWebPFrame(ReadBytes(dir.File("anim.webp")), 0)->info.background;
    }
    const int delays[] = {40, 40, 100, 70, 70}; // a duration of 0 plays for 100 ms
    for (int k = 0; k < 7; ++k) {
        if (k > 0) {
            player.clock.now += 1000;
            player.Next();
        }
        ASSERT_EQ(player.pictures.SubIndex(), k % 5);
        EXPECT_EQ(Mismatches(player.Shown(), want[static_cast<size_t>(k % 5)], background), 0)
            << "step " << k;
        EXPECT_EQ(player.pictures.animation().CurrentDelay(), delays[k % 5]) << k;
    }
    // Back from frame 1 of the second round goes to frame 0.
    player.Back();
    EXPECT_EQ(player.pictures.SubIndex(), 0);
    EXPECT_EQ(Mismatches(player.Shown(), want[0], background), 0);
}

TEST(AnimationWebP, FramesBeyondATrimmedFirstFrameAreShown)
{
    ScratchFolder dir;
    // The encoder stores the first frame as its painted 10 x 10 only; the second lies elsewhere.
    ASSERT_TRUE(
        RunTool(dir, "convert -size 40x30 xc:none -fill red -draw 'rectangle 10,10 19,19' PNG32:t0.png"));
    ASSERT_TRUE(
        RunTool(dir, "convert -size 40x30 xc:none -fill blue -draw 'rectangle 25,5 35,25' PNG32:t1.png"));
    ASSERT_TRUE(RunTool(dir, "img2webp -lossless t0.png t1.png -o anim.webp"));
    Player player;
    ASSERT_TRUE(player.Open(dir.File("anim.webp")));
    ASSERT_TRUE(player.pictures.AnimationReady());
    const int32_t background = DecodeWebPFrame(ReadBytes(dir.File("anim.webp")), 0)->info.background;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            player.clock.now += 1000;
            player.Next();
        }
        const std::string f = "t" + std::to_string(k % 2);
        ASSERT_TRUE(RunTool(dir, "convert " + f + ".png -depth 8 rgba:" + f + ".rgba"));
        EXPECT_EQ(player.Shown().width(), 40);
        EXPECT_EQ(player.Shown().height(), 30);
        EXPECT_EQ(Mismatches(player.Shown(), RawRgba(dir.File(f + ".rgba"), 40, 30), background), 0) << k;
    }
}

// ---- APNG built here, with hand-made expected frames ----------------------------------------

// Pixel letters of the tiny APNG frames: opaque red, green, blue, or transparent.
uint32_t Rgba(char c)
{
    switch (c) {
    case 'R':
        return 0xFF0000FF;
    case 'G':
        return 0x00FF00FF;
    case 'B':
        return 0x0000FFFF;
    default:
        return 0;
    }
}

struct ApngFrame {
    int x, y, w, h;
    int dispose, blend; // APNG dispose_op and blend_op
    int delayNum, delayDen;
    std::string pixels; // w * h letters, rows top first
};

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    PutU32(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutU32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

std::vector<uint8_t> Deflated(const std::string& pixels, int w)
{
    std::vector<uint8_t> raw;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % size_t(w) == 0)
            raw.push_back(0); // filter: none
        PutU32(raw, Rgba(pixels[i]));
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

// An RGBA APNG; `defaultImage` (when given) is an IDAT picture ahead of the first fcTL, so it is
// not a frame of the animation.
std::vector<uint8_t> BuildApng(int w, int h, const std::vector<ApngFrame>& frames,
                               const std::string& defaultImage = {})
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    PutU32(ihdr, static_cast<uint32_t>(w));
    PutU32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    std::vector<uint8_t> actl;
    PutU32(actl, static_cast<uint32_t>(frames.size()));
    PutU32(actl, 0);
    Chunk(png, "acTL", actl);
    if (!defaultImage.empty())
        Chunk(png, "IDAT", Deflated(defaultImage, w));
    uint32_t sequence = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        const ApngFrame& f = frames[k];
        std::vector<uint8_t> fctl;
        PutU32(fctl, sequence++);
        for (int v : {f.w, f.h, f.x, f.y})
            PutU32(fctl, static_cast<uint32_t>(v));
        fctl.insert(fctl.end(), {uint8_t(f.delayNum >> 8), uint8_t(f.delayNum), uint8_t(f.delayDen >> 8),
                                 uint8_t(f.delayDen), uint8_t(f.dispose), uint8_t(f.blend)});
        Chunk(png, "fcTL", fctl);
        if (k == 0 && defaultImage.empty()) {
            Chunk(png, "IDAT", Deflated(f.pixels, f.w));
        } else {
            std::vector<uint8_t> fdat;
            PutU32(fdat, sequence++);
            const auto data = Deflated(f.pixels, f.w);
            fdat.insert(fdat.end(), data.begin(), data.end());
            Chunk(png, "fdAT", fdat);
        }
    }
    Chunk(png, "IEND", {});
    return png;
}

Expected Letters(const std::string& pixels, int w, int h)
{
    Expected e{w, h, {}};
    for (char c : pixels) {
        const uint32_t v = Rgba(c);
        e.rgba.insert(e.rgba.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    return e;
}

TEST(AnimationApng, DisposalBlendingDelaysAndTheDefaultImage)
{
    enum { None = 0, Background = 1, Previous = 2 };
    enum { Source = 0, Over = 1 };
    struct Case {
        const char* name;
        std::vector<ApngFrame> frames;
        std::string defaultImage;
        std::vector<std::string> shown; // 4 x 2 canvases, then frame 0 again
        std::vector<int> delays;
    };
    const Case cases[] = {
        {"every disposal and blend",
         {{0, 0, 4, 2, Background, Source, 1, 10, "RRRRRRRT"},
          {1, 0, 2, 1, Previous, Over, 1, 0, "GT"},
          {2, 0, 2, 2, None, Source, 0, 5, "BTTB"},
          {0, 0, 1, 2, None, Over, 3, 100, "GT"}},
         "",
         {"RRRRRRRT", "TGTTTTTT", "TTBTTTTB", "GTBTTTTB", "RRRRRRRT"},
         {100, 10, 0, 30, 100}},
        {"default image outside the animation",
         {{0, 0, 4, 2, None, Source, 1, 20, "GGGGGGGG"}, {2, 0, 2, 2, None, Over, 1, 20, "RTTR"}},
         "BBBBBBBB",
         {"GGGGGGGG", "GGRGGGGR", "GGGGGGGG"},
         {50, 50, 50}},
        {"dispose previous on frame 0 counts as background",
         {{0, 0, 4, 2, Previous, Source, 1, 10, "RRRRRRRR"}, {0, 0, 2, 1, None, Over, 1, 10, "GG"}},
         "",
         {"RRRRRRRR", "GGTTTTTT", "RRRRRRRR"},
         {100, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        WriteBytes(dir.File("anim.png"), BuildApng(4, 2, c.frames, c.defaultImage));
        Player player;
        ASSERT_TRUE(player.Open(dir.File("anim.png")));
        ASSERT_TRUE(player.pictures.AnimationReady());
        for (size_t k = 0; k < c.shown.size(); ++k) {
            if (k > 0) {
                player.clock.now += 1000;
                player.Next();
            }
            EXPECT_EQ(Mismatches(player.Shown(), Letters(c.shown[k], 4, 2)), 0) << "step " << k;
            EXPECT_EQ(player.pictures.animation().CurrentDelay(), c.delays[k]) << "step " << k;
        }
    }
}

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
