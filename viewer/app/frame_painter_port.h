// What composes the view: given what the window's logic decided to show, it draws the frame and
// says which scroll bars it laid it out with. It decides nothing about the picture; the Qt window
// implements it, the window's tests fake it.
#pragma once

#include <optional>

#include "viewer/render/paint.h"
#include "viewer/render/view_geometry.h"

namespace lumo {

struct PaintedView {
    PaintResult result;
    ViewScroll scroll; // the bars as the frame was drawn with them
};

class FramePainterPort {
  public:
    virtual ~FramePainterPort() = default;
    // Draws `request` with the bars `scroll` (as they were before). `block` was made ahead of the
    // pixels of `request.display` and may stand in for scaling them.
    virtual PaintedView PaintFrame(const PaintRequest& request, std::optional<ScaledBlock> block,
                                   ViewScroll scroll) = 0;
};

} // namespace lumo
