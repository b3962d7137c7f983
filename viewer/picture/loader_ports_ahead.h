// The pictures kept ahead as the loader asks for them today, through its codec port and its
// plug-in pictures: a file decoded ahead is taken from the cache, everything else goes to the
// codecs as before. Once the loader takes a PicturesAhead itself, this goes.
#pragma once

#include "viewer/imaging/codec_port.h"
#include "viewer/imaging/plugin_host.h"
#include "viewer/picture/picture_cache.h"
#include "viewer/picture/picture_loader.h"

namespace lumo {

class CodecsTakingAhead : public CodecPort {
  public:
    CodecsTakingAhead(const CodecPort& codecs, const PictureCache& cache, const PictureLoader& loader)
        : codecs_(codecs), cache_(cache), loader_(loader)
    {
    }
    std::optional<Bitmap> DecodeWithWic(const std::string& path) const override;
    std::optional<Bitmap> DecodeWithWic(Bytes bytes) const override { return codecs_.DecodeWithWic(bytes); }
    std::optional<Bitmap> DecodeWithWic(const std::string& path, const ShownSize& shown) const override
    {
        return codecs_.DecodeWithWic(path, shown);
    }
    uint32_t ReadExifOrientation(Bytes bytes) const override { return codecs_.ReadExifOrientation(bytes); }
    bool OrientationToView(uint32_t orientation, int& rotation, bool& mirror) const override
    {
        return codecs_.OrientationToView(orientation, rotation, mirror);
    }
    int BmpSourceDepth(const std::string& path) const override { return codecs_.BmpSourceDepth(path); }
    int TiffSourceDepth(const std::string& path) const override { return codecs_.TiffSourceDepth(path); }
    std::optional<GifIndex> IndexGif(Bytes bytes) const override { return codecs_.IndexGif(bytes); }
    std::optional<GifFrameMeta> ReadGifFrameInfo(Bytes bytes, const GifIndex& index, int frame) const override
    {
        return codecs_.ReadGifFrameInfo(bytes, index, frame);
    }
    std::optional<std::vector<uint8_t>> BuildGifFrame(Bytes bytes, const GifIndex& index, int frame,
                                                      FrameInfo& info) const override
    {
        return codecs_.BuildGifFrame(bytes, index, frame, info);
    }
    std::optional<ApngMeta> ParseApngChunks(Bytes bytes, int& subIndex) const override
    {
        return codecs_.ParseApngChunks(bytes, subIndex);
    }
    std::optional<std::vector<uint8_t>> BuildApngFrame(Bytes bytes, int frame, int code) const override
    {
        return codecs_.BuildApngFrame(bytes, frame, code);
    }
    std::optional<WebPFrame> DecodeWebPFrame(Bytes bytes, int& subIndex) const override
    {
        return codecs_.DecodeWebPFrame(bytes, subIndex);
    }
    std::optional<Bitmap> PickIconImage(Bytes bytes, int& subIndex, int& depth,
                                        int& lastSubIndex) const override
    {
        return codecs_.PickIconImage(bytes, subIndex, depth, lastSubIndex);
    }
    int TiffPageCount(const std::string& path) const override { return codecs_.TiffPageCount(path); }
    std::optional<Bitmap> PickTiffPage(Bytes bytes, int& subIndex, int& depth,
                                       int& lastSubIndex) const override
    {
        return codecs_.PickTiffPage(bytes, subIndex, depth, lastSubIndex);
    }

  private:
    const CodecPort& codecs_;
    const PictureCache& cache_;
    const PictureLoader& loader_;
};

class PluginPicturesTakingAhead : public PluginPicturesAhead {
  public:
    explicit PluginPicturesTakingAhead(const PicturesAhead& ahead) : ahead_(ahead) {}
    std::optional<PluginPicture> Take(const std::string& path8, size_t module) const override
    {
        return ahead_.TakePluginPicture(path8, module);
    }

  private:
    const PicturesAhead& ahead_;
};

inline std::optional<Bitmap> CodecsTakingAhead::DecodeWithWic(const std::string& path) const
{
    bool failed = false;
    if (std::optional<Bitmap> ready = cache_.Take(path, &failed)) {
        return ready;
    }
    // A damaged file is not read again by the window: it decodes to nothing just the same.
    if (failed) {
        return std::nullopt;
    }
    // Not read ahead: the window waits for this decode, so it is reduced as far as it may be.
    if (const ShownSize shown = loader_.shownSize()) {
        return codecs_.DecodeWithWic(path, shown);
    }
    return codecs_.DecodeWithWic(path);
}

} // namespace lumo
