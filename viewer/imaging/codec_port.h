// The dispatcher reaches the picture decoders through this port, so that the order of its routes
// can be checked against decoders that only record what they were asked; the viewer itself always
// passes MakeDisplayCodecs(), which forwards to the codec layer.
#pragma once

#include "viewer/imaging/codecs/codecs.h"

namespace lumo {

class CodecPort {
  public:
    virtual ~CodecPort() = default;
    // May hand out a reduced picture when the options name a shown size (see the codec layer);
    // decoders that cannot shrink give the whole one.
    virtual std::optional<Bitmap> DecodeFile(const std::string& path,
                                             const DecodeOptions& options = {}) const = 0;
    virtual std::optional<Bitmap> DecodeBytes(Bytes bytes) const = 0;
    virtual uint32_t ReadExifOrientation(Bytes bytes) const = 0;
    virtual bool OrientationToView(uint32_t orientation, int& rotation, bool& mirror) const = 0;
    virtual int BmpSourceDepth(const std::string& path) const = 0;
    virtual int TiffSourceDepth(const std::string& path) const = 0;
    virtual std::optional<GifIndex> IndexGif(Bytes bytes) const = 0;
    virtual std::optional<GifFrameMeta> ReadGifFrameInfo(Bytes bytes, const GifIndex& index,
                                                         int frame) const = 0;
    virtual std::optional<std::vector<uint8_t>> BuildGifFrame(Bytes bytes, const GifIndex& index, int frame,
                                                              FrameInfo& info) const = 0;
    virtual std::optional<ApngMeta> ParseApngChunks(Bytes bytes, int& subIndex) const = 0;
    virtual std::optional<std::vector<uint8_t>> BuildApngFrame(Bytes bytes, int frame, int code) const = 0;
    virtual std::optional<WebPFrame> DecodeWebPFrame(Bytes bytes, int& subIndex) const = 0;
    virtual std::optional<Bitmap> PickIconImage(Bytes bytes, int& subIndex, int& depth,
                                                int& lastSubIndex) const = 0;
    virtual int TiffPageCount(const std::string& path) const = 0;
    virtual std::optional<Bitmap> PickTiffPage(Bytes bytes, int& subIndex, int& depth,
                                               int& lastSubIndex) const = 0;
    // Animated AVIF and JPEG XL come straight from the codec layer unless a port says otherwise.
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

// The codec layer behind the port with no colour conversion.
const CodecPort& SystemCodecs();

} // namespace lumo
