// Playback prepared from the file's bytes, where they are at hand (the tests, the fuzz target and
// the in-process decode port): the facts are read from them here.
#include "viewer/picture/animation.h"
#include "viewer/worker/animation_facts.h"

namespace lumo {

void Animation::Prepare(AnimationFormat format, std::span<const uint8_t> fileBytes, int subIndex,
                        const FrameInfo& info, Bitmap& picture, const ViewerSettings& settings)
{
    Prepare(format, ReadAnimationFacts(fileBytes, subIndex), info, picture, settings, subIndex);
}

} // namespace lumo
