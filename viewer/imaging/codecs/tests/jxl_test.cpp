#include <jxl/decode.h>

#include "viewer/imaging/codecs/cmyk.h"
#include "viewer/imaging/codecs/codecs_internal.h"
#include "viewer/imaging/codecs/tests/jxl_encode.h"
#include "viewer/imaging/codecs/tests/reference_decode.h"

namespace lumo {
namespace {

using test::EncodeJxl;
using test::JxlSource;
using test::Samples;

class JxlReader : public test::ScratchTest {
  protected:
    void Write(const std::string& name, const JxlSource& source) const
    {
        const std::optional<std::vector<uint8_t>> bytes = EncodeJxl(source);
        ASSERT_TRUE(bytes);
        test::WriteBytes(Path(name), *bytes);
    }
    // The test card as a source picture, with its alpha ramp when `alpha`.
    JxlSource Card(bool alpha) const
    {
        const std::string name = alpha ? "alpha.png" : "card.png";
        EXPECT_FALSE(test::MakeCardPng(scratch_.Path(), name, alpha).empty());
        const std::optional<Bitmap> card = DecodeFile(Path(name));
        JxlSource source;
        if (card) {
            source.width = card->width(), source.height = card->height();
            source.alpha = alpha;
            source.frames.push_back(Samples(*card, alpha));
        }
        return source;
    }
};

// Each picture against djxl's, within 1 of 255 on every channel. djxl is asked for 8 bits where the
// picture has 8 and for 16 where it has more: this version writes 10- and 12-bit PNGs wrongly, and
// no 16-bit PNG with alpha, so the deep pictures here are opaque.
TEST_F(JxlReader, MatchesDjxl)
{
    ASSERT_FALSE(test::MakeCardPng(scratch_.Path(), "card.png", false).empty());
    ASSERT_FALSE(test::MakeCardPng(scratch_.Path(), "alpha.png", true).empty());
    JxlSource deep = Card(false);
    deep.bits = 10, deep.lossless = false;
    Write("deep10.jxl", deep);
    deep.bits = 12, deep.lossless = true;
    Write("deep12.jxl", deep);
    const struct {
        const char* name;
        const char* encode;
        bool alpha;
        bool deep;
    } cases[] = {
        {"8-bit lossy", "cjxl -d 1 card.png out.jxl", false, false},
        {"8-bit alpha", "cjxl -d 1 alpha.png out.jxl", true, false},
        {"8-bit lossless alpha", "cjxl -d 0 alpha.png out.jxl", true, false},
        {"container", "cjxl -d 1 --container=1 card.png out.jxl", false, false},
        {"10-bit lossy", "cp deep10.jxl out.jxl", false, true},
        {"12-bit lossless", "cp deep12.jxl out.jxl", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.encode);
        Run(std::string("djxl --bits_per_sample=") + (c.deep ? "16" : "8") + " out.jxl ref.png");
        const std::optional<Bitmap> ours = DecodeFile(Path("out.jxl"));
        ASSERT_TRUE(ours);
        const test::Reference ref = test::ReadReference(scratch_.Path(), "ref.png");
        ASSERT_GT(ref.width, 0);
        EXPECT_LE(test::DifferenceFrom(*ours, ref), 1);
        EXPECT_EQ(ours->knownOpaque(), !c.alpha);
    }
}

TEST_F(JxlReader, TenBitSamplesAreRounded)
{
    JxlSource ramp;
    ramp.width = ramp.height = 32, ramp.bits = 10;
    ramp.frames.emplace_back();
    for (int v = 0; v < 1024; ++v)
        for (const int s : {v, 1023 - v, (v * 7) % 1024})
            ramp.frames[0].push_back(uint16_t((s * 65535 + 511) / 1023));
    Write("ramp.jxl", ramp);
    const std::optional<Bitmap> ours = DecodeFile(Path("ramp.jxl"));
    ASSERT_TRUE(ours);
    EXPECT_EQ(test::DifferenceFromRamp(*ours), 0);
}

// libjxl turns the picture by its coded orientation, as djxl shows it; nothing is left for the view
// to turn.
TEST_F(JxlReader, OrientationApplied)
{
    JxlSource card = Card(false);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        card.orientation = orientation;
        Write("out.jxl", card);
        Run("djxl out.jxl ref.png");
        const auto bytes = test::ReadBytes(Path("out.jxl"));
        EXPECT_EQ(ReadExifOrientation(Bytes(bytes)), 0u);
        std::optional<Bitmap> coded = DecodeBytes(Bytes(bytes));
        ASSERT_TRUE(coded);
        EXPECT_EQ(coded->orientation(), uint32_t(orientation));
        EXPECT_EQ(coded->width(), 64);
        const std::optional<Bitmap> ours = test::Upright(std::move(coded));
        ASSERT_TRUE(ours);
        EXPECT_EQ(ours->width(), orientation >= 5 ? 48 : 64);
        EXPECT_EQ(test::DifferenceFrom(*ours, test::ReadReference(scratch_.Path(), "ref.png")), 0);
    }
}

// The alpha flags of a JPEG XL's header as libjxl reads them; nothing when it reads no header.
std::optional<JxlBasicInfo> BasicInfo(const std::vector<uint8_t>& file)
{
    std::unique_ptr<JxlDecoder, decltype(&JxlDecoderDestroy)> decoder(JxlDecoderCreate(nullptr),
                                                                      &JxlDecoderDestroy);
    JxlBasicInfo info{};
    if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), file.data(), file.size()) != JXL_DEC_SUCCESS ||
        JxlDecoderProcessInput(decoder.get()) != JXL_DEC_BASIC_INFO ||
        JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
        return std::nullopt;
    return info;
}

// Premultiplied alpha is handed out straight, as every decoder's is: the picture's own straight
// samples, coded premultiplied at 16 bits, come back within rounding (no second multiplication).
// This libjxl's encoder writes straight alpha only, so the file is coded from premultiplied samples
// and then its header's one flag bit for them is found and set.
TEST_F(JxlReader, PremultipliedAlphaComesStraight)
{
    JxlSource source = Card(true);
    ASSERT_FALSE(source.frames.empty());
    source.bits = 16;
    std::vector<uint16_t>& samples = source.frames[0];
    for (size_t i = 0; i < samples.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            samples[i + c] = uint16_t((uint32_t{samples[i + c]} * samples[i + 3] + 32767) / 65535);
    const std::optional<std::vector<uint8_t>> coded = EncodeJxl(source);
    ASSERT_TRUE(coded);
    const std::optional<JxlBasicInfo> straight = BasicInfo(*coded);
    ASSERT_TRUE(straight);
    ASSERT_FALSE(straight->alpha_premultiplied);
    std::optional<std::vector<uint8_t>> premultiplied;
    for (size_t bit = 0; bit < std::min<size_t>(coded->size(), 80) * 8 && !premultiplied; ++bit) {
        std::vector<uint8_t> file = *coded;
        file[bit / 8] ^= uint8_t(1u << (bit % 8));
        const std::optional<JxlBasicInfo> info = BasicInfo(file);
        if (info && info->alpha_premultiplied && info->xsize == straight->xsize &&
            info->ysize == straight->ysize && info->alpha_bits == 16 && info->num_extra_channels == 1 &&
            info->bits_per_sample == 16 && info->orientation == straight->orientation)
            premultiplied = file;
    }
    ASSERT_TRUE(premultiplied);
    const std::optional<Bitmap> ours = DecodeBytes(Bytes(*premultiplied));
    ASSERT_TRUE(ours);
    EXPECT_LE(test::DifferenceFrom(*ours, test::ReadReference(scratch_.Path(), "alpha.png")), 1);
}

// A CMYK picture's black channel is joined to its CMY samples: the pixels are the plain ink
// formula's, and the inks go beside them for the file's CMYK profile, as a CMYK JPEG's or TIFF's
// do. Turned upright with the picture.
TEST_F(JxlReader, BlackChannelJoinsTheInks)
{
    const std::vector<uint8_t> profile = test::ReadBytes("/usr/share/color/icc/ghostscript/ps_cmyk.icc");
    ASSERT_FALSE(profile.empty());
    JxlSource source;
    source.width = 8, source.height = 4;
    source.icc = profile;
    source.orientation = 6;
    source.frames.emplace_back();
    source.black.emplace_back();
    // Inks (0 = none) of pixel (x, y): cyan across, magenta down, yellow fixed, black in a corner.
    const auto ink = [](int x, int y, int c) {
        const int inks[4] = {x * 36, y * 80, 100, x == 0 && y == 0 ? 200 : 20};
        return inks[c];
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            for (int c = 0; c < 3; ++c)
                source.frames[0].push_back(uint16_t((255 - ink(x, y, c)) * 257));
            source.black[0].push_back(uint16_t((255 - ink(x, y, 3)) * 257));
        }
    Write("cmyk.jxl", source);
    const std::optional<Bitmap> ours = test::Upright(DecodeFile(Path("cmyk.jxl")));
    ASSERT_TRUE(ours);
    ASSERT_EQ(ours->width(), 4);
    ASSERT_EQ(ours->height(), 8);
    const ColourDescription* colour = ours->colour();
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->icc, profile);
    EXPECT_TRUE(colour->cmykInverted);
    ASSERT_EQ(colour->cmyk.size(), ours->sizeBytes());
    int worstInk = 0, worstPixel = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // Orientation 6: coded pixel (x, y) shows at (3 - y, x).
            const int X = 3 - y, Y = x;
            const uint8_t* stored = colour->cmyk.data() + 4 * (size_t(Y) * 4 + size_t(X));
            uint8_t bgr[3];
            codec::CmykToBgr(unsigned(ink(x, y, 0)), unsigned(ink(x, y, 1)), unsigned(ink(x, y, 2)),
                             unsigned(ink(x, y, 3)), bgr);
            const auto p = test::Px(*ours, X, Y);
            for (int c = 0; c < 4; ++c)
                worstInk = std::max(worstInk, std::abs(stored[c] - (255 - ink(x, y, c))));
            for (int c = 0; c < 3; ++c)
                worstPixel = std::max(worstPixel, std::abs(p[c] - bgr[c]));
        }
    EXPECT_EQ(worstInk, 0);
    EXPECT_LE(worstPixel, 1);
}

// Frames come whole from the decoder; losslessly coded, each equals its source picture and djxl's
// frame (djxl writes an animation as an APNG whose first picture ImageMagick reads).
TEST_F(JxlReader, AnimationFramesDelaysLoopsAndWrapping)
{
    Run("convert -size 32x24 xc:red PNG24:a.png && convert -size 32x24 xc:blue -fill yellow -draw 'rectangle "
        "4,4 20,12' "
        "PNG24:b.png && convert -size 32x24 xc:'#208020' PNG24:c.png");
    JxlSource animation;
    animation.width = 32, animation.height = 24, animation.loops = 3;
    animation.durations = {80, 40, 250};
    for (const char* name : {"a.png", "b.png", "c.png"})
        animation.frames.push_back(Samples(*DecodeFile(Path(name)), false));
    Write("anim.jxl", animation);
    Run("djxl anim.jxl ref.png");
    const auto bytes = test::ReadBytes(Path("anim.jxl"));
    std::unique_ptr<FrameSequence> sequence = OpenFrameSequence(Bytes(bytes));
    ASSERT_TRUE(sequence);
    test::ExpectThreeFrames(*sequence, {80, 40, 250}, 3,
                            {test::ReadReference(scratch_.Path(), "a.png"),
                             test::ReadReference(scratch_.Path(), "b.png"),
                             test::ReadReference(scratch_.Path(), "c.png")},
                            0);
    const std::optional<DecodedFrame> frame = sequence->Frame(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(test::DifferenceFrom(frame->bitmap, test::ReadReference(scratch_.Path(), "ref.png")), 0);
    // An animation cjxl made from a GIF plays too; a still picture is no animation.
    Run("convert -delay 8 a.png b.png anim.gif && cjxl -d 0 anim.gif fromgif.jxl && cjxl -d 0 a.png "
        "still.jxl");
    std::unique_ptr<FrameSequence> fromGif = OpenFrameSequence(Bytes(test::ReadBytes(Path("fromgif.jxl"))));
    ASSERT_TRUE(fromGif);
    EXPECT_EQ(fromGif->FrameCount(), 2);
    EXPECT_FALSE(OpenFrameSequence(Bytes(test::ReadBytes(Path("still.jxl")))));
}

// Every frame of an animation comes turned by the file's orientation, like a still picture.
TEST_F(JxlReader, AnimationFramesComeUpright)
{
    JxlSource animation = Card(false);
    ASSERT_FALSE(animation.frames.empty());
    animation.frames.push_back(animation.frames[0]);
    for (uint16_t& sample : animation.frames[1])
        sample = uint16_t(65535 - sample);
    animation.durations = {50, 50};
    animation.orientation = 8;
    Write("anim.jxl", animation);
    Run("convert card.png -rotate 270 PNG24:ref0.png && convert card.png -negate -rotate 270 PNG24:ref1.png");
    std::unique_ptr<FrameSequence> sequence = OpenFrameSequence(Bytes(test::ReadBytes(Path("anim.jxl"))));
    ASSERT_TRUE(sequence);
    test::ExpectFramesMatch(*sequence, {0, 1, 0}, scratch_.Path(), 48, 0);
}

TEST_F(JxlReader, TruncatedOrDamagedFilesFailCleanly)
{
    ASSERT_FALSE(test::MakeCardPng(scratch_.Path(), "card.png", true).empty());
    Run("cjxl -d 1 card.png out.jxl && cjxl -d 1 --container=1 card.png boxed.jxl");
    // The bare codestream and the boxed container are parsed differently at the start, where the
    // helper changes bytes, so both layouts are tried.
    test::ExpectCleanFailures(test::ReadBytes(Path("out.jxl")));
    test::ExpectCleanFailures(test::ReadBytes(Path("boxed.jxl")));
    Run("convert -size 16x16 xc:red a.png && convert -size 16x16 xc:blue b.png && convert a.png b.png "
        "anim.gif && "
        "cjxl anim.gif anim.jxl");
    // An animation also has to open as a plain picture here, because the helper first decodes the
    // undamaged bytes that way; its damaged copies may then reach the frame reader too.
    test::ExpectCleanFailures(test::ReadBytes(Path("anim.jxl")));
}

// Our signature check, which tells a JPEG XL without loading libjxl, says what libjxl's says, for
// the two signatures whole, cut short and damaged.
TEST(JxlSignature, AgreesWithTheLibrary)
{
    const std::vector<uint8_t> container = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A, 0, 0};
    std::vector<std::vector<uint8_t>> heads = {{},           {0xFF}, {0xFF, 0x0A}, {0xFF, 0x0A, 0xFA},
                                               {0xFF, 0x0B}, {0x0A}};
    for (size_t n = 1; n <= container.size(); ++n)
        heads.emplace_back(container.begin(), container.begin() + static_cast<std::ptrdiff_t>(n));
    for (size_t i = 0; i < 12; ++i) {
        heads.push_back(container);
        heads.back()[i] ^= 0x40;
    }
    for (const std::vector<uint8_t>& head : heads) {
        SCOPED_TRACE(testing::PrintToString(head));
        EXPECT_EQ(codec::LooksLikeJxl(Bytes(head)),
                  JxlSignatureCheck(head.data(), head.size()) >= JXL_SIG_CODESTREAM);
    }
}

} // namespace
} // namespace lumo
