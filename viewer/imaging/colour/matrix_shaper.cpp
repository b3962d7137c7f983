#include "viewer/imaging/colour/matrix_shaper.h"

#include <algorithm>
#include <bit>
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

// Two pixels' bytes as one number, the first pixel's blue lowest.
uint64_t LoadTwo(const uint8_t* p)
{
    uint64_t two;
    std::memcpy(&two, p, sizeof two);
    if constexpr (std::endian::native == std::endian::big)
        two = __builtin_bswap64(two);
    return two;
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
    std::array<std::unique_ptr<cmsToneCurve, CurveFree>, 3> back;
    for (int c = 0; c < 3; ++c) {
        const cmsToneCurve* out = ReadCurve(output, c);
        back[c].reset(out ? cmsReverseToneCurve(out) : nullptr);
        if (!back[c])
            return nullptr;
    }
    // share[c][v][r]: input channel c at code v, towards output channel r (R, G, B order).
    std::array<std::array<std::array<int64_t, 3>, 256>, 3> share{};
    for (int c = 0; c < 3; ++c) {
        const cmsToneCurve* in = ReadCurve(input, c);
        if (!in)
            return nullptr;
        for (int v = 0; v < 256; ++v) {
            const float linear = cmsEvalToneCurveFloat(in, static_cast<float>(v / 255.0));
            const double light = std::isfinite(linear) ? std::clamp(double{linear}, 0.0, 1.0) : 0;
            for (int r = 0; r < 3; ++r)
                share[c][v][r] = std::lround(combined[3 * r + c] * light * kOne);
        }
    }
    // The lowest and highest total each output channel can reach, so one offset lifts them all
    // clear of zero and the tables know their length.
    int64_t offset = 0, highest = 0;
    for (int r = 0; r < 3; ++r) {
        int64_t low = 0, high = 0;
        for (int c = 0; c < 3; ++c) {
            int64_t least = share[c][0][r], most = least;
            for (int v = 1; v < 256; ++v)
                least = std::min(least, share[c][v][r]), most = std::max(most, share[c][v][r]);
            low += least, high += most;
        }
        offset = std::max(offset, -low);
        highest = std::max(highest, high);
    }
    const int64_t size = highest + offset + 1;
    std::unique_ptr<MatrixShaper> shaper(new MatrixShaper);
    // Sixteen bits keep the fields where plain 16- and 32-bit moves reach them; matrices that
    // reach far out of gamut (ProPhoto's) need more.
    shaper->fieldBits_ = size <= (int64_t{1} << 16) ? 16 : 21;
    // Not reached within the coefficient bound above, but a field must never overflow.
    if (size > int64_t{1} << shaper->fieldBits_)
        return nullptr;
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) {
            // Field 0 is the output's blue. A negative share borrows from the field above, and the
            // other shares pay it back: only each channel's total has to fit.
            uint64_t packed = 0;
            for (int r = 0; r < 3; ++r) {
                const int64_t value = share[c][v][r] + (c == 2 ? offset : 0);
                packed += static_cast<uint64_t>(value) << (shaper->fieldBits_ * (2 - r));
            }
            shaper->shares_[2 - c][static_cast<size_t>(v)] = packed; // BGRA order: blue first
        }
    shaper->tables_.reserve(3); // out_ points into them
    for (int r = 0; r < 3; ++r) {
        const std::vector<uint8_t> codes = Codes(back[r].get(), kOne);
        std::vector<uint8_t> table(static_cast<size_t>(size));
        for (int64_t i = 0; i < size; ++i)
            table[static_cast<size_t>(i)] =
                codes[static_cast<size_t>(std::clamp<int64_t>(i - offset, 0, kOne))];
        auto same = std::find(shaper->tables_.begin(), shaper->tables_.end(), table);
        if (same == shaper->tables_.end())
            same = shaper->tables_.insert(same, std::move(table));
        shaper->out_[static_cast<size_t>(2 - r)] = same->data();
    }
    return shaper;
}

template <int Bits> void MatrixShaper::RunPacked(const uint8_t* src, uint8_t* dst, size_t pixels) const
{
    constexpr uint64_t kField = (uint64_t{1} << Bits) - 1;
    const uint64_t *fromB = shares_[0].data(), *fromG = shares_[1].data(), *fromR = shares_[2].data();
    const uint8_t *toB = out_[0], *toG = out_[1], *toR = out_[2];
    const auto one = [&](uint32_t p, uint8_t* o) {
        const uint64_t light = fromB[p & 0xff] + fromG[(p >> 8) & 0xff] + fromR[(p >> 16) & 0xff];
        o[0] = toB[light & kField];
        // With 16-bit fields the low half of the word holds B and G alone: one shift, no mask.
        o[1] = toG[Bits == 16 ? uint32_t(light) >> 16 : (light >> Bits) & kField];
        o[2] = toR[light >> (2 * Bits)];
    };
    // Four pixels a step, two per load: fewer instructions per pixel is what counts here, not
    // memory traffic.
    size_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        const uint64_t first = LoadTwo(src + 4 * i), second = LoadTwo(src + 4 * i + 8);
        one(uint32_t(first), dst + 4 * i);
        one(uint32_t(first >> 32), dst + 4 * i + 4);
        one(uint32_t(second), dst + 4 * i + 8);
        one(uint32_t(second >> 32), dst + 4 * i + 12);
    }
    for (; i < pixels; ++i)
        one(uint32_t{src[4 * i]} | uint32_t{src[4 * i + 1]} << 8 | uint32_t{src[4 * i + 2]} << 16,
            dst + 4 * i);
}

void MatrixShaper::Run(const void* in, void* out, size_t pixels) const
{
    const auto* src = static_cast<const uint8_t*>(in);
    auto* dst = static_cast<uint8_t*>(out);
    if (fieldBits_ == 16)
        RunPacked<16>(src, dst, pixels);
    else
        RunPacked<21>(src, dst, pixels);
}

} // namespace lumo::colour
