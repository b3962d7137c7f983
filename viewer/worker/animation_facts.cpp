/*
 * Runs the same bytes past a GIF, a WebP and a PNG reader in turn; a reader that returns nothing
 * leaves its field of the result at the default.
 */
#include "viewer/worker/animation_facts.h"

#include "viewer/imaging/codecs/codecs.h"

namespace lumo {

AnimationFacts ReadAnimationFacts(std::span<const uint8_t> fileBytes, int subIndex)
{
    AnimationFacts facts;
    if (const std::optional<GifExtent> gif = ReadGifExtent(fileBytes))
        facts.gif = AnimationFacts::Gif{gif->count, gif->right, gif->bottom};
    if (const std::optional<WebPCanvas> canvas = ReadWebPCanvas(fileBytes))
        facts.webpCanvas = Size{canvas->width, canvas->height};
    if (const std::optional<ApngMeta> meta = ParseApngChunks(fileBytes, subIndex))
        facts.apngAnimated = meta->animated;
    return facts;
}

} // namespace lumo
