#include "viewer/imaging/colour/matrix_shaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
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

#if defined(__x86_64__)
// One output channel's step in the table back out, for eight pixels: clipped to the gamut on its
// own, as the scalar route does.
__attribute__((target("avx2,fma"))) inline __m256i Step(const __m256* row, __m256 r, __m256 g, __m256 b,
                                                        __m256 steps)
{
    const __m256 v = _mm256_fmadd_ps(row[0], r, _mm256_fmadd_ps(row[1], g, _mm256_mul_ps(row[2], b)));
    const __m256 clipped = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1));
    return _mm256_cvtps_epi32(_mm256_mul_ps(clipped, steps));
}
#endif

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
            shaper->inFloat_[2 - c][v] = static_cast<float>(table[v]) / kOne;
        }
        std::vector<uint8_t>& codes = shaper->out_[c];
        // The vector route reads four bytes at a step's place and keeps the first.
        codes.resize(kOne + 1 + 3);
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
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        const size_t whole = pixels / 8 * 8;
        RunAvx2(src, dst, whole);
        src += 4 * whole, dst += 4 * whole, pixels -= whole;
    }
#endif
    RunScalar(src, dst, pixels);
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void MatrixShaper::RunAvx2(const uint8_t* src, uint8_t* dst,
                                                               size_t pixels) const
{
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    __m256 m[9];
    for (int i = 0; i < 9; ++i)
        m[i] = _mm256_set1_ps(static_cast<float>(matrix_[i]) / (1 << kMatrixBits));
    const __m256 steps = _mm256_set1_ps(kOne);
    const auto* outR = reinterpret_cast<const int*>(out_[0].data());
    const auto* outG = reinterpret_cast<const int*>(out_[1].data());
    const auto* outB = reinterpret_cast<const int*>(out_[2].data());
    for (size_t i = 0; i < pixels; i += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
        const __m256 b = _mm256_i32gather_ps(inFloat_[0].data(), _mm256_and_si256(px, low), 4);
        const __m256 g =
            _mm256_i32gather_ps(inFloat_[1].data(), _mm256_and_si256(_mm256_srli_epi32(px, 8), low), 4);
        const __m256 r =
            _mm256_i32gather_ps(inFloat_[2].data(), _mm256_and_si256(_mm256_srli_epi32(px, 16), low), 4);
        // Four bytes from each step's place; the first is the code.
        const __m256i cr = _mm256_and_si256(_mm256_i32gather_epi32(outR, Step(m, r, g, b, steps), 1), low);
        const __m256i cg =
            _mm256_and_si256(_mm256_i32gather_epi32(outG, Step(m + 3, r, g, b, steps), 1), low);
        const __m256i cb =
            _mm256_and_si256(_mm256_i32gather_epi32(outB, Step(m + 6, r, g, b, steps), 1), low);
        const __m256i result =
            _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(px, alpha), cb),
                            _mm256_or_si256(_mm256_slli_epi32(cg, 8), _mm256_slli_epi32(cr, 16)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), result);
    }
}
#endif

void MatrixShaper::RunScalar(const uint8_t* src, uint8_t* dst, size_t pixels) const
{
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
