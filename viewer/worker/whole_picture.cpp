/*
 * Decodes the file and, when the bitmap's orientation exceeds 1, has it turned; a failed decode or
 * failed turn yields nullopt.
 */
#include "viewer/worker/whole_picture.h"

#include <utility>

namespace lumo {

std::optional<Bitmap> UprightWhole(std::span<const DecoderEntry> decoders, const ColourManagement* colours,
                                   const std::string& path, const std::atomic<bool>* cancel)
{
    DecodeOptions options;
    options.cancel = cancel;
    std::optional<Bitmap> bitmap = DecodeShownFile(decoders, colours, path, options);
    if (!bitmap || bitmap->orientation() <= 1)
        return bitmap;
    // Read before the move below, which may empty the bitmap.
    const uint32_t orientation = bitmap->orientation();
    std::optional<Bitmap> upright = Orient(std::move(*bitmap), orientation);
    // Left unreset, a stale value could get the picture turned twice.
    if (upright)
        upright->SetOrientation(1);
    return upright;
}

} // namespace lumo
