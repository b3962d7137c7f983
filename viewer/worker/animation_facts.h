// The animation facts of a file's bytes, for the process that plays it (see AnimationFacts).
#pragma once

#include <cstdint>
#include <span>

#include "viewer/core/animation_facts.h"

namespace lumo {

// Whatever of the three the bytes are: a GIF's extent, a WebP's canvas, a PNG's animation chunk
// (as frame `subIndex` reads it).
AnimationFacts ReadAnimationFacts(std::span<const uint8_t> fileBytes, int subIndex);

} // namespace lumo
