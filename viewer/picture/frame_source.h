// Frames of the current file through the decode port, for the animation.
#pragma once

#include <string>

#include "viewer/picture/animation.h"
#include "viewer/picture/decode_port.h"
#include "viewer/picture/picture_opener.h"

namespace lumo {

// Each frame is opened like any step within the file, going on from what was read of it; the
// facts of the shown picture follow the frame. With `ahead`, the next frame is asked for as soon as
// one comes, so it is on its way while this one shows, and taken from there when it is wanted.
class PortFrameSource : public FrameSource {
  public:
    PortFrameSource(DecodePort& port, PictureCache& cache, OpenAsk ask, ViewerSettings& settings,
                    PictureFacts& facts, PictureOpener* ahead = nullptr)
        : port_(port), cache_(cache), ask_(std::move(ask)), settings_(settings), facts_(facts), ahead_(ahead)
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
    PictureOpener* ahead_;
    PictureRecord record_;
};

} // namespace lumo
