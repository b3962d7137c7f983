// What playback needs to know of an animated file beyond its first frame, read where the file is
// parsed, so the process that plays it never reads the file's bytes.
#pragma once

#include <optional>

#include "viewer/core/geometry.h"

namespace lumo {

struct AnimationFacts {
    // A GIF's frame count and the extent its frames cover together.
    struct Gif {
        int count = 0;
        int right = 0;
        int bottom = 0;
        bool operator==(const Gif&) const = default;
    };
    std::optional<Gif> gif;
    std::optional<Size> webpCanvas; // a WebP's canvas
    bool apngAnimated = false;      // a PNG with an animation chunk
    bool operator==(const AnimationFacts&) const = default;
};

} // namespace lumo
