// Frames of the current file through the decode port, for the animation.
#pragma once

#include <string>

#include "viewer/picture/animation.h"
#include "viewer/picture/decode_port.h"

namespace lumo {

// Each frame is opened like any step within the file, going on from what was read of it; the
// facts of the shown picture follow the frame.
class PortFrameSource : public FrameSource {
  public:
    PortFrameSource(DecodePort& port, PictureCache& cache, OpenAsk ask, ViewerSettings& settings,
                    PictureFacts& facts)
        : port_(port), cache_(cache), ask_(std::move(ask)), settings_(settings), facts_(facts)
    {
    }
    std::optional<LoadedFrame> LoadFrame(int& subIndex) override;
    // The record of the last frame loaded.
    const PictureRecord& record() const { return record_; }

  private:
    DecodePort& port_;
    PictureCache& cache_;
    OpenAsk ask_;
    ViewerSettings& settings_;
    PictureFacts& facts_;
    PictureRecord record_;
};

} // namespace lumo
