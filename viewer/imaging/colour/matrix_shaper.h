// The fast route between two matrix/TRC RGB profiles (what cameras, phones and displays mostly
// carry: sRGB, Display P3, Adobe RGB, ProPhoto): per-channel tables into linear light, one 3x3
// matrix, a fine table back out; eight pixels at a time where the processor has AVX2. LittleCMS
// evaluates the same arithmetic through 16-bit stages and function pointers per pixel, which costs
// more than the JPEG decode of the picture.
#pragma once

#include <lcms2.h>

#include <array>
#include <memory>
#include <vector>

#include "viewer/imaging/colour/transform_cache.h"

namespace lumo::colour {

class MatrixShaper final : public Transform {
  public:
    // Nothing unless both profiles are RGB matrix/TRC profiles whose tags can be read.
    static std::unique_ptr<MatrixShaper> Make(cmsHPROFILE input, cmsHPROFILE output);
    // BGRA to BGRA, meant in place (in == out, as the viewer converts): alpha is left as it is.
    void Run(const void* in, void* out, size_t pixels) const override;

  private:
    MatrixShaper() = default;
    void RunScalar(const uint8_t* in, uint8_t* out, size_t pixels) const;
#if defined(__x86_64__)
    // Eight pixels at a time with gathered table look-ups, where the processor has AVX2.
    void RunAvx2(const uint8_t* in, uint8_t* out, size_t pixels) const;
#endif

    // Linear light in fixed point, 0 to kOne, and the matrix in units of 1 / kMatrixOne. The steps
    // are fine enough that a gamma-2.2 curve's steep start loses at most a level or two in the
    // deepest shadows; integers all the way keep the loop free of conversions.
    static constexpr int kLinearBits = 15;
    static constexpr int32_t kOne = 1 << kLinearBits;
    static constexpr int kMatrixBits = 12;
    std::array<std::array<int32_t, 256>, 3> in_{};    // B, G, R codes to linear light
    std::array<int32_t, 9> matrix_{};                 // linear R, G, B of the output from the input's
    std::array<std::vector<uint8_t>, 3> out_;         // R, G, B linear steps to codes (3 bytes spare)
    std::array<std::array<float, 256>, 3> inFloat_{}; // in_ / kOne, for the vector route
};

} // namespace lumo::colour
