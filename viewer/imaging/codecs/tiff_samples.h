// The sample arithmetic of the TIFF reader: unpacking stored samples of any width, the scaling
// rules to 8 bits, and the colour models that are converted by formula (CIE L*a*b*, YCbCr, the
// LogLuv coding's CIE XYZ).
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lumo::codec {

// ---- reading samples --------------------------------------------------------------------------

// `n` bits (1..32) at bit offset `bit` of an MSB-first stream.
inline uint32_t Bits(const uint8_t* row, size_t bit, int n)
{
    const size_t byte = bit >> 3;
    const int shift = static_cast<int>(bit & 7);
    const int need = (shift + n + 7) >> 3;
    uint64_t acc = 0;
    for (int i = 0; i < need; ++i)
        acc = acc << 8 | row[byte + static_cast<size_t>(i)];
    return static_cast<uint32_t>((acc >> (need * 8 - shift - n)) & ((uint64_t{1} << n) - 1));
}

// Sample `i` of a row as stored (libtiff has already put whole-byte samples in host order).
inline uint32_t RawSample(const uint8_t* row, size_t i, int bits)
{
    switch (bits) {
    case 8:
        return row[i];
    case 16: {
        uint16_t v;
        std::memcpy(&v, row + 2 * i, 2);
        return v;
    }
    case 24: {
        const uint8_t* p = row + 3 * i;
        if constexpr (std::endian::native == std::endian::little)
            return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
        else
            return uint32_t{p[2]} | uint32_t{p[1]} << 8 | uint32_t{p[0]} << 16;
    }
    case 32: {
        uint32_t v;
        std::memcpy(&v, row + 4 * i, 4);
        return v;
    }
    default:
        return Bits(row, i * static_cast<size_t>(bits), bits);
    }
}

inline double HalfToDouble(uint32_t h)
{
    const int e = static_cast<int>(h >> 10 & 0x1F);
    const double m = h & 0x3FF;
    const double v = e == 0    ? std::ldexp(m, -24)
                     : e == 31 ? (m ? NAN : INFINITY)
                               : std::ldexp(m + 1024, e - 25);
    return h & 0x8000 ? -v : v;
}

// 1 sign, 7 exponent (bias 63) and 16 mantissa bits.
inline double Float24ToDouble(uint32_t f)
{
    const int e = static_cast<int>(f >> 16 & 0x7F);
    const double m = f & 0xFFFF;
    const double v = e == 0     ? std::ldexp(m, -16 - 62)
                     : e == 127 ? (m ? NAN : INFINITY)
                                : std::ldexp(m + 65536, e - 63 - 16);
    return f & 0x800000 ? -v : v;
}

inline double FloatSample(const uint8_t* row, size_t i, int bits)
{
    switch (bits) {
    case 16:
        return HalfToDouble(RawSample(row, i, 16));
    case 24:
        return Float24ToDouble(RawSample(row, i, 24));
    case 32: {
        float v;
        std::memcpy(&v, row + 4 * i, 4);
        return v;
    }
    default: {
        double v;
        std::memcpy(&v, row + 8 * i, 8);
        return v;
    }
    }
}

inline uint8_t ScaleFloat(double v, double lo, double hi)
{
    if (!(v > lo))
        return 0;
    if (v >= hi)
        return 255;
    return static_cast<uint8_t>((v - lo) / (hi - lo) * 255 + 0.5);
}

// A 64-bit sample (libtiff has put it in host order).
inline uint64_t RawSample64(const uint8_t* row, size_t i)
{
    uint64_t v;
    std::memcpy(&v, row + 8 * i, 8);
    return v;
}

// Integer samples of 1 to 32 or 64 bits to 8 bits, through a table up to 16 bits.
class IntegerScale {
  public:
    IntegerScale(int bits, bool isSigned)
        : bits_(bits), flip_(isSigned ? uint64_t{1} << (bits - 1) : 0),
          max_(bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1)
    {
        if (bits <= 16) {
            table_.resize(size_t(max_) + 1);
            for (uint32_t v = 0; v <= max_; ++v)
                table_[v] = Compute(v ^ flip_);
        }
    }
    uint8_t operator()(uint32_t raw) const { return bits_ <= 16 ? table_[raw] : Compute(raw ^ flip_); }
    uint8_t Wide(uint64_t raw) const { return Compute(raw ^ flip_); }

  private:
    // v * 255 / max rounded to nearest; the product needs more than 64 bits for 64-bit samples.
    uint8_t Compute(uint64_t v) const
    {
        return static_cast<uint8_t>((static_cast<unsigned __int128>(v) * 255 + max_ / 2) / max_);
    }
    int bits_;
    uint64_t flip_;
    uint64_t max_;
    std::vector<uint8_t> table_;
};

// ---- colour models ----------------------------------------------------------------------------

inline double LabToSrgbChannel(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return v * 255 + 0.5;
}

// CIE L*a*b* relative to D50, as TIFF stores it, to sRGB (Bradford-adapted D50 matrix).
inline void LabToBgr(double l, double a, double b, uint8_t* out)
{
    const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    auto inverse = [](double f) {
        return f > 6.0 / 29 ? f * f * f : 3 * (6.0 / 29) * (6.0 / 29) * (f - 4.0 / 29);
    };
    const double x = 0.9642 * inverse(fx), y = inverse(fy), z = 0.8249 * inverse(fz);
    const double r = 3.1338561 * x - 1.6168667 * y - 0.4906146 * z;
    const double g = -0.9787684 * x + 1.9161415 * y + 0.0334540 * z;
    const double bl = 0.0719453 * x - 0.2289914 * y + 1.4052427 * z;
    out[0] = static_cast<uint8_t>(LabToSrgbChannel(bl));
    out[1] = static_cast<uint8_t>(LabToSrgbChannel(g));
    out[2] = static_cast<uint8_t>(LabToSrgbChannel(r));
}

inline uint8_t Clamp8(double v)
{
    return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

// LogLuv's CIE XYZ to linear RGB of the ITU-R BT.709 primaries, white being equal energy (X = Y =
// Z), the convention of the coding and of libtiff's own conversion. In place, `count` triplets.
inline void XyzToLinearRgb(float* xyz, size_t count)
{
    for (size_t i = 0; i < count; ++i, xyz += 3) {
        const float x = xyz[0], y = xyz[1], z = xyz[2];
        xyz[0] = 2.690f * x - 1.276f * y - 0.414f * z;
        xyz[1] = -1.022f * x + 1.978f * y + 0.044f * z;
        xyz[2] = 0.061f * x - 0.224f * y + 1.163f * z;
    }
}

struct YCbCrRule {
    double lumaR = 0.299, lumaG = 0.587, lumaB = 0.114;
    double ref[6] = {0, 255, 128, 255, 128, 255};

    void ToBgr(int y, int cb, int cr, uint8_t* out) const
    {
        const double fy = (y - ref[0]) * 255 / (ref[1] - ref[0]);
        const double fcb = (cb - ref[2]) * 127 / (ref[3] - ref[2]);
        const double fcr = (cr - ref[4]) * 127 / (ref[5] - ref[4]);
        const double r = fcr * (2 - 2 * lumaR) + fy;
        const double b = fcb * (2 - 2 * lumaB) + fy;
        const double g = (fy - lumaB * b - lumaR * r) / lumaG;
        out[0] = Clamp8(b), out[1] = Clamp8(g), out[2] = Clamp8(r);
    }
};

} // namespace lumo::codec
