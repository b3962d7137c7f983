// Frames of the current file through the viewer's loader, for the animation.
#pragma once

#include <string>

#include "viewer/imaging/loader.h"
#include "viewer/picture/animation.h"

namespace lumo {

// Each frame goes through LoadPicture like any sub-item, reusing the file's bytes in `state`.
class LoaderFrameSource : public FrameSource {
  public:
    LoaderFrameSource(const Imaging& imaging, PictureState& state, std::u16string path,
                      ViewerSettings& settings, PictureRecord& record)
        : imaging_(imaging), state_(state), path_(std::move(path)), settings_(settings), record_(record)
    {
    }
    std::optional<LoadedFrame> LoadFrame(int& subIndex) override;

  private:
    Imaging imaging_; // a bundle of references, kept by value
    PictureState& state_;
    std::u16string path_;
    ViewerSettings& settings_;
    PictureRecord& record_;
};

} // namespace lumo
