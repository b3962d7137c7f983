// How a file describes the colours of its pixels, handed from the decoders to colour management
// with the pixels themselves. Nothing is converted by whoever fills it in.
#pragma once

#include <cstdint>
#include <vector>

namespace lumo {

struct ColourDescription {
    // An embedded ICC profile; it wins over everything below.
    std::vector<uint8_t> icc;
    // Coded primaries, transfer and matrix (ITU-T H.273), as AVIF, HEIF and PNG's cICP give them.
    bool hasNclx = false;
    uint16_t primaries = 2, transfer = 2, matrix = 2; // 2: unspecified
    bool fullRange = true;
    // PNG's cHRM and gAMA: chromaticities (x, y of white, red, green, blue) and the file gamma
    // (0.45455 for a 2.2 display curve). A picture may give one without the other.
    bool hasChromaticities = false;
    double white[2] = {}, red[2] = {}, green[2] = {}, blue[2] = {};
    double gamma = 0; // 0: none given
    // Ink samples as stored (4 per pixel, rows top-down), kept when the file carries a CMYK profile:
    // the BGRA pixels beside them come from the plain CMYK formula, the profile does better.
    std::vector<uint8_t> cmyk;
    bool cmykInverted = false; // Adobe's writers: 0 is full ink

    // Nothing that would move a colour away from sRGB.
    bool empty() const { return icc.empty() && !hasNclx && !hasChromaticities && gamma == 0; }
};

} // namespace lumo
