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
    template <int Bits> void RunPacked(const uint8_t* in, uint8_t* out, size_t pixels) const;

    // Linear light in fixed point, 0 to kOne. The steps are fine enough that a gamma-2.2 curve's
    // steep start loses at most a level or two in the deepest shadows.
    static constexpr int kLinearBits = 15;
    static constexpr int32_t kOne = 1 << kLinearBits;
    // One input code's share of the output's linear B, G and R (the matrix folded into the curve),
    // packed into one word at fieldBits_ apiece, B lowest. A pixel's three words add up as plain
    // integers: every channel's total is raised by the same offset so that it can never go below
    // zero nor reach the next field, whatever the codes. No vectors: getting a vector's lanes back
    // out as table indices costs more than the sums themselves.
    std::array<std::array<uint64_t, 256>, 3> shares_{}; // by the input's B, G, R code
    int fieldBits_ = 16;
    // A channel's raised total straight to its code. Outside [0, kOne] (outside the output's gamut)
    // each channel clips on its own, as LittleCMS's relative colorimetric matrix route does, and
    // that is in the table too: no clamp per pixel. Channels with the same curve share one table.
    std::vector<std::vector<uint8_t>> tables_;
    std::array<const uint8_t*, 3> out_{}; // for the output's B, G, R
};

} // namespace lumo::colour
