// WebP, still or animated, through libwebp: the demuxer finds the frame, the mux object gives the
// animation's background and loop count, the decoder writes straight into the bitmap.
#include <algorithm>
#include <cmath>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/mux.h>

#include "platform/byte_reader.h"
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo {
namespace {

// Turns WebP bytes into BGRA bitmaps, with frame placement, timing and colour profile alongside.
// WebPDecoder decides once, when built, whether the data is a still: stills go through
// DecodeWebPStill, which can shrink while decoding, and everything else goes through
// DecodeWebPFrame, one frame at a time. Each entry point that needs the container parses the bytes
// again and shares no state with the others, so the bytes only have to outlive the call. The small
// deleters tie libwebp's objects to scopes, and their reverse order of destruction frees what
// depends on a demuxer before the demuxer itself.
struct DemuxDelete {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct MuxDelete {
    void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};
// The iterator itself sits on the caller's stack; this frees only what libwebp attached to it, so
// a unique_ptr can hold its address without deleting it.
struct IteratorRelease {
    void operator()(WebPIterator* i) const { WebPDemuxReleaseIterator(i); }
};
struct ChunkRelease {
    void operator()(WebPChunkIterator* i) const { WebPDemuxReleaseChunkIterator(i); }
};

// The file's ICCP chunk, which holds for every frame of an animation alike.
ColourDescription Describe(const WebPDemuxer* demux)
{
    ColourDescription colour;
    WebPChunkIterator chunk{};
    if (!(WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) ||
        !WebPDemuxGetChunk(demux, "ICCP", 1, &chunk))
        return colour;
    std::unique_ptr<WebPChunkIterator, ChunkRelease> release(&chunk);
    // The chunk points into memory the demuxer refers to, so the profile is copied out before the
    // iterator is released.
    colour.icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    return colour;
}

} // namespace

int WebPFrameCount(Bytes bytes)
{
    const WebPData data{bytes.data(), bytes.size()};
    const std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
    return demux ? static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT)) : 0;
}

std::optional<WebPFrame> DecodeWebPFrame(Bytes bytes, int index)
{
    const WebPData data{bytes.data(), bytes.size()};
    std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
    if (!demux)
        return std::nullopt;
    const int count = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT));
    WebPIterator iterator{};
    // libwebp numbers frames from 1 and takes 0 to mean the last one, so an index of -1 would
    // fetch a real frame if the range were not checked first.
    if (index < 0 || index >= count || !WebPDemuxGetFrame(demux.get(), index + 1, &iterator))
        return std::nullopt;
    std::unique_ptr<WebPIterator, IteratorRelease> release(&iterator);

    WebPFrame frame;
    frame.frameCount = count;
    frame.hasAlpha = iterator.has_alpha != 0;
    FrameInfo& info = frame.info;
    info.left = iterator.x_offset, info.top = iterator.y_offset;
    info.width = iterator.width, info.height = iterator.height;
    info.delay = iterator.duration == 0 ? 100 : iterator.duration;
    // The flags add up: a frame that is disposed to the background and not blended, in a file of
    // three frames, gets 1 + 2 + 8 = 11.
    info.code = (iterator.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND ? 1 : 0) |
                (iterator.blend_method == WEBP_MUX_NO_BLEND ? 2 : 0) | (count >= 2 ? 8 : 0);

    // The mux reads the same bytes without copying them; it lives only for this call.
    std::unique_ptr<WebPMux, MuxDelete> mux(WebPMuxCreate(&data, 0));
    WebPMuxAnimParams params{};
    // Where there are no animation parameters, as in a still, background and loop count keep the
    // defaults of FrameInfo.
    if (mux && WebPMuxGetAnimationParams(mux.get(), &params) == WEBP_MUX_OK) {
        // The file stores blue, green, red, alpha; read as one little-endian word that is
        // 0xAARRGGBB. Alpha is not used.
        const uint32_t bg = params.bgcolor;
        // Swaps red and blue and drops alpha: 0xFF112233 becomes 0x332211.
        info.background = static_cast<int32_t>((bg >> 16 & 0xFF) | (bg & 0xFF00) | (bg & 0xFF) << 16);
        info.loopCount = params.loop_count;
    }

    int w = 0, h = 0;
    // The bitmap takes the size of the frame's own image, which may be smaller than the canvas;
    // nothing is composed here, so the caller needs the offsets and flags in `info`.
    if (!WebPGetInfo(iterator.fragment.bytes, iterator.fragment.size, &w, &h))
        return std::nullopt;
    std::optional<Bitmap> bitmap = Bitmap::Create(w, h);
    if (!bitmap || !WebPDecodeBGRAInto(iterator.fragment.bytes, iterator.fragment.size, bitmap->data(),
                                       bitmap->sizeBytes(), static_cast<int>(bitmap->stride())))
        return std::nullopt;
    codec::AttachColour(*bitmap, Describe(demux.get()));
    frame.bitmap = std::move(*bitmap);
    return frame;
}

// Also false for data whose header cannot be read, which WebPDecoder then sends down the animation
// route, where a failed parse counts as 0 frames.
bool IsWebPStill(Bytes bytes)
{
    WebPBitstreamFeatures features{};
    return WebPGetFeatures(bytes.data(), bytes.size(), &features) == VP8_STATUS_OK && !features.has_animation;
}

namespace codec {

bool LooksLikeWebP(Bytes file)
{
    // The length test comes first because bytes 0 to 11 are read; bytes 4 to 7 hold the RIFF size
    // and are skipped.
    return file.size() >= 12 && std::equal(file.begin(), file.begin() + 4, "RIFF") &&
           std::equal(file.begin() + 8, file.begin() + 12, "WEBP");
}

std::optional<Bitmap> DecodeWebPStill(Bytes file, const DecodeOptions& options)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) ||
        WebPGetFeatures(file.data(), file.size(), &config.input) != VP8_STATUS_OK ||
        config.input.has_animation)
        return std::nullopt;
    const int width = config.input.width, height = config.input.height;
    int w = width, h = height;
    if (const ShownSize& shown = options.shown) {
        // One scale for both sides, the larger of the two the shown size needs.
        const Size need = shown(width, height);
        // For a 4000 x 3000 picture needed at 1000 x 500 the ratios are 0.25 and 0.167; 0.25 wins
        // and gives 1000 x 750, which covers both sides and keeps the proportions. A scale of 1 or
        // more leaves the full size, so nothing is enlarged here.
        const double scale = std::max(double(need.width) / width, double(need.height) / height);
        if (scale > 0 && scale < 1) {
            // Rounding up keeps a side from falling a fraction short of the need, and the clamp
            // keeps it between 1 and the coded size.
            w = std::clamp(static_cast<int>(std::ceil(width * scale)), 1, width);
            h = std::clamp(static_cast<int>(std::ceil(height * scale)), 1, height);
        }
    }
    std::optional<Bitmap> bitmap = Bitmap::Create(w, h);
    if (!bitmap)
        return std::nullopt;
    config.options.use_scaling = w != width || h != height ? 1 : 0;
    config.options.scaled_width = w;
    config.options.scaled_height = h;
    config.output.colorspace = MODE_BGRA;
    // With external memory libwebp writes into the bitmap's own buffer and does not own it, so
    // stride and size must describe that buffer exactly.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = bitmap->data();
    config.output.u.RGBA.stride = static_cast<int>(bitmap->stride());
    config.output.u.RGBA.size = bitmap->sizeBytes();
    const bool decoded = WebPDecode(file.data(), file.size(), &config) == VP8_STATUS_OK;
    // Runs before the result is tested so that success and failure both pass through it; the
    // pixels belong to the bitmap and stay.
    WebPFreeDecBuffer(&config.output);
    if (!decoded)
        return std::nullopt;
    if (!config.input.has_alpha)
        bitmap->MarkOpaque();
    if (config.options.use_scaling)
        bitmap->MarkReducedFrom(width, height);
    const WebPData data{file.data(), file.size()};
    // The decoder does not hand over the profile, so the container is parsed separately for it. If
    // that fails, the picture is still returned, without a colour description.
    if (std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data)); demux)
        AttachColour(*bitmap, Describe(demux.get()));
    return bitmap;
}

} // namespace codec

std::optional<WebPCanvas> ReadWebPCanvas(Bytes bytes)
{
    const WebPData data{bytes.data(), bytes.size()};
    std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
    if (!demux)
        return std::nullopt;
    return WebPCanvas{static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH)),
                      static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT))};
}

} // namespace lumo

namespace lumo::codec {
namespace {

// A still is scaled by libwebp as it decodes; an animation's frames come one at a time.
class WebPDecoder final : public BytesDecoder {
  public:
    // The base class is initialised before `still_`, so bytes() already refers to the moved-in
    // file here.
    explicit WebPDecoder(SharedBytes file) : BytesDecoder(std::move(file)), still_(IsWebPStill(bytes())) {}

  private:
    int CountFrames() override { return still_ ? 1 : WebPFrameCount(bytes()); }

    std::optional<DecodedFrame> DecodeFrame(int index, const DecodeOptions& options) override
    {
        // The options are not passed on: a frame of an animation is decoded at its coded size.
        if (!still_)
            return DecodeWebPFrame(bytes(), index);
        std::optional<DecodedFrame> frame = StillFrame(DecodeWebPStill(bytes(), options));
        // The same delay that DecodeWebPFrame gives a frame whose duration is 0.
        if (frame)
            frame->info.delay = 100;
        return frame;
    }

    bool still_;
};

} // namespace

std::unique_ptr<Decoder> CreateWebPDecoder(SharedBytes file)
{
    return std::make_unique<WebPDecoder>(std::move(file));
}

} // namespace lumo::codec
