// Decodes the file the user is likely to step to next on a thread of its own, so that the step
// finds its pixels ready. Only the codec layer's work is done ahead; which route a file takes is
// still decided when it is opened, and a file changed since it was read ahead is decoded again.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "viewer/imaging/codec_port.h"

namespace lumo {

class Preloader {
  public:
    explicit Preloader(const CodecPort& codecs);
    ~Preloader();
    Preloader(const Preloader&) = delete;
    Preloader& operator=(const Preloader&) = delete;

    // Reads `path` ahead, replacing a request that has not started.
    void Request(const std::string& path);
    // The pixels of `path` when they were read ahead and the file is unchanged since; waits for a
    // decode of that path in progress. Nothing otherwise.
    std::optional<Bitmap> Take(const std::string& path);

  private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        long seconds = 0;
        long nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> StampOf(const std::string& path);
    void Run();

    const CodecPort& codecs_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    std::string busy_;
    std::string readyPath_;
    std::optional<Stamp> readyStamp_;
    std::optional<Bitmap> ready_;
    bool stop_ = false;
    std::thread thread_;
};

// The codec layer with read-ahead: a file decoded ahead is taken from the preloader, everything
// else goes to the codecs as before.
class PreloadingCodecs : public CodecPort {
  public:
    PreloadingCodecs(const CodecPort& codecs, Preloader& preloader) : codecs_(codecs), preloader_(preloader) {}
    std::optional<Bitmap> DecodeWithWic(const std::string& path) const override;
    std::optional<Bitmap> DecodeWithWic(Bytes bytes) const override { return codecs_.DecodeWithWic(bytes); }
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
    std::optional<Bitmap> PickIconImage(Bytes bytes, int& subIndex, int& depth, int& lastSubIndex) const override
    {
        return codecs_.PickIconImage(bytes, subIndex, depth, lastSubIndex);
    }

  private:
    const CodecPort& codecs_;
    Preloader& preloader_;
};

} // namespace lumo
