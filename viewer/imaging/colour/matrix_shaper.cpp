#include "viewer/imaging/colour/matrix_shaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The way back out: code for each step of linear light from 0 to `one`.
std::vector<uint8_t> Codes(const cmsToneCurve* back, int32_t one)
{
    std::vector<uint8_t> codes(static_cast<size_t>(one) + 1);
    for (int32_t i = 0; i <= one; ++i) {
        const float code = cmsEvalToneCurveFloat(back, static_cast<float>(double(i) / one));
        codes[static_cast<size_t>(i)] =
            static_cast<uint8_t>(std::clamp(std::lround(double(code) * 255), 0L, 255L));
    }
    return codes;
}

} // namespace

std::unique_ptr<MatrixShaper> MatrixShaper::Make(cmsHPROFILE input, cmsHPROFILE output)
{
    if (!Usable(input) || !Usable(output))
        return nullptr;
    Matrix source{}, target{}, inverse{};
    if (!ReadMatrix(input, source) || !ReadMatrix(output, target) || !Invert(target, inverse))
        return nullptr;
    Matrix combined{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k)
                combined[3 * r + c] += inverse[3 * r + k] * source[3 * k + c];
            // Real matrices stay within a few units; beyond that the sums could overflow.
            if (!std::isfinite(combined[3 * r + c]) || std::fabs(combined[3 * r + c]) > 16)
                return nullptr;
        }
    std::unique_ptr<MatrixShaper> shaper(new MatrixShaper);
    std::array<std::unique_ptr<cmsToneCurve, CurveFree>, 3> back;
    for (int c = 0; c < 3; ++c) {
        const cmsToneCurve* out = ReadCurve(output, c);
        back[c].reset(out ? cmsReverseToneCurve(out) : nullptr);
        if (!back[c])
            return nullptr;
    }
    for (int c = 0; c < 3; ++c) {
        const cmsToneCurve* in = ReadCurve(input, c);
        if (!in)
            return nullptr;
        // shares_ is indexed by the channel's place in BGRA: blue first.
        auto& shares = shaper->shares_[2 - c];
        for (int v = 0; v < 256; ++v) {
            const float linear = cmsEvalToneCurveFloat(in, static_cast<float>(v / 255.0));
            const double light = std::isfinite(linear) ? std::clamp(double{linear}, 0.0, 1.0) : 0;
            for (int r = 0; r < 3; ++r)
                shares[v].rgb[r] = static_cast<int32_t>(std::lround(combined[3 * r + c] * light * kOne));
        }
        shaper->out_[c] = Codes(back[c].get(), kOne);
    }
    return shaper;
}

void MatrixShaper::Run(const void* in, void* out, size_t pixels) const
{
    const auto* src = static_cast<const uint8_t*>(in);
    auto* dst = static_cast<uint8_t*>(out);
    const Share *fromB = shares_[0].data(), *fromG = shares_[1].data(), *fromR = shares_[2].data();
    const uint8_t *toR = out_[0].data(), *toG = out_[1].data(), *toB = out_[2].data();
#if defined(__SSE2__)
    // The three shares add up in one vector; outside the output's gamut each channel clips on its
    // own (as LittleCMS's relative colorimetric matrix route does).
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(kOne);
    alignas(16) int32_t light[4];
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = src + 4 * i;
        __m128i sum = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(&fromB[p[0]])),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(&fromG[p[1]])));
        sum = _mm_add_epi32(sum, _mm_load_si128(reinterpret_cast<const __m128i*>(&fromR[p[2]])));
        sum = _mm_and_si128(sum, _mm_cmpgt_epi32(sum, zero));
        const __m128i above = _mm_cmpgt_epi32(sum, one);
        sum = _mm_or_si128(_mm_and_si128(above, one), _mm_andnot_si128(above, sum));
        _mm_store_si128(reinterpret_cast<__m128i*>(light), sum);
        uint8_t* o = dst + 4 * i;
        o[0] = toB[light[2]];
        o[1] = toG[light[1]];
        o[2] = toR[light[0]];
    }
#else
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = src + 4 * i;
        int32_t light[3];
        for (int c = 0; c < 3; ++c)
            light[c] = std::clamp(fromB[p[0]].rgb[c] + fromG[p[1]].rgb[c] + fromR[p[2]].rgb[c], 0, kOne);
        uint8_t* o = dst + 4 * i;
        o[0] = toB[light[2]];
        o[1] = toG[light[1]];
        o[2] = toR[light[0]];
    }
#endif
}

} // namespace lumo::colour
