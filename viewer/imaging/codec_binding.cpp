#include "viewer/imaging/codec_port.h"

namespace lumo {
namespace {

class System final : public CodecPort {
  public:
    std::optional<Bitmap> DecodeWithWic(const std::string& path) const override
    {
        return lumo::DecodeWithWic(path);
    }
    std::optional<Bitmap> DecodeWithWic(Bytes bytes) const override { return lumo::DecodeWithWic(bytes); }
    std::optional<Bitmap> DecodeWithWic(const std::string& path, const ShownSize& shown) const override
    {
        return lumo::DecodeWithWic(path, shown);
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
    std::optional<std::vector<uint8_t>> BuildApngFrame(Bytes bytes, int frame, int code) const override
    {
        return lumo::BuildApngFrame(bytes, frame, code);
    }
    std::optional<WebPFrame> DecodeWebPFrame(Bytes bytes, int& subIndex) const override
    {
        return lumo::DecodeWebPFrame(bytes, subIndex);
    }
    std::optional<Bitmap> PickIconImage(Bytes bytes, int& subIndex, int& depth,
                                        int& lastSubIndex) const override
    {
        return lumo::PickIconImage(bytes, subIndex, depth, lastSubIndex);
    }
    int TiffPageCount(const std::string& path) const override { return lumo::TiffPageCount(path); }
    std::optional<Bitmap> PickTiffPage(Bytes bytes, int& subIndex, int& depth,
                                       int& lastSubIndex) const override
    {
        return lumo::PickTiffPage(bytes, subIndex, depth, lastSubIndex);
    }
};

} // namespace

const CodecPort& SystemCodecs()
{
    static const System codecs;
    return codecs;
}

} // namespace lumo
