#include "viewer/picture/picture_scaler.h"

#include <utility>

namespace lumo {

void PictureScaler::SetView(const ViewerSettings& settings, Size fullClient, ScrollBarMetrics bars)
{
    View view{settings, fullClient, bars};
    // The next picture's turn is not known before its file is read; one shown turned is scaled
    // when it is painted.
    view.settings.Rotation = 0;
    view.settings.Mirror = false;
    const std::lock_guard lock(viewMutex_);
    view_ = std::move(view);
}

std::optional<ScaledBlock> PictureScaler::ScaleAhead(const Bitmap& picture) const
{
    std::unique_lock lock(viewMutex_);
    if (!view_) {
        return std::nullopt;
    }
    const View view = *view_;
    lock.unlock();
    // Pixels with alpha in use are premultiplied on their way to the window.
    if (AnalyseAlpha(picture) != 0) {
        return std::nullopt;
    }
    return ScaleForView(picture, 0, view.settings, view.fullClient, view.bars);
}

void PictureScaler::Adopt(std::optional<ScaledBlock> block, const uint8_t* pixels)
{
    scaled_ = std::move(block);
    scaledFrom_ = pixels;
}

std::optional<ScaledBlock> PictureScaler::TakeScaledBlock(const DisplayBitmap* display, const Bitmap* picture)
{
    // Pixels put on a larger canvas since (an animation's first frame) are no longer those scaled.
    if (!scaled_ || display == nullptr || picture == nullptr || &display->bitmap() != picture ||
        std::as_const(*picture).data() != scaledFrom_) {
        return std::nullopt;
    }
    return std::exchange(scaled_, std::nullopt);
}

} // namespace lumo
