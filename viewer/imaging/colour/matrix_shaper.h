// The fast route between two matrix/TRC RGB profiles (what cameras, phones and displays mostly
// carry: sRGB, Display P3, Adobe RGB, ProPhoto): per-channel tables straight to each input
// channel's share of the output's linear light, a sum, a fine table back out. LittleCMS evaluates
// the same arithmetic through 16-bit stages and function pointers per pixel, which costs more than
// the JPEG decode of the picture.
#pragma once

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "viewer/imaging/colour/transform_cache.h"

namespace lumo::colour {

class MatrixShaper final : public Transform {
  public:
    // Nothing unless both profiles are RGB matrix/TRC profiles whose tags can be read.
    static std::unique_ptr<MatrixShaper> Make(cmsHPROFILE input, cmsHPROFILE output);
    // BGRA to BGRA; the alpha byte is not written.
    void Run(const void* in, void* out, size_t pixels) const override;

  private:
    MatrixShaper() = default;
    // Linear light in fixed point, 0 to kOne. The steps are fine enough that a gamma-2.2 curve's
    // steep start loses at most a level or two in the deepest shadows.
    static constexpr int kLinearBits = 15;
    static constexpr int32_t kOne = 1 << kLinearBits;
    // One input code's share of the output's linear R, G and B (the matrix folded into the curve),
    // padded to a vector of four.
    struct alignas(16) Share {
        int32_t rgb[4];
    };
    std::array<std::array<Share, 256>, 3> shares_{}; // by the input's B, G, R code
    std::array<std::vector<uint8_t>, 3> out_;        // R, G, B linear steps to codes
};

} // namespace lumo::colour
