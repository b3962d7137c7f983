// The dispatcher reaches the picture decoders through this port, so that the order of its routes
// can be checked against decoders that only record what they were asked; the viewer itself always
// passes MakeDisplayCodecs(), which forwards to the codec layer.
#pragma once

#include "viewer/imaging/codecs/codecs.h"

namespace lumo {

// Each call defaults to the codec layer itself, converting nothing; a port overrides what it
// changes.
class CodecPort {
  public:
    virtual ~CodecPort() = default;
    // May hand out a reduced picture when the options name a shown size (see the codec layer);
    // decoders that cannot shrink give the whole one.
    virtual std::optional<Bitmap> DecodeFile(const std::string& path, const DecodeOptions& options = {}) const
    {
        return lumo::DecodeFile(path, options);
    }
    virtual std::optional<Bitmap> DecodeBytes(Bytes bytes) const { return lumo::DecodeBytes(bytes); }
    virtual uint32_t ReadExifOrientation(Bytes bytes) const { return lumo::ReadExifOrientation(bytes); }
    virtual bool OrientationToView(uint32_t orientation, int& rotation, bool& mirror) const
    {
        return lumo::OrientationToView(orientation, rotation, mirror);
    }
    virtual int BmpSourceDepth(const std::string& path) const { return lumo::BmpSourceDepth(path); }
    virtual int TiffSourceDepth(const std::string& path) const { return lumo::TiffSourceDepth(path); }
    virtual std::optional<GifIndex> IndexGif(Bytes bytes) const { return lumo::IndexGif(bytes); }
    virtual std::optional<GifFrameMeta> ReadGifFrameInfo(Bytes bytes, const GifIndex& index, int frame) const
    {
        return lumo::ReadGifFrameInfo(bytes, index, frame);
    }
    virtual std::optional<GifFrameFile> BuildGifFrame(Bytes bytes, const GifIndex& index, int frame) const
    {
        return lumo::BuildGifFrame(bytes, index, frame);
    }
    virtual int ApngFrameCount(Bytes bytes) const { return lumo::ApngFrameCount(bytes); }
    virtual std::optional<ApngMeta> ParseApngChunks(Bytes bytes, int frame) const
    {
        return lumo::ParseApngChunks(bytes, frame);
    }
    virtual std::optional<std::vector<uint8_t>> BuildApngFrame(Bytes bytes, int frame, int code) const
    {
        return lumo::BuildApngFrame(bytes, frame, code);
    }
    virtual int WebPFrameCount(Bytes bytes) const { return lumo::WebPFrameCount(bytes); }
    virtual std::optional<WebPFrame> DecodeWebPFrame(Bytes bytes, int index) const
    {
        return lumo::DecodeWebPFrame(bytes, index);
    }
    virtual int IconImageCount(Bytes bytes) const { return lumo::IconImageCount(bytes); }
    virtual std::optional<DecodedFrame> PickIconImage(Bytes bytes, int index) const
    {
        return lumo::PickIconImage(bytes, index);
    }
    virtual int TiffPageCount(const std::string& path) const { return lumo::TiffPageCount(path); }
    virtual std::optional<DecodedFrame> PickTiffPage(Bytes bytes, int index) const
    {
        return lumo::PickTiffPage(bytes, index);
    }
    virtual std::unique_ptr<FrameSequence> OpenFrameSequence(Bytes bytes) const
    {
        return lumo::OpenFrameSequence(bytes);
    }
};

class ColourManagement;

// The codec layer behind the port, every picture and frame it gives converted to the display's
// colours by `colours` (none: left as decoded, colour description attached). Whoever owns the
// colour management keeps it alive as long as the port.
std::unique_ptr<CodecPort> MakeDisplayCodecs(const ColourManagement* colours);

} // namespace lumo
