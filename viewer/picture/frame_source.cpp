#include "viewer/picture/frame_source.h"

namespace lumo {

std::optional<LoadedFrame> LoaderFrameSource::LoadFrame(int& subIndex)
{
    // A frame that fails would otherwise fall through to the codec layer, which decodes the
    // file's first picture, and that would be composed in the failed frame's place. Closing the
    // gate for the step keeps the previous picture instead.
    ViewerSettings settings = settings_;
    settings.WICExt.assign(1, '\x01'); // matches no extension
    state_.SubIndex = subIndex;
    std::optional<Bitmap> bitmap = LoadPicture(imaging_, record_, path_, settings, state_, 1);
    subIndex = state_.SubIndex;
    // Exif handling may have changed the view's turn, as on any load.
    settings_.Rotation = settings.Rotation;
    settings_.Mirror = settings.Mirror;
    if (!bitmap)
        return std::nullopt;
    return LoadedFrame{std::move(*bitmap), state_.Frame, state_.HasAlpha};
}

} // namespace lumo
