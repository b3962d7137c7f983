// The canvas's pixel reads and rectangle fills; blending one pixel stays inline in
// text_engine.h.
#include "plugins/fontsheet/text_engine.h"

#include <algorithm>

namespace lumo::fontsheet {

// Reads and fills 24-bit pixels stored as blue, green, red. Rows run bottom-up, so both paths flip
// y before indexing. Reads outside the canvas give 0, the same value as black; fills are clipped
// instead.
uint32_t Canvas::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const uint8_t* p = pixels_ + (height_ - 1 - y) * stride_ + 3 * static_cast<size_t>(x);
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

void Canvas::Fill(uint32_t rgb)
{
    FillRect(0, 0, width_, height_, rgb);
}

void Canvas::FillRect(int x0, int y0, int x1, int y1, uint32_t rgb)
{
    // Clipping comes first because the loops write unchecked. Right and bottom edges are
    // exclusive, and an inverted rectangle draws nothing.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width_);
    y1 = std::min(y1, height_);
    const uint8_t b = rgb & 0xFF, g = (rgb >> 8) & 0xFF, r = (rgb >> 16) & 0xFF;
    for (int y = y0; y < y1; ++y) {
        uint8_t* p = pixels_ + (height_ - 1 - y) * stride_ + 3 * static_cast<size_t>(x0);
        for (int x = x0; x < x1; ++x, p += 3) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
}

} // namespace lumo::fontsheet
