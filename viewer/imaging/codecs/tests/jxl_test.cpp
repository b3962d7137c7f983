/*
 * Checks the JPEG XL reader against pictures whose right answer is known from a second source.
 * Inputs come either from cjxl or from EncodeJxl, which drives libjxl directly; the decoded result
 * is then compared with djxl's PNG output, the source PNG or a computed ramp. The fixture's Card
 * builds a source from a generated PNG and Write encodes it into the scratch folder, where the
 * shell tools and the decoder both find it. Sources must therefore be written before a command or
 * a decode names them.
 */
#include <jxl/encode.h>

#include "viewer/imaging/codecs/tests/reference_decode.h"

namespace lumo {
namespace {

// What libjxl's encoder is asked to write: cjxl can set no orientation or loop count, and this
// version misreads deep PPM input.
struct JxlSource {
    int width = 0, height = 0;
    // Depth the file declares and is coded at; the samples in `frames` stay 16-bit full range
    // whatever this says.
    int bits = 8;
    bool alpha = false;
    bool lossless = true;
    int orientation = 1;
    // 0 means the animation repeats without end, as libjxl defines it.
    int loops = 0;
    std::vector<std::vector<uint16_t>> frames; // full-range RGB(A) samples, one list per frame
    // A non-empty list makes the file an animation and must then hold an entry for every frame,
    // since EncodeJxl indexes it by frame number.
    std::vector<uint32_t> durations;           // in milliseconds; none for a still
};

// A picture's samples as JxlSource takes them.
std::vector<uint16_t> Samples(const Bitmap& picture, bool alpha)
{
    std::vector<uint16_t> out;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const auto p = test::Px(picture, x, y);
            // Px gives B, G, R, A, so the indices run backwards to store RGB. Multiplying by 257
            // maps 0..255 exactly onto 0..65535: 128 becomes 32896 and 255 becomes 65535.
            out.insert(out.end(), {uint16_t(p[2] * 257), uint16_t(p[1] * 257), uint16_t(p[0] * 257)});
            if (alpha)
                out.push_back(uint16_t(p[3] * 257));
        }
    return out;
}

// Configures the encoder, queues every frame, then drains the output into a growing buffer. Gives
// nothing as soon as a checked libjxl call fails; the unique_ptr frees the encoder on each of
// those paths, and the frame settings with it.
std::optional<std::vector<uint8_t>> EncodeJxl(const JxlSource& source)
{
    std::unique_ptr<JxlEncoder, decltype(&JxlEncoderDestroy)> encoder(JxlEncoderCreate(nullptr),
                                                                      &JxlEncoderDestroy);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(source.width), info.ysize = uint32_t(source.height);
    info.bits_per_sample = uint32_t(source.bits);
    // Alpha counts as an extra channel in libjxl, so it has to be declared here to match the
    // four-channel pixel format used below.
    info.num_extra_channels = source.alpha ? 1 : 0;
    info.alpha_bits = source.alpha ? uint32_t(source.bits) : 0;
    // Lossless coding needs the original colour space kept; otherwise libjxl converts to its own
    // XYB space and exact samples are lost.
    info.uses_original_profile = source.lossless ? JXL_TRUE : JXL_FALSE;
    info.orientation = static_cast<JxlOrientation>(source.orientation);
    if (!source.durations.empty()) {
        info.have_animation = JXL_TRUE;
        // 1000 ticks a second make one tick a millisecond, so durations can be passed on
        // unchanged.
        info.animation.tps_numerator = 1000;
        info.animation.tps_denominator = 1;
        info.animation.num_loops = uint32_t(source.loops);
    }
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS ||
        JxlEncoderSetColorEncoding(encoder.get(), &srgb) != JXL_ENC_SUCCESS)
        return std::nullopt;
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    if (source.lossless && JxlEncoderSetFrameLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS)
        return std::nullopt;
    const JxlPixelFormat format{source.alpha ? 4u : 3u, JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};
    for (size_t k = 0; k < source.frames.size(); ++k) {
        if (!source.durations.empty()) {
            JxlFrameHeader header;
            JxlEncoderInitFrameHeader(&header);
            // The header has to be set before the frame is added, because the frame takes the
            // settings as they stand at that moment.
            header.duration = source.durations[k];
            if (JxlEncoderSetFrameHeader(settings, &header) != JXL_ENC_SUCCESS)
                return std::nullopt;
        }
        const std::vector<uint16_t>& samples = source.frames[k];
        // The size is in bytes, two for each 16-bit sample.
        if (JxlEncoderAddImageFrame(settings, &format, samples.data(), samples.size() * 2) != JXL_ENC_SUCCESS)
            return std::nullopt;
    }
    // Tells the encoder that no more frames follow; without it the last frame could not be
    // finished and the stream would not end.
    JxlEncoderCloseInput(encoder.get());
    std::vector<uint8_t> out(4096);
    size_t used = 0;
    for (;;) {
        uint8_t* next = out.data() + used;
        size_t room = out.size() - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder.get(), &next, &room);
        // The encoder advances `next` past what it wrote. Keeping an offset rather than the
        // pointer matters because the resize below may move the buffer; with 4096 bytes filled,
        // the next round continues at offset 4096 of 8192.
        used = size_t(next - out.data());
        if (status == JXL_ENC_SUCCESS)
            break;
        if (status != JXL_ENC_NEED_MORE_OUTPUT)
            return std::nullopt;
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

class JxlReader : public test::ScratchTest {
  protected:
    void Write(const std::string& name, const JxlSource& source) const
    {
        const std::optional<std::vector<uint8_t>> bytes = EncodeJxl(source);
        // A failed assertion leaves only this function, so the calling test goes on without the
        // file.
        ASSERT_TRUE(bytes);
        test::WriteBytes(Path(name), *bytes);
    }
    // The test card as a source picture, with its alpha ramp when `alpha`.
    JxlSource Card(bool alpha) const
    {
        const std::string name = alpha ? "alpha.png" : "card.png";
        EXPECT_FALSE(test::MakeCardPng(scratch_.Path(), name, alpha).empty());
        const std::optional<Bitmap> card = DecodeWithWic(Path(name));
        JxlSource source;
        // If the PNG cannot be read, the source stays at 0 x 0 without frames.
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
    // The same source is reused for both deep files, so depth and mode are both set again before
    // the second write.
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
        const std::optional<Bitmap> ours = DecodeWithWic(Path("out.jxl"));
        ASSERT_TRUE(ours);
        const test::Reference ref = test::ReadReference(scratch_.Path(), "ref.png");
        // ReadReference reports failure as width 0, so this stops the case before an empty picture
        // is compared.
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
    // 32 x 32 gives 1024 pixels, one for each 10-bit value on every channel; 7 is odd, so v * 7
    // modulo 1024 also reaches each value once. Value 512 is stored as 32800, which goes back to
    // 512 at 10 bits and must show as 128: 512 * 255 / 1023 is 127.6, and cutting would give 127.
    for (int v = 0; v < 1024; ++v)
        for (const int s : {v, 1023 - v, (v * 7) % 1024})
            ramp.frames[0].push_back(uint16_t((s * 65535 + 511) / 1023));
    Write("ramp.jxl", ramp);
    const std::optional<Bitmap> ours = DecodeWithWic(Path("ramp.jxl"));
    ASSERT_TRUE(ours);
    EXPECT_EQ(test::DifferenceFromRamp(*ours), 0);
}

// The coded orientation reaches the view as its Exif value; the pixels stay as coded. djxl applies
// the orientation itself, so it is the reference of every turn.
TEST_F(JxlReader, OrientationAsTheViewTurns)
{
    JxlSource card = Card(false);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        card.orientation = orientation;
        Write("out.jxl", card);
        Run("djxl out.jxl ref.png");
        const auto bytes = test::ReadBytes(Path("out.jxl"));
        // JPEG XL numbers its orientations as Exif does, so the value needs no translation.
        EXPECT_EQ(ReadExifOrientation(Bytes(bytes)), uint32_t(orientation));
        const std::optional<Bitmap> ours = DecodeWithWic(Bytes(bytes));
        ASSERT_TRUE(ours);
        EXPECT_EQ(test::DifferenceFrom(*ours, test::ReadReference(scratch_.Path(), "card.png")),
                  0); // as coded
        EXPECT_EQ(test::DifferenceFrom(test::Turned(*ours, uint32_t(orientation)),
                                       test::ReadReference(scratch_.Path(), "ref.png")),
                  0);
    }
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
        animation.frames.push_back(Samples(*DecodeWithWic(Path(name)), false));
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
    // Frame takes its index by reference and may write back the one it settled on, hence a
    // variable instead of a literal.
    int first = 0;
    const std::optional<DecodedFrame> frame = sequence->Frame(first);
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

} // namespace
} // namespace lumo
