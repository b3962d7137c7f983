// Premultiplied floating-point pixels for the COLR painter: source-over, the composite modes of
// COLR version 1, and the 8-bit form the glyph cache keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumo::fontsheet {

// One premultiplied colour, each part 0..1.
struct Rgba {
    float r, g, b, a;
};

// A layer of premultiplied red-green-blue-alpha pixels; a mask of coverages 0..1.
using Layer = std::vector<float>;
using Mask = std::vector<float>;

inline void SourceOver(Layer& dst, size_t k, Rgba c, float cover)
{
    float* p = dst.data() + 4 * k;
    const float keep = 1.0f - c.a * cover;
    p[0] = c.r * cover + p[0] * keep;
    p[1] = c.g * cover + p[1] * keep;
    p[2] = c.b * cover + p[2] * keep;
    p[3] = c.a * cover + p[3] * keep;
}

// Puts `source` onto `backdrop` with the COLR composite mode `mode` (FreeType's numbering); an
// unknown mode composites as source-over.
void Composite(Layer& backdrop, const Layer& source, int mode);

// Rows of premultiplied blue-green-red-alpha bytes.
std::vector<uint8_t> ToBgra8(const Layer& layer);

} // namespace lumo::fontsheet
