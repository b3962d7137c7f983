// What the picture layer keeps of the shown picture besides its pixels, as the process that read
// the file says it: its record, where it stands among the file's frames, members and pages, the
// turn the loader set, what a plug-in put on the clipboard, and what playback needs.
#pragma once

#include <optional>
#include <string>

#include "viewer/core/animation_facts.h"
#include "viewer/core/picture_record.h"
#include "viewer/core/viewer_settings.h"

namespace lumo {

struct ViewTurn {
    int rotation = 0;
    bool mirror = false;
};

struct PictureFacts {
    PictureRecord record;
    int SubIndex = 0;
    int LastSubIndex = -1; // last member or icon image; -1 for every other file
    int HasAlpha = 0;      // 1: the alpha channel means something and the pixels are premultiplied
    FrameInfo Frame;
    std::u16string MemberName;
    std::optional<ViewTurn> turn; // the view's Rotation and Mirror as the loader set them
    ViewTurn exifTurn;            // what the Exif switch turned on would set (upright but for a JPEG)
    std::optional<std::u16string> clipboard;
    std::optional<AnimationFacts> animation; // when the file's bytes were kept for frame steps

    void ApplyTurn(ViewerSettings& settings) const
    {
        if (turn) {
            settings.Rotation = turn->rotation;
            settings.Mirror = turn->mirror;
        }
    }
};

} // namespace lumo
