// The composite modes of COLR version 1 on premultiplied colours: the Porter-Duff operators, the
// separable blend modes and the four that mix hue, saturation and luminosity.
#include "plugins/fontsheet/colour_blend.h"

#include <algorithm>
#include <cmath>

namespace lumo::fontsheet {

namespace {

// Combines two layers of RGBA floats pixel by pixel and turns a layer into 8-bit BGRA. Composite
// overwrites the backdrop: it weights both pixels with the factors from PorterDuff or, for the
// blend modes, divides out alpha, mixes the colours through Blend or NonSeparable and weights the
// mix by both alphas. Modes arrive as plain ints, so the order of the enumerators matters:
// Composite accepts 0 to Luminosity and sends everything from Hue up to NonSeparable. ToBgra8
// works on a layer alone and needs no mode.
enum Mode {
    Clear,
    Src,
    Dest,
    SrcOver,
    DestOver,
    SrcIn,
    DestIn,
    SrcOut,
    DestOut,
    SrcAtop,
    DestAtop,
    Xor,
    Plus,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    HardLight,
    SoftLight,
    Difference,
    Exclusion,
    Multiply,
    Hue,
    Saturation,
    Color,
    Luminosity
};

// Porter-Duff: result = source * fs + backdrop * fb.
bool PorterDuff(int mode, float as, float ab, float& fs, float& fb)
{
    switch (mode) {
    case Clear:
        fs = 0, fb = 0;
        return true;
    case Src:
        fs = 1, fb = 0;
        return true;
    case Dest:
        fs = 0, fb = 1;
        return true;
    case DestOver:
        fs = 1 - ab, fb = 1;
        return true;
    case SrcIn:
        fs = ab, fb = 0;
        return true;
    case DestIn:
        fs = 0, fb = as;
        return true;
    case SrcOut:
        fs = 1 - ab, fb = 0;
        return true;
    case DestOut:
        fs = 0, fb = 1 - as;
        return true;
    case SrcAtop:
        fs = ab, fb = 1 - as;
        return true;
    case DestAtop:
        fs = 1 - ab, fb = as;
        return true;
    case Xor:
        fs = 1 - ab, fb = 1 - as;
        return true;
    case Plus:
        fs = 1, fb = 1;
        return true;
    default:
        // False leaves fs and fb unset and sends Composite down its blend path.
        return false;
    }
}

// A separable blend of unpremultiplied channels.
float Blend(int mode, float cb, float cs)
{
    switch (mode) {
    case Screen:
        return cb + cs - cb * cs;
    case Overlay:
        return cb <= 0.5f ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb);
    case Darken:
        return std::min(cb, cs);
    case Lighten:
        return std::max(cb, cs);
    case ColorDodge:
        // The tests on cb and cs come before the division, so cs = 1 never divides by zero, and a
        // black backdrop stays 0 even then. With cb = 0.25 and cs = 0.5 the result is 0.5.
        return cb <= 0 ? 0 : (cs >= 1 ? 1 : std::min(1.0f, cb / (1 - cs)));
    case ColorBurn:
        return cb >= 1 ? 1 : (cs <= 0 ? 0 : 1 - std::min(1.0f, (1 - cb) / cs));
    case HardLight:
        return cs <= 0.5f ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb);
    case SoftLight: {
        if (cs <= 0.5f)
            return cb - (1 - 2 * cs) * cb * (1 - cb);
        // Both branches give 0.5 at cb = 0.25, so the curve has no step there.
        const float d = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
        return cb + (2 * cs - 1) * (d - cb);
    }
    case Difference:
        return std::fabs(cb - cs);
    case Exclusion:
        return cb + cs - 2 * cb * cs;
    case Multiply:
        return cb * cs;
    default:
        return cs;
    }
}

float Lum(const float* c)
{
    return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
}

// Pulls channels outside 0 to 1 back towards the luminosity, which stays the same. {1.2, 0.5, 0.5}
// has l = 0.71 and becomes about {1, 0.586, 0.586}. The extremes are taken before the loop because
// it overwrites c.
void ClipColour(float* c)
{
    const float l = Lum(c);
    const float n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    for (int i = 0; i < 3; ++i) {
        if (n < 0 && l - n > 1e-6f)
            c[i] = l + (c[i] - l) * l / (l - n);
        if (x > 1 && x - l > 1e-6f)
            c[i] = l + (c[i] - l) * (1 - l) / (x - l);
    }
}

void SetLum(float* c, float l)
{
    const float d = l - Lum(c);
    for (int i = 0; i < 3; ++i)
        c[i] += d;
    ClipColour(c);
}

float Sat(const float* c)
{
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

void SetSat(float* c, float s)
{
    int order[3] = {0, 1, 2};
    // Sorts indices, not values, so each result lands back in its own channel.
    std::sort(order, order + 3, [&](int a, int b) { return c[a] < c[b]; });
    float& lo = c[order[0]];
    float& mid = c[order[1]];
    float& hi = c[order[2]];
    if (hi > lo) {
        // mid needs the old hi and lo, so it is computed first and lo is cleared last. With s =
        // 0.3, {0.2, 0.5, 0.8} becomes {0, 0.15, 0.3}.
        mid = (mid - lo) * s / (hi - lo);
        hi = s;
    } else {
        // A grey has no spread to scale, and dividing by hi - lo would divide by zero.
        mid = hi = 0;
    }
    lo = 0;
}

void NonSeparable(int mode, const float* cb, const float* cs, float* out)
{
    float t[3] = {cs[0], cs[1], cs[2]};
    switch (mode) {
    case Hue:
        SetSat(t, Sat(cb));
        // SetLum comes after SetSat, which moves the lowest channel to 0 and so changes the
        // luminosity.
        SetLum(t, Lum(cb));
        break;
    case Saturation:
        t[0] = cb[0], t[1] = cb[1], t[2] = cb[2];
        SetSat(t, Sat(cs));
        SetLum(t, Lum(cb));
        break;
    case Color:
        SetLum(t, Lum(cb));
        break;
    default: // Luminosity
        t[0] = cb[0], t[1] = cb[1], t[2] = cb[2];
        SetLum(t, Lum(cs));
        break;
    }
    out[0] = t[0], out[1] = t[1], out[2] = t[2];
}

} // namespace

void Composite(Layer& backdrop, const Layer& source, int mode)
{
    // Unknown mode numbers are drawn as SrcOver.
    if (mode < 0 || mode > Luminosity)
        mode = SrcOver;
    // Stops at the last whole pixel of the shorter layer; backdrop pixels beyond the source stay
    // unchanged.
    for (size_t k = 0; k + 3 < backdrop.size() && k + 3 < source.size(); k += 4) {
        float* b = backdrop.data() + k;
        const float* s = source.data() + k;
        const float as = s[3], ab = b[3];
        float fs, fb;
        if (mode == SrcOver) {
            fs = 1, fb = 1 - as;
        } else if (!PorterDuff(mode, as, ab, fs, fb)) {
            // Blend modes: the colours mix where both are present, each shows alone elsewhere.
            float cb[3], cs[3], mixed[3];
            for (int i = 0; i < 3; ++i) {
                // A fully transparent pixel has no colour to recover, so 0 stands in and avoids
                // dividing by zero.
                cb[i] = ab > 0 ? b[i] / ab : 0;
                cs[i] = as > 0 ? s[i] / as : 0;
            }
            if (mode >= Hue)
                NonSeparable(mode, cb, cs, mixed);
            else
                for (int i = 0; i < 3; ++i)
                    mixed[i] = Blend(mode, cb[i], cs[i]);
            for (int i = 0; i < 3; ++i)
                b[i] = (1 - ab) * s[i] + (1 - as) * b[i] + as * ab * mixed[i];
            // Coverage of both together: alphas of 0.5 and 0.5 give 0.75.
            b[3] = as + ab - as * ab;
            continue;
        }
        // Alpha takes the same factors as the colours. The cap matters for Plus, where 0.7 + 0.6
        // would exceed 1.
        for (int i = 0; i < 4; ++i)
            b[i] = std::min(1.0f, s[i] * fs + b[i] * fb);
    }
}

std::vector<uint8_t> ToBgra8(const Layer& layer)
{
    std::vector<uint8_t> out(layer.size());
    for (size_t k = 0; k + 3 < layer.size(); k += 4) {
        const float a = std::clamp(layer[k + 3], 0.0f, 1.0f);
        auto byte = [&](float v) {
            // Colour is held at or below alpha, as premultiplied pixels require: 0.6 under alpha
            // 0.5 is stored as 128, equal to the alpha byte.
            return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, a) * 255.0f));
        };
        out[k] = byte(layer[k + 2]);
        out[k + 1] = byte(layer[k + 1]);
        out[k + 2] = byte(layer[k]);
        out[k + 3] = static_cast<uint8_t>(std::lround(a * 255.0f));
    }
    return out;
}

} // namespace lumo::fontsheet
