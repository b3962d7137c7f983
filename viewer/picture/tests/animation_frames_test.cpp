// Playback of AVIF, JPEG XL, WebP and APNG animations: whole frames and composed ones against their
// own tools, and APNGs built here with hand-made expected frames.
#include "viewer/picture/tests/playback_test_support.h"

#include <zlib.h>

#include <string>
#include <vector>

namespace lumo {
namespace {

using namespace playback_test;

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

} // namespace
} // namespace lumo
