// AVIF through libavif (AV1 decoded by dav1d): stills, grids and image sequences. libavif reads the
// clean aperture, rotation and mirror but applies none of them; every picture and frame is cut here
// and its turn reported, which the loader applies after the cut, as the format orders them. Samples deeper
// than 8 bits are converted to RGB at their own depth and then rounded to 8 bits.
#include <avif/avif.h>

#include <climits>
#include <cmath>
#include <new>

#include "viewer/imaging/codecs/heavy/decoders.h"

namespace lumo::codec::heavy {
namespace {

struct DecoderDelete {
    void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};
using DecoderPtr = std::unique_ptr<avifDecoder, DecoderDelete>;

// A decoder over `file`, parsed; the bytes must outlive it.
DecoderPtr OpenDecoder(Bytes file)
{
    DecoderPtr decoder(avifDecoderCreate());
    if (!decoder)
        return nullptr;
    decoder->maxThreads = DecoderThreads();
    // libavif allocates a grid's whole size before it decodes a tile.
    decoder->imageSizeLimit = static_cast<uint32_t>(kMaxBitmapPixels);
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    // Files that bend the rules a little (a missing pixi box, say) still show.
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    if (avifDecoderSetIOMemory(decoder.get(), file.data(), file.size()) != AVIF_RESULT_OK ||
        avifDecoderParse(decoder.get()) != AVIF_RESULT_OK)
        return nullptr;
    return decoder;
}

// The picture as it is to be shown but for its turn: the clean aperture cut out of the coded
// picture (in RGB, so an odd offset into subsampled chroma is no obstacle), its rotation and mirror
// named for the loader, which turns it after the cut.
std::optional<Bitmap> Present(Bitmap bitmap, const avifImage* image)
{
    if (image->transformFlags & AVIF_TRANSFORM_CLAP) {
        const avifCleanApertureBox& c = image->clap;
        CleanAperture clap;
        const uint32_t n[4] = {c.widthN, c.heightN, c.horizOffN, c.vertOffN};
        const uint32_t d[4] = {c.widthD, c.heightD, c.horizOffD, c.vertOffD};
        for (int i = 0; i < 4; ++i) {
            // The offsets are signed in the box; libavif keeps their bits unsigned.
            clap.numerator[i] = i < 2 ? int64_t{n[i]} : int64_t{static_cast<int32_t>(n[i])};
            clap.denominator[i] = i < 2 ? int64_t{d[i]} : int64_t{static_cast<int32_t>(d[i])};
        }
        HeifPresentation rect;
        // An aperture outside the picture is damage; the whole picture is shown.
        if (CleanApertureRect(clap, bitmap.width(), bitmap.height(), rect)) {
            std::optional<Bitmap> cut = Crop(std::move(bitmap), rect.left, rect.top, rect.width, rect.height);
            if (!cut)
                return std::nullopt;
            bitmap = std::move(*cut);
        }
    }
    const int angle = image->transformFlags & AVIF_TRANSFORM_IROT ? image->irot.angle : -1;
    const int mode = image->transformFlags & AVIF_TRANSFORM_IMIR ? image->imir.mode : -1;
    bitmap.SetOrientation(TurnAsExifOrientation(angle, mode));
    return bitmap;
}

std::optional<Bitmap> ToBitmap(const avifImage* image)
{
    if (image->width > INT_MAX || image->height > INT_MAX)
        return std::nullopt;
    std::optional<Bitmap> bitmap =
        Bitmap::Create(static_cast<int>(image->width), static_cast<int>(image->height));
    if (!bitmap)
        return std::nullopt;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    if (image->depth <= 8) {
        rgb.depth = 8;
        rgb.pixels = bitmap->data();
        rgb.rowBytes = static_cast<uint32_t>(bitmap->stride());
        if (avifImageYUVToRGB(image, &rgb) != AVIF_RESULT_OK)
            return std::nullopt;
    } else {
        rgb.depth = image->depth;
        const size_t samples = bitmap->sizeBytes();
        std::unique_ptr<uint16_t[]> wide(new (std::nothrow) uint16_t[samples]);
        if (!wide)
            return std::nullopt;
        rgb.pixels = reinterpret_cast<uint8_t*>(wide.get());
        rgb.rowBytes = static_cast<uint32_t>(bitmap->stride() * 2);
        if (avifImageYUVToRGB(image, &rgb) != AVIF_RESULT_OK)
            return std::nullopt;
        const DepthReducer reduce(static_cast<int>(image->depth));
        uint8_t* out = bitmap->data();
        for (size_t i = 0; i < samples; ++i)
            out[i] = reduce(wide[i]);
    }
    if (image->alphaPlane == nullptr)
        bitmap->MarkOpaque();
    return Present(std::move(*bitmap), image);
}

ColourDescription Describe(const avifImage* image)
{
    ColourDescription colour;
    colour.icc.assign(image->icc.data, image->icc.data + image->icc.size);
    colour.hasNclx = true;
    colour.primaries = image->colorPrimaries;
    colour.transfer = image->transferCharacteristics;
    colour.matrix = image->matrixCoefficients;
    colour.fullRange = image->yuvRange == AVIF_RANGE_FULL;
    return colour;
}

class AvifSequence final : public FrameSequence {
  public:
    explicit AvifSequence(Bytes file) : FrameSequence(file), decoder_(OpenDecoder(bytes()))
    {
        // Every frame of a sequence shares the one colour description of its track.
        if (decoder_)
            colour_ = std::make_shared<const ColourDescription>(Describe(decoder_->image));
    }
    bool Usable() const { return decoder_ && decoder_->imageCount >= 2; }
    int FrameCount() const override { return decoder_->imageCount; }

    std::optional<DecodedFrame> Frame(int subIndex) override
    {
        const int count = FrameCount();
        if (subIndex < 0 || subIndex >= count)
            return std::nullopt;
        // Playback asks for the frames in order; only a jump needs the seek from a key frame.
        const avifResult result = subIndex == decoder_->imageIndex + 1
                                      ? avifDecoderNextImage(decoder_.get())
                                      : avifDecoderNthImage(decoder_.get(), static_cast<uint32_t>(subIndex));
        if (result != AVIF_RESULT_OK)
            return std::nullopt;
        std::optional<Bitmap> bitmap = ToBitmap(decoder_->image);
        if (!bitmap)
            return std::nullopt;
        AttachColour(*bitmap, colour_);
        DecodedFrame frame;
        frame.frameCount = count;
        frame.hasAlpha = decoder_->image->alphaPlane != nullptr;
        FrameInfo& info = frame.info;
        info.width = bitmap->width(), info.height = bitmap->height();
        const double ms = std::round(decoder_->imageTiming.duration * 1000);
        info.delay = ms >= 1 && ms <= INT_MAX ? static_cast<int>(ms) : 100;
        info.code = 8;
        info.background = -1;
        frame.bitmap = std::move(*bitmap);
        return frame;
    }

  private:
    DecoderPtr decoder_;
    std::shared_ptr<const ColourDescription> colour_;
};

} // namespace

std::optional<Bitmap> DecodeAvif(Bytes file)
{
    DecoderPtr decoder = OpenDecoder(file);
    if (!decoder || avifDecoderNextImage(decoder.get()) != AVIF_RESULT_OK)
        return std::nullopt;
    std::optional<Bitmap> bitmap = ToBitmap(decoder->image);
    if (bitmap)
        AttachColour(*bitmap, Describe(decoder->image));
    return bitmap;
}

std::unique_ptr<FrameSequence> OpenAvifSequence(Bytes file)
{
    auto sequence = std::make_unique<AvifSequence>(file);
    if (!sequence->Usable())
        return nullptr;
    return sequence;
}

} // namespace lumo::codec::heavy

namespace lumo::codec::heavy {

std::unique_ptr<Decoder> CreateAvifDecoder(SharedBytes file)
{
    return std::make_unique<SequenceDecoder<LooksLikeAvifSequence, OpenAvifSequence, DecodeAvif>>(
        std::move(file));
}

} // namespace lumo::codec::heavy
