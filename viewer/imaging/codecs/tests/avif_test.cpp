#include "viewer/imaging/codecs/tests/reference_decode.h"

namespace lumo {
namespace {

class AvifReader : public test::ScratchTest {
  protected:
    std::optional<Bitmap> Decode(const std::string& name) const
    {
        return DecodeBytes(Bytes(test::ReadBytes(Path(name))));
    }
};

// Each picture against avifdec's PNG, within 1 of 255 on every channel (the reference is rounded
// from 16 bits where ours is rounded from the coded depth).
TEST_F(AvifReader, MatchesAvifdecAtEveryDepth)
{
    ASSERT_FALSE(test::MakeCardPng(scratch_.Path(), "card.png", false).empty());
    ASSERT_FALSE(test::MakeCardPng(scratch_.Path(), "alpha.png", true).empty());
    Run("convert card.png -depth 16 card16.png && convert alpha.png -depth 16 alpha16.png");
    Run("convert card.png -resize 128x128! card128.png");
    const struct {
        const char* name;
        const char* encode;
    } cases[] = {
        {"8-bit", "avifenc -s 10 card.png out.avif"},
        {"8-bit alpha", "avifenc -s 10 alpha.png out.avif"},
        {"8-bit 4:2:0", "avifenc -s 10 -y 420 card.png out.avif"},
        {"10-bit alpha", "avifenc -s 10 -d 10 alpha16.png out.avif"},
        {"12-bit", "avifenc -s 10 -d 12 card16.png out.avif"},
        {"2x2 grid", "avifenc -s 10 -g 2x2 card128.png out.avif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.encode);
        Run("avifdec out.avif ref.png");
        const std::optional<Bitmap> ours = DecodeFile(Path("out.avif"));
        ASSERT_TRUE(ours);
        const test::Reference ref = test::ReadReference(scratch_.Path(), "ref.png");
        ASSERT_GT(ref.width, 0);
        EXPECT_LE(test::DifferenceFrom(*ours, ref), 1);
        EXPECT_EQ(ours->knownOpaque(), std::string(c.name).find("alpha") == std::string::npos);
    }
}

// Deep samples are rounded to 8 bits, not cut: a lossless 10-bit ramp shows round(v * 255 / 1023).
TEST_F(AvifReader, TenBitSamplesAreRounded)
{
    test::WriteBytes(Path("ramp.ppm"), test::TenBitRampPpm());
    Run("convert ramp.ppm ramp.png && avifenc -l -d 10 ramp.png ramp.avif");
    const std::optional<Bitmap> ours = Decode("ramp.avif");
    ASSERT_TRUE(ours);
    EXPECT_EQ(test::DifferenceFromRamp(*ours), 0);
}

// The picture comes as the file says it is shown: cut to its clean aperture, then rotated and
// mirrored. heif-convert applies all three itself, so it is the reference; nothing is left for the
// view to turn.
TEST_F(AvifReader, CleanApertureRotationAndMirrorApplied)
{
    ASSERT_FALSE(test::MakeCardPng(scratch_.Path(), "card.png", false).empty());
    const char* const heifConvert = "heif-convert out.avif ref.png";
    const struct {
        const char* options;
        int width, height;
        const char* reference;
    } cases[] = {
        {"", 64, 48, heifConvert},
        {"--imir 1", 64, 48, heifConvert},
        {"--irot 2", 64, 48, heifConvert},
        {"--imir 0", 64, 48, heifConvert},
        {"--irot 1 --imir 0", 48, 64, heifConvert},
        {"--irot 3", 48, 64, heifConvert},
        {"--irot 1 --imir 1", 48, 64, heifConvert},
        {"--irot 1", 48, 64, heifConvert},
        {"-y 444 --crop 3,5,40,30", 40, 30, heifConvert},
        // The crop is taken from the coded picture, before the turn.
        {"-y 444 --crop 3,5,40,30 --irot 1 --imir 1", 30, 40, heifConvert},
        // An odd top edge inside 4:2:0 chroma, as a 480x270 picture cut to 480x256 has; avifenc
        // refuses to write one, so its 64x36 aperture is made 64x34 afterwards. heif-convert cuts
        // such a picture before its chroma is upsampled, shifting the colours half a row: the
        // reference is the whole coded picture, cut.
        {"-y 420 --clap 64,1,36,1,0,1,0,1", 64, 34,
         "avifdec out.avif whole.png && convert whole.png -crop 64x34+0+7 +repage ref.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        Run(std::string("avifenc -s 10 ") + c.options + " card.png out.avif");
        Run(c.reference);
        auto bytes = test::ReadBytes(Path("out.avif"));
        if (c.height == 34) {
            const char clap[] = "clap";
            const auto box = std::search(bytes.begin(), bytes.end(), clap, clap + 4);
            ASSERT_NE(box, bytes.end());
            box[4 + 8 + 3] = 34; // the low byte of the height's numerator
        }
        EXPECT_EQ(ReadExifOrientation(Bytes(bytes)), 0u);
        const std::optional<Bitmap> ours = test::Upright(DecodeBytes(Bytes(bytes)));
        ASSERT_TRUE(ours);
        EXPECT_EQ(ours->width(), c.width);
        EXPECT_EQ(ours->height(), c.height);
        EXPECT_LE(test::DifferenceFrom(*ours, test::ReadReference(scratch_.Path(), "ref.png")), 1);
    }
}

TEST_F(AvifReader, SequenceFramesDelaysAndWrapping)
{
    Run("convert -size 32x24 xc:red a.png && convert -size 32x24 xc:blue -fill yellow -draw 'rectangle 4,4 "
        "20,12' b.png"
        " && convert -size 32x24 xc:'#208020' c.png");
    Run("avifenc -s 10 --timescale 1000 --duration 80 a.png --duration 40 b.png --duration 250 c.png "
        "anim.avif");
    for (int k = 0; k < 3; ++k)
        Run("avifdec --index " + std::to_string(k) + " anim.avif ref" + std::to_string(k) + ".png");
    const auto bytes = test::ReadBytes(Path("anim.avif"));
    std::unique_ptr<FrameSequence> sequence = OpenFrameSequence(Bytes(bytes));
    ASSERT_TRUE(sequence);
    EXPECT_TRUE(sequence->Reads(Bytes(bytes)));
    // libavif of this version reads no loop count: every sequence repeats endlessly.
    test::ExpectThreeFrames(*sequence, {80, 40, 250}, 0,
                            {test::ReadReference(scratch_.Path(), "ref0.png"),
                             test::ReadReference(scratch_.Path(), "ref1.png"),
                             test::ReadReference(scratch_.Path(), "ref2.png")},
                            1);
    // A still picture is no sequence.
    Run("avifenc -s 10 a.png still.avif");
    EXPECT_FALSE(OpenFrameSequence(Bytes(test::ReadBytes(Path("still.avif")))));
}

// Every frame of a sequence comes turned as its track says, like a still picture.
TEST_F(AvifReader, SequenceFramesComeUpright)
{
    ASSERT_FALSE(test::MakeCardPng(scratch_.Path(), "card.png", false).empty());
    Run("convert card.png -negate PNG24:negated.png && convert card.png -rotate 270 PNG24:ref0.png && "
        "convert "
        "negated.png -rotate 270 PNG24:ref1.png");
    Run("avifenc -s 10 -l --irot 1 card.png negated.png anim.avif");
    std::unique_ptr<FrameSequence> sequence = OpenFrameSequence(Bytes(test::ReadBytes(Path("anim.avif"))));
    ASSERT_TRUE(sequence);
    test::ExpectFramesMatch(*sequence, {0, 1}, scratch_.Path(), 48, 2);
}

// Every cut of the file fails cleanly; so does any byte of the header changed.
TEST_F(AvifReader, TruncatedOrDamagedFilesFailCleanly)
{
    ASSERT_FALSE(test::MakeCardPng(scratch_.Path(), "card.png", true).empty());
    Run("avifenc -s 10 card.png out.avif");
    test::ExpectCleanFailures(test::ReadBytes(Path("out.avif")));
    Run("convert card.png -negate other.png && avifenc -s 10 card.png other.png anim.avif");
    test::ExpectCleanFailures(test::ReadBytes(Path("anim.avif")));
}

} // namespace
} // namespace lumo
