// The viewer's codec port: the codec layer, with every picture and frame it gives converted to
// the display's colours on its way out, so every route to pixels (files, read-ahead, archive
// members, frames, pages, icons) shows colours the same way while the codec layer itself stays
// free of state.
#include "viewer/imaging/codec_port.h"
#include "viewer/imaging/colour/colour_management.h"

namespace lumo {
namespace {

// An empty optional passes through untouched, so a decoder's refusal reaches the caller as it was.
// Otherwise the conversion works on the bitmap held here, and that same bitmap is handed on.
std::optional<Bitmap> Shown(std::optional<Bitmap> bitmap)
{
    if (bitmap)
        ViewerColours().ToDisplay(*bitmap);
    return bitmap;
}

// Serves any frame type with a `bitmap` member, here DecodedFrame and WebPFrame. Only the bitmap
// goes to the conversion; the frame's other fields stay as decoded.
template <typename Frame> std::optional<Frame> ShownFrame(std::optional<Frame> frame)
{
    if (frame)
        ViewerColours().ToDisplay(frame->bitmap);
    return frame;
}

// Frames of animated AVIF and JPEG XL, converted like every other picture.
class ShownSequence final : public FrameSequence {
  public:
    // `frames` must not be null: the methods below use it unchecked, and OpenFrameSequence tests
    // it before it builds this wrapper.
    explicit ShownSequence(std::unique_ptr<FrameSequence> frames) : frames_(std::move(frames)) {}
    bool Reads(Bytes bytes) const override { return frames_->Reads(bytes); }
    int FrameCount() const override { return frames_->FrameCount(); }
    std::optional<DecodedFrame> Frame(int& subIndex) override { return ShownFrame(frames_->Frame(subIndex)); }

  private:
    std::unique_ptr<FrameSequence> frames_;
};

// Calls that yield a picture or frame go through Shown or ShownFrame; those that yield numbers,
// metadata or file bytes are forwarded as they are. A new override that returns pixels needs the
// same wrapping, or its pictures would show in other colours than the rest.
class System final : public CodecPort {
  public:
    std::optional<Bitmap> DecodeWithWic(const std::string& path) const override
    {
        // The `lumo::` matters here and below: the bare name would find the member function first,
        // and the call would run into itself.
        return Shown(lumo::DecodeWithWic(path));
    }
    std::optional<Bitmap> DecodeWithWic(Bytes bytes) const override
    {
        return Shown(lumo::DecodeWithWic(bytes));
    }
    std::optional<Bitmap> DecodeWithWic(const std::string& path, const ShownSize& shown) const override
    {
        return Shown(lumo::DecodeWithWic(path, shown));
    }
    uint32_t ReadExifOrientation(Bytes bytes) const override { return lumo::ReadExifOrientation(bytes); }
    bool OrientationToView(uint32_t orientation, int& rotation, bool& mirror) const override
    {
        return lumo::OrientationToView(orientation, rotation, mirror);
    }
    int BmpSourceDepth(const std::string& path) const override { return lumo::BmpSourceDepth(path); }
    int TiffSourceDepth(const std::string& path) const override { return lumo::TiffSourceDepth(path); }
    std::optional<GifIndex> IndexGif(Bytes bytes) const override { return lumo::IndexGif(bytes); }
    std::optional<GifFrameMeta> ReadGifFrameInfo(Bytes bytes, const GifIndex& index, int frame) const override
    {
        return lumo::ReadGifFrameInfo(bytes, index, frame);
    }
    std::optional<std::vector<uint8_t>> BuildGifFrame(Bytes bytes, const GifIndex& index, int frame,
                                                      FrameInfo& info) const override
    {
        return lumo::BuildGifFrame(bytes, index, frame, info);
    }
    std::optional<ApngMeta> ParseApngChunks(Bytes bytes, int& subIndex) const override
    {
        return lumo::ParseApngChunks(bytes, subIndex);
    }
    // Gives the bytes of a PNG, not pixels, so there is nothing to convert yet. Its colour chunks
    // are still in it for whoever decodes it.
    std::optional<std::vector<uint8_t>> BuildApngFrame(Bytes bytes, int frame, int code) const override
    {
        return lumo::BuildApngFrame(bytes, frame, code);
    }
    std::optional<WebPFrame> DecodeWebPFrame(Bytes bytes, int& subIndex) const override
    {
        return ShownFrame(lumo::DecodeWebPFrame(bytes, subIndex));
    }
    std::optional<Bitmap> PickIconImage(Bytes bytes, int& subIndex, int& depth,
                                        int& lastSubIndex) const override
    {
        return Shown(lumo::PickIconImage(bytes, subIndex, depth, lastSubIndex));
    }
    int TiffPageCount(const std::string& path) const override { return lumo::TiffPageCount(path); }
    std::optional<Bitmap> PickTiffPage(Bytes bytes, int& subIndex, int& depth,
                                       int& lastSubIndex) const override
    {
        return Shown(lumo::PickTiffPage(bytes, subIndex, depth, lastSubIndex));
    }
    std::unique_ptr<FrameSequence> OpenFrameSequence(Bytes bytes) const override
    {
        std::unique_ptr<FrameSequence> frames = lumo::OpenFrameSequence(bytes);
        // Null has to stay null: a wrapper around it would look like an opened sequence and fail
        // on its first call.
        if (!frames)
            return nullptr;
        return std::make_unique<ShownSequence>(std::move(frames));
    }
};

} // namespace

const CodecPort& SystemCodecs()
{
    // Built on the first call, which the language makes thread-safe, and kept until the process
    // ends, so callers may hold on to the reference.
    static const System codecs;
    return codecs;
}

} // namespace lumo
