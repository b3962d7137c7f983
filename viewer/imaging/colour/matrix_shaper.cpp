#include "viewer/imaging/colour/matrix_shaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumo::colour {
namespace {

using Matrix = std::array<double, 9>; // row-major

// The colorants as columns: linear R, G, B to PCS XYZ.
bool ReadMatrix(cmsHPROFILE profile, Matrix& m)
{
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
        if (!xyz)
            return false;
        m[0 + c] = xyz->X, m[3 + c] = xyz->Y, m[6 + c] = xyz->Z;
    }
    return true;
}

bool Invert(const Matrix& m, Matrix& inv)
{
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-9)
        return false;
    inv = {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
           (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
           (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
           (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
           (m[0] * m[4] - m[1] * m[3]) / det};
    return true;
}

const cmsToneCurve* ReadCurve(cmsHPROFILE profile, int channel)
{
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    return static_cast<const cmsToneCurve*>(cmsReadTag(profile, tags[channel]));
}

struct CurveFree {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};

bool Usable(cmsHPROFILE profile)
{
    return cmsGetColorSpace(profile) == cmsSigRgbData && cmsGetPCS(profile) == cmsSigXYZData &&
           cmsIsMatrixShaper(profile);
}

} // namespace

std::unique_ptr<MatrixShaper> MatrixShaper::Make(cmsHPROFILE input, cmsHPROFILE output)
{
    if (!Usable(input) || !Usable(output))
        return nullptr;
    Matrix source{}, target{}, inverse{};
    if (!ReadMatrix(input, source) || !ReadMatrix(output, target) || !Invert(target, inverse))
        return nullptr;
    std::unique_ptr<MatrixShaper> shaper(new MatrixShaper);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += inverse[3 * r + k] * source[3 * k + c];
            // Real matrices stay within a few units; beyond that the sums could overflow.
            if (!std::isfinite(sum) || std::fabs(sum) > 4)
                return nullptr;
            shaper->matrix_[3 * r + c] = static_cast<int32_t>(std::lround(sum * (1 << kMatrixBits)));
        }
    for (int c = 0; c < 3; ++c) {
        const cmsToneCurve* in = ReadCurve(input, c);
        const cmsToneCurve* out = ReadCurve(output, c);
        if (!in || !out)
            return nullptr;
        const std::unique_ptr<cmsToneCurve, CurveFree> back(cmsReverseToneCurve(out));
        if (!back)
            return nullptr;
        // in_ is indexed by the channel's place in BGRA: blue first.
        auto& table = shaper->in_[2 - c];
        for (int v = 0; v < 256; ++v) {
            const float linear = cmsEvalToneCurveFloat(in, static_cast<float>(v / 255.0));
            table[v] = std::isfinite(linear)
                           ? static_cast<int32_t>(std::clamp(std::lround(linear * kOne), 0L, long{kOne}))
                           : 0;
        }
        std::vector<uint8_t>& codes = shaper->out_[c];
        codes.resize(kOne + 1);
        for (int i = 0; i <= kOne; ++i) {
            const float code = cmsEvalToneCurveFloat(back.get(), static_cast<float>(double(i) / kOne));
            codes[i] = static_cast<uint8_t>(std::clamp(std::lround(double(code) * 255), 0L, 255L));
        }
    }
    return shaper;
}

void MatrixShaper::Run(const void* in, void* out, size_t pixels) const
{
    const auto* src = static_cast<const uint8_t*>(in);
    auto* dst = static_cast<uint8_t*>(out);
    const int32_t* const m = matrix_.data();
    const int32_t *inB = in_[0].data(), *inG = in_[1].data(), *inR = in_[2].data();
    const uint8_t *outR = out_[0].data(), *outG = out_[1].data(), *outB = out_[2].data();
    constexpr int32_t kRound = 1 << (kMatrixBits - 1);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = src + 4 * i;
        const int32_t b = inB[p[0]], g = inG[p[1]], r = inR[p[2]];
        // Outside the output's gamut, each channel clips on its own (as LittleCMS's relative
        // colorimetric matrix route does).
        const int32_t lr = std::clamp((m[0] * r + m[1] * g + m[2] * b + kRound) >> kMatrixBits, 0, kOne);
        const int32_t lg = std::clamp((m[3] * r + m[4] * g + m[5] * b + kRound) >> kMatrixBits, 0, kOne);
        const int32_t lb = std::clamp((m[6] * r + m[7] * g + m[8] * b + kRound) >> kMatrixBits, 0, kOne);
        uint8_t* o = dst + 4 * i;
        o[0] = outB[lb];
        o[1] = outG[lg];
        o[2] = outR[lr];
    }
}

} // namespace lumo::colour
