// Conformance helpers of the AVIF, HEIF and JPEG XL tests: the reference tools' PNG output read
// back at full depth and compared with our pictures.
#pragma once

#include <array>
#include <cstring>
#include <fstream>
#include <initializer_list>

#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo::test {

// A reference decoder's picture: RGBA, 16 bits a sample as ImageMagick reads the PNG.
struct Reference {
    int width = 0, height = 0;
    std::vector<uint16_t> rgba;
    // heif-convert stores deeper samples in the top bits of 16 (v << (16 - bits)) rather than
    // scaling them to the full range; 0 for the tools that scale.
    int shiftedBits = 0;

    // Sample `c` (R, G, B, A) of pixel (x, y) at 8 bits, rounded.
    int At(int x, int y, int c) const
    {
        const uint32_t v = rgba[4 * (size_t(y) * size_t(width) + size_t(x)) + size_t(c)];
        if (shiftedBits > 0) {
            const uint32_t max = (1u << shiftedBits) - 1;
            return static_cast<int>(((v >> (16 - shiftedBits)) * 255 + max / 2) / max);
        }
        return static_cast<int>((v * 255 + 32767) / 65535);
    }
};

// Reads `png` in `folder` through ImageMagick; an empty reference (width 0) when that fails.
inline Reference ReadReference(const std::filesystem::path& folder, const std::string& png,
                               int shiftedBits = 0)
{
    Reference ref;
    ref.shiftedBits = shiftedBits;
    if (RunIn(folder, "identify -format '%w %h' '" + png + "' > ref.size && convert '" + png +
                          "' -depth 16 -endian MSB RGBA:ref.rgba") != 0)
        return ref;
    std::ifstream size(folder / "ref.size");
    size >> ref.width >> ref.height;
    const std::vector<uint8_t> raw = ReadBytes(folder / "ref.rgba");
    if (raw.size() != size_t(ref.width) * size_t(ref.height) * 8)
        return Reference{};
    ref.rgba.resize(raw.size() / 2);
    for (size_t i = 0; i < ref.rgba.size(); ++i)
        ref.rgba[i] = static_cast<uint16_t>(raw[2 * i] << 8 | raw[2 * i + 1]);
    return ref;
}

// Largest channel difference between our straight-alpha BGRA picture and the reference; pixels
// transparent in both compare equal. -1 when the sizes differ.
inline int DifferenceFrom(const Bitmap& ours, const Reference& ref)
{
    if (ours.width() != ref.width || ours.height() != ref.height)
        return -1;
    int worst = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const auto p = Px(ours, x, y);
            if (p[3] == 0 && ref.At(x, y, 3) == 0)
                continue;
            const int bgra[4] = {ref.At(x, y, 2), ref.At(x, y, 1), ref.At(x, y, 0), ref.At(x, y, 3)};
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(p[c] - bgra[c]));
        }
    return worst;
}

// Mean channel difference between our picture and the reference, for lossy codings whose pixels
// at edges may be far apart; -1 when the sizes differ.
inline double MeanDifferenceFrom(const Bitmap& ours, const Reference& ref)
{
    if (ours.width() != ref.width || ours.height() != ref.height)
        return -1;
    double sum = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const auto p = Px(ours, x, y);
            const int bgra[4] = {ref.At(x, y, 2), ref.At(x, y, 1), ref.At(x, y, 0), ref.At(x, y, 3)};
            for (int c = 0; c < 4; ++c)
                sum += std::abs(p[c] - bgra[c]);
        }
    return sum / (4.0 * ref.width * ref.height);
}

// Every 10-bit value once on each channel of a 32 x 32 picture, as a PPM of maximum 1023: what a
// lossless deep encoding must show rounded, not cut, to 8 bits.
inline std::vector<uint8_t> TenBitRampPpm()
{
    const std::string head = "P6\n32 32\n1023\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    for (int v = 0; v < 1024; ++v)
        for (const int s : {v, 1023 - v, (v * 7) % 1024})
            out.insert(out.end(), {static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s)});
    return out;
}

// Worst distance of a decoded ramp from round(v * 255 / 1023) per channel.
inline int DifferenceFromRamp(const Bitmap& b)
{
    if (b.width() != 32 || b.height() != 32)
        return -1;
    int worst = 0;
    for (int v = 0; v < 1024; ++v) {
        const auto p = Px(b, v % 32, v / 32);
        const int rgb[3] = {v, 1023 - v, (v * 7) % 1024};
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(p[2 - c] - (rgb[c] * 255 + 511) / 1023));
    }
    return worst;
}

// A 64 x 48 card with a transparent-to-opaque ramp and a corner marker, so any turn or mirror shows.
inline std::string MakeCardPng(const std::filesystem::path& folder, const std::string& name, bool alpha)
{
    const std::string cmd =
        "convert -size 64x48 gradient:'#ff2000-#0040ff' -fill '#10e010' -draw 'rectangle 2,2 17,9' " +
        std::string(
            alpha
                ? "\\( -size 64x48 gradient:white-'#202020' \\) -alpha off -compose copy_opacity -composite "
                : "") +
        "-depth 8 " + (alpha ? "PNG32:" : "PNG24:") + name;
    return RunIn(folder, cmd) == 0 ? name : std::string();
}

// Steps through a three-frame animation in order, then back and past either end, as playback and
// the frame steps ask; each frame must carry its index, the count, its delay, the file's loop count
// and the animated mark, and show `references[k]` within `tolerance`.
inline void ExpectThreeFrames(FrameSequence& sequence, const std::array<int, 3>& delays, int loops,
                              const std::array<Reference, 3>& references, int tolerance)
{
    EXPECT_EQ(sequence.FrameCount(), 3);
    for (const int asked : {0, 1, 2, 3, -1, 1, 0}) {
        SCOPED_TRACE(asked);
        const int k = asked == 3 ? 0 : asked == -1 ? 2 : asked;
        ASSERT_EQ(WrapFrame(asked, sequence.FrameCount()), k);
        const std::optional<DecodedFrame> frame = sequence.Frame(k);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->frameCount, 3);
        EXPECT_EQ(frame->info.delay, delays[size_t(k)]);
        EXPECT_EQ(frame->info.loopCount, loops);
        EXPECT_EQ(frame->info.code & 8, 8);
        EXPECT_EQ(frame->info.width, frame->bitmap.width());
        const int difference = DifferenceFrom(frame->bitmap, references[size_t(k)]);
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, tolerance);
    }
}

// Frames of `sequence`, asked for in the order given, each against ref<k>.png in `folder`: as wide
// as `width` and within `tolerance`.
inline void ExpectFramesMatch(FrameSequence& sequence, std::initializer_list<int> frames,
                              const std::filesystem::path& folder, int width, int tolerance)
{
    for (const int k : frames) {
        SCOPED_TRACE(k);
        std::optional<DecodedFrame> frame = sequence.Frame(k);
        ASSERT_TRUE(frame);
        // The frame covers the canvas as coded; upright, a turn of a quarter exchanges its sides.
        const bool sideways = frame->bitmap.orientation() >= 5;
        EXPECT_EQ(sideways ? frame->info.height : frame->info.width, width);
        const std::optional<Bitmap> upright = Upright(std::move(frame->bitmap));
        ASSERT_TRUE(upright);
        const int difference =
            DifferenceFrom(*upright, ReadReference(folder, "ref" + std::to_string(k) + ".png"));
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, tolerance);
    }
}

// Every cut of a good file fails cleanly; a changed byte in its first 400 may decode to anything,
// but must not crash or read outside the bytes (the sanitizers watch).
inline void ExpectCleanFailures(const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(DecodeBytes(Bytes(bytes)));
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(DecodeBytes(Bytes(bytes.data(), cut)));
    }
    for (size_t at = 0; at < 400 && at < bytes.size(); ++at) {
        auto damaged = bytes;
        damaged[at] ^= 0xA5;
        (void)DecodeBytes(Bytes(damaged));
        (void)ReadExifOrientation(Bytes(damaged));
        if (std::unique_ptr<FrameSequence> sequence = OpenFrameSequence(Bytes(damaged)))
            for (int k = 0; k < 3; ++k)
                (void)sequence->Frame(k);
    }
}

} // namespace lumo::test
