// The display-sized copies: pictures read ahead are scaled on the read-ahead thread for the view
// they will be painted in, as an unturned picture's first paint in it would scale them, and the
// block made of the picture shown is handed to the painter once.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/render/paint.h"
#include "viewer/render/view_geometry.h"

namespace lumo {

class PictureScaler {
  public:
    // The view pictures are painted in (any thread may ask for blocks meanwhile).
    void SetView(const ViewerSettings& settings, Size fullClient, ScrollBarMetrics bars);
    // The block the view would paint of `picture`, made on the read-ahead thread; nothing before a
    // view is known or for pixels with alpha in use.
    std::optional<ScaledBlock> ScaleAhead(const Bitmap& picture) const;

    // The picture shown came with `block`, made of its pixels `pixels` (none: nothing was scaled).
    void Adopt(std::optional<ScaledBlock> block, const uint8_t* pixels);
    void Drop() { scaled_.reset(); }
    // The adopted block, once: only while `display` shows `picture`'s own pixels, unturned.
    std::optional<ScaledBlock> TakeScaledBlock(const DisplayBitmap* display, const Bitmap* picture);

  private:
    struct View {
        ViewerSettings settings;
        Size fullClient;
        ScrollBarMetrics bars;
    };
    mutable std::mutex viewMutex_;
    std::optional<View> view_;
    std::optional<ScaledBlock> scaled_; // what the read-ahead scaled of the picture's pixels
    const uint8_t* scaledFrom_ = nullptr;
};

} // namespace lumo
