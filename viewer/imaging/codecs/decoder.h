// A decoder opened on one file: what the file says of its picture, and its frames, pages or icon
// images decoded one at a time. A reader that walks the file once for all its frames (a GIF's
// blocks, an animated AVIF's or JPEG XL's library state) keeps that walk here, so a viewer
// stepping through the frames holds the decoder, not the bytes and the walk beside them.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "viewer/core/geometry.h"
#include "viewer/imaging/codecs/codecs.h"

namespace lumo {

// A file's bytes, shared between the decoder that reads them and whoever else still needs them
// (the Exif reader, the animation player) without a second copy.
using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

struct FrameFacts {
    FrameInfo info;
    int depth = -1;        // the source's bits per pixel
    bool animated = false; // the file is an animation, its frames drawn one over another
};

class Decoder {
  public:
    virtual ~Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // The whole picture as coded (a reduced decode does not change it), before its own turn.
    Size size();
    // Frames, pages or icon images the file lists; a still picture's is 1, and 0 where a reader of
    // several finds none listed (a PNG without acTL, a GIF whose header cannot be read).
    int count();
    // Frame `index`'s facts read without decoding its pixels, where the format tells them there
    // (a GIF's blocks, a PNG's chunks).
    virtual std::optional<FrameFacts> Facts(int index)
    {
        (void)index;
        return std::nullopt;
    }
    // The file's colours, none when it says nothing that moves them away from sRGB.
    const ColourDescription* colour();
    // The turn the pixels are coded in, as an Exif orientation value (1: upright).
    uint32_t orientation();

    // Frame, page or icon image `index` (wrapped by the caller, see WrapFrame) with its frame facts,
    // straight-alpha BGRA as the codec layer's decoders give it. Nothing when it does not decode
    // or `options.cancel` was set meanwhile.
    std::optional<DecodedFrame> Decode(int index, const DecodeOptions& options = {});

  protected:
    Decoder() = default;
    virtual std::optional<DecodedFrame> DecodeFrame(int index, const DecodeOptions& options) = 0;
    // Readers of several pictures tell their count without decoding; a still has one.
    virtual int CountFrames() { return 1; }

  private:
    // The facts not told by CountFrames come with frame 0: asked before any decode, it is decoded
    // whole once and kept for the Decode that follows.
    void Learn();
    void Learned(const DecodedFrame& frame);

    struct Learnt {
        Size size;
        std::shared_ptr<const ColourDescription> colour;
        uint32_t orientation = 1;
    };
    std::optional<Learnt> facts_;
    std::optional<int> count_;
    std::optional<DecodedFrame> first_;
};

// A decoder over a file's bytes, which it shares with whoever else holds them.
class BytesDecoder : public Decoder {
  protected:
    explicit BytesDecoder(SharedBytes file) : file_(std::move(file)) {}
    Bytes bytes() const { return file_ ? Bytes(*file_) : Bytes{}; }

  private:
    SharedBytes file_;
};

// Frame facts of a single picture as a frame: its size, whether it may have alpha, and the
// source's depth where the format tells it.
std::optional<DecodedFrame> StillFrame(std::optional<Bitmap> bitmap, int depth = -1);

// A format of still pictures, each decoded whole by `DecodeWhole`; `ReadDepth` reads the source's
// depth.
inline int UnknownDepth(Bytes)
{
    return -1;
}
template <std::optional<Bitmap> (*DecodeWhole)(Bytes), int (*ReadDepth)(Bytes) = UnknownDepth>
class StillDecoder final : public BytesDecoder {
  public:
    explicit StillDecoder(SharedBytes file) : BytesDecoder(std::move(file)) {}

  private:
    std::optional<DecodedFrame> DecodeFrame(int, const DecodeOptions&) override
    {
        return StillFrame(DecodeWhole(bytes()), ReadDepth(bytes()));
    }
};

// A still picture, or the frames of an animation from a reader that `Open` makes once and that
// stays open across the steps (a frame may need the ones before it decoded).
template <bool (*IsAnimation)(Bytes), std::unique_ptr<FrameSequence> (*Open)(Bytes),
          std::optional<Bitmap> (*DecodeStill)(Bytes)>
class SequenceDecoder final : public BytesDecoder {
  public:
    explicit SequenceDecoder(SharedBytes file) : BytesDecoder(std::move(file))
    {
        if (IsAnimation(bytes()))
            frames_ = Open(bytes());
    }

  private:
    int CountFrames() override { return frames_ ? frames_->FrameCount() : 1; }

    std::optional<DecodedFrame> DecodeFrame(int index, const DecodeOptions&) override
    {
        if (frames_)
            return frames_->Frame(index);
        return StillFrame(DecodeStill(bytes()));
    }

    std::unique_ptr<FrameSequence> frames_;
};

} // namespace lumo
