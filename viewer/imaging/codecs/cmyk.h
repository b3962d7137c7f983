// The one CMYK to RGB rule of the codecs: no colour management, each ink darkens its opposite
// primary and black darkens all three. Samples are straight (0 = no ink).
#pragma once

#include <cstdint>

namespace lumo::codec {

// B, G, R of one pixel written to out[0..2].
inline void CmykToBgr(unsigned c, unsigned m, unsigned y, unsigned k, uint8_t* out)
{
    const unsigned white = 255 - k;
    out[0] = static_cast<uint8_t>((255 - y) * white / 255);
    out[1] = static_cast<uint8_t>((255 - m) * white / 255);
    out[2] = static_cast<uint8_t>((255 - c) * white / 255);
}

} // namespace lumo::codec
