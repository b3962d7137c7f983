// JPEG XL through libjxl: stills and animations. libjxl keeps every picture as coded and its
// orientation is reported (the loader turns it); the decoder hands out straight alpha where the file stores
// it premultiplied, and composes animation frames onto the canvas itself, so every frame it gives is whole.
// Samples arrive as 8 bits, which libjxl rounds from its own floating-point pixels. A CMYK picture comes as
// its CMY samples with the black in an extra channel; both are joined here, as the other CMYK formats' inks
// are.
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <climits>
#include <cmath>
#include <vector>

#include "viewer/imaging/codecs/cmyk.h"
#include "viewer/imaging/codecs/heavy/decoders.h"

namespace lumo::codec::heavy {
namespace {

struct DecoderDelete {
    void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
struct RunnerDelete {
    void operator()(void* r) const { JxlThreadParallelRunnerDestroy(r); }
};
using DecoderPtr = std::unique_ptr<JxlDecoder, DecoderDelete>;
using RunnerPtr = std::unique_ptr<void, RunnerDelete>;

constexpr JxlPixelFormat kRgba8{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
constexpr JxlPixelFormat kOne8{1, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};

// Where the RGBA runs libjxl hands over go, as BGRA. Runs may come from several threads at once,
// each with pixels of its own, so the target is plain memory fetched once beforehand.
struct Target {
    uint8_t* pixels = nullptr;
    size_t width = 0, height = 0;
};

void StoreRun(void* opaque, size_t x, size_t y, size_t count, const void* pixels)
{
    const auto* target = static_cast<const Target*>(opaque);
    if (y >= target->height || x > target->width || count > target->width - x)
        return;
    const auto* in = static_cast<const uint8_t*>(pixels);
    uint8_t* out = target->pixels + 4 * (y * target->width + x);
    for (size_t i = 0; i < count; ++i, in += 4, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
    }
}

// A decoder over `file` (which must outlive it) for the events asked, with one worker per core
// when `threaded`; opening again starts a new decoder on the same workers.
struct Reader {
    RunnerPtr runner; // outlives the decoder that uses it
    DecoderPtr decoder;

    bool Open(Bytes file, int events, bool threaded)
    {
        decoder.reset(JxlDecoderCreate(nullptr));
        if (!decoder)
            return false;
        if (threaded) {
            if (!runner)
                runner.reset(JxlThreadParallelRunnerCreate(nullptr, static_cast<size_t>(DecoderThreads())));
            if (!runner || JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner,
                                                       runner.get()) != JXL_DEC_SUCCESS)
                return false;
        }
        if (JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS ||
            JxlDecoderSetUnpremultiplyAlpha(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
            JxlDecoderSetKeepOrientation(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
            JxlDecoderSetInput(decoder.get(), file.data(), file.size()) != JXL_DEC_SUCCESS)
            return false;
        JxlDecoderCloseInput(decoder.get());
        return true;
    }
};

// The canvas as libjxl hands it out: as coded, the orientation (whose values are Exif's) beside it.
std::optional<Bitmap> CanvasFor(const JxlBasicInfo& info)
{
    if (info.xsize > INT_MAX || info.ysize > INT_MAX)
        return std::nullopt;
    std::optional<Bitmap> canvas = Bitmap::Create(static_cast<int>(info.xsize), static_cast<int>(info.ysize));
    if (canvas)
        canvas->SetOrientation(static_cast<uint32_t>(info.orientation));
    return canvas;
}

// The extra channel that holds a CMYK picture's black, -1 for none.
int BlackChannel(JxlDecoder* decoder, const JxlBasicInfo& info)
{
    for (uint32_t i = 0; i < info.num_extra_channels; ++i) {
        JxlExtraChannelInfo extra{};
        if (JxlDecoderGetExtraChannelInfo(decoder, i, &extra) == JXL_DEC_SUCCESS &&
            extra.type == JXL_CHANNEL_BLACK)
            return static_cast<int>(i);
    }
    return -1;
}

// A CMYK picture's pixels from its CMY samples (in the bitmap as B = Y, G = M, R = C) and its black.
// JPEG XL stores inks inverted, 0 being full ink. With a CMYK profile the inks go beside the pixels
// for colour management; a profile of any other kind says nothing about them and is dropped.
bool JoinBlack(Bitmap& bitmap, const std::vector<uint8_t>& black, ColourDescription& colour)
{
    const size_t pixels = static_cast<size_t>(bitmap.width()) * static_cast<size_t>(bitmap.height());
    if (black.size() != pixels)
        return false;
    const bool keepInks = IsCmykProfile(colour.icc);
    const bool opaque = bitmap.knownOpaque();
    if (keepInks) {
        try {
            colour.cmyk.resize(pixels * 4);
        } catch (const std::bad_alloc&) {
            return false;
        }
        colour.cmykInverted = true;
    } else {
        colour.icc.clear();
    }
    uint8_t* p = bitmap.data();
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        const uint8_t c = p[2], m = p[1], y = p[0], k = black[i];
        if (keepInks) {
            uint8_t* ink = colour.cmyk.data() + 4 * i;
            ink[0] = c, ink[1] = m, ink[2] = y, ink[3] = k;
        }
        CmykToBgr(255u - c, 255u - m, 255u - y, 255u - k, p);
    }
    if (opaque)
        bitmap.MarkOpaque();
    return true;
}

// The profile of the samples as the decoder gives them (for a picture coded in XYB, the colours it
// was encoded from).
void ReadProfile(JxlDecoder* decoder, ColourDescription& colour)
{
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size == 0)
        return;
    colour.icc.resize(size);
    if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, colour.icc.data(),
                                       size) != JXL_DEC_SUCCESS)
        colour.icc.clear();
}

// Runs the decoder to the end of the next whole frame, which lands in `bitmap`, and a CMYK picture's
// black in `black` (left empty for any other). False on any error, truncation or the end of the
// file.
bool DecodeNextFrame(JxlDecoder* decoder, std::optional<Bitmap>& bitmap, std::vector<uint8_t>& black,
                     JxlBasicInfo& info, ColourDescription* colour)
{
    Target target;
    black.clear();
    for (;;) {
        switch (JxlDecoderProcessInput(decoder)) {
        case JXL_DEC_BASIC_INFO:
            if (JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS)
                return false;
            break;
        case JXL_DEC_COLOR_ENCODING:
            if (colour)
                ReadProfile(decoder, *colour);
            break;
        case JXL_DEC_FRAME:
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            bitmap = CanvasFor(info);
            size_t needed = 0;
            if (!bitmap || JxlDecoderImageOutBufferSize(decoder, &kRgba8, &needed) != JXL_DEC_SUCCESS ||
                needed != bitmap->sizeBytes())
                return false;
            target = {bitmap->data(), static_cast<size_t>(bitmap->width()),
                      static_cast<size_t>(bitmap->height())};
            if (JxlDecoderSetImageOutCallback(decoder, &kRgba8, StoreRun, &target) != JXL_DEC_SUCCESS)
                return false;
            if (const int k = BlackChannel(decoder, info); k >= 0) {
                try {
                    black.resize(static_cast<size_t>(bitmap->width()) *
                                 static_cast<size_t>(bitmap->height()));
                } catch (const std::bad_alloc&) {
                    return false;
                }
                if (JxlDecoderSetExtraChannelBuffer(decoder, &kOne8, black.data(), black.size(),
                                                    static_cast<uint32_t>(k)) != JXL_DEC_SUCCESS)
                    return false;
            }
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            if (!bitmap)
                return false;
            if (info.alpha_bits == 0)
                bitmap->MarkOpaque();
            return true;
        default: // an error, a truncated file or the end of it
            return false;
        }
    }
}

constexpr int kFrameEvents = JXL_DEC_BASIC_INFO | JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE;

class JxlAnimation final : public FrameSequence {
  public:
    explicit JxlAnimation(Bytes file) : FrameSequence(file) {}

    // Walks the frame headers once for the count and the delays; no pixels are decoded.
    bool Open()
    {
        Reader walk;
        if (!walk.Open(bytes(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME, false))
            return false;
        for (;;) {
            const JxlDecoderStatus status = JxlDecoderProcessInput(walk.decoder.get());
            if (status == JXL_DEC_BASIC_INFO) {
                if (JxlDecoderGetBasicInfo(walk.decoder.get(), &info_) != JXL_DEC_SUCCESS ||
                    !info_.have_animation)
                    return false;
            } else if (status == JXL_DEC_COLOR_ENCODING) {
                ColourDescription colour;
                ReadProfile(walk.decoder.get(), colour);
                colour_ = std::make_shared<const ColourDescription>(std::move(colour));
            } else if (status == JXL_DEC_FRAME) {
                JxlFrameHeader header{};
                if (JxlDecoderGetFrameHeader(walk.decoder.get(), &header) != JXL_DEC_SUCCESS)
                    return false;
                delays_.push_back(DelayOf(header));
            } else {
                break; // the end, or damage after the frames read so far
            }
        }
        return delays_.size() >= 2 && reader_.Open(bytes(), kFrameEvents, true);
    }

    int FrameCount() const override { return static_cast<int>(delays_.size()); }

    std::optional<DecodedFrame> Frame(int subIndex) override
    {
        const int count = FrameCount();
        if (subIndex < 0 || subIndex >= count)
            return std::nullopt;
        if (subIndex != next_) {
            // Frames depend on the ones before: a jump starts a decoder over from the top, which
            // libjxl lets skip the frames in between cheaply. (A rewound decoder of this libjxl
            // version ends at once instead of starting again.)
            if (!reader_.Open(bytes(), kFrameEvents, true))
                return std::nullopt;
            JxlDecoderSkipFrames(reader_.decoder.get(), static_cast<size_t>(subIndex));
        }
        next_ = -1; // unknown until this frame is through
        std::optional<Bitmap> bitmap;
        std::vector<uint8_t> black;
        if (!DecodeNextFrame(reader_.decoder.get(), bitmap, black, info_, nullptr))
            return std::nullopt;
        next_ = subIndex + 1;
        if (black.empty()) {
            AttachColour(*bitmap, colour_);
        } else {
            // Each frame has inks of its own beside the file's profile.
            ColourDescription colour = colour_ ? *colour_ : ColourDescription{};
            if (!JoinBlack(*bitmap, black, colour))
                return std::nullopt;
            AttachColour(*bitmap, std::move(colour));
        }
        DecodedFrame frame;
        frame.frameCount = count;
        frame.hasAlpha = info_.alpha_bits > 0;
        FrameInfo& info = frame.info;
        info.width = bitmap->width(), info.height = bitmap->height();
        info.delay = delays_[static_cast<size_t>(subIndex)];
        info.code = 8;
        info.background = -1;
        info.loopCount = static_cast<int>(std::min<uint32_t>(info_.animation.num_loops, INT_MAX));
        frame.bitmap = std::move(*bitmap);
        return frame;
    }

  private:
    int DelayOf(const JxlFrameHeader& header) const
    {
        const JxlAnimationHeader& a = info_.animation;
        if (a.tps_numerator == 0)
            return 100;
        const double ms = std::round(1000.0 * header.duration * a.tps_denominator / a.tps_numerator);
        return ms >= 1 && ms <= INT_MAX ? static_cast<int>(ms) : 100;
    }

    JxlBasicInfo info_{};
    std::shared_ptr<const ColourDescription> colour_;
    std::vector<int> delays_;
    Reader reader_;
    int next_ = 0; // the frame the decoder gives next
};

} // namespace

std::optional<Bitmap> DecodeJxl(Bytes file)
{
    Reader reader;
    if (!reader.Open(file, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE, true))
        return std::nullopt;
    std::optional<Bitmap> bitmap;
    std::vector<uint8_t> black;
    JxlBasicInfo info{};
    ColourDescription colour;
    if (!DecodeNextFrame(reader.decoder.get(), bitmap, black, info, &colour))
        return std::nullopt;
    if (!black.empty() && !JoinBlack(*bitmap, black, colour))
        return std::nullopt;
    AttachColour(*bitmap, std::move(colour));
    return bitmap;
}

std::unique_ptr<FrameSequence> OpenJxlAnimation(Bytes file)
{
    auto animation = std::make_unique<JxlAnimation>(file);
    if (!animation->Open())
        return nullptr;
    return animation;
}

namespace {

std::optional<JxlBasicInfo> ReadBasicInfo(Bytes file)
{
    Reader reader;
    if (!reader.Open(file, JXL_DEC_BASIC_INFO, false) ||
        JxlDecoderProcessInput(reader.decoder.get()) != JXL_DEC_BASIC_INFO)
        return std::nullopt;
    JxlBasicInfo info{};
    if (JxlDecoderGetBasicInfo(reader.decoder.get(), &info) != JXL_DEC_SUCCESS)
        return std::nullopt;
    return info;
}

} // namespace

bool LooksLikeJxlAnimation(Bytes head)
{
    if (!LooksLikeJxl(head))
        return false;
    const std::optional<JxlBasicInfo> info = ReadBasicInfo(head);
    return info && info->have_animation;
}

} // namespace lumo::codec::heavy

namespace lumo::codec::heavy {

std::unique_ptr<Decoder> CreateJxlDecoder(SharedBytes file)
{
    return std::make_unique<SequenceDecoder<LooksLikeJxl, OpenJxlAnimation, DecodeJxl>>(std::move(file));
}

} // namespace lumo::codec::heavy
