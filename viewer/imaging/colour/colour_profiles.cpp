#include "viewer/imaging/colour/colour_profiles.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumo::colour {
namespace {

struct Primaries {
    double white[2], red[2], green[2], blue[2];
};

constexpr Primaries kBt709{{0.3127, 0.3290}, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};

// H.273 colour primaries; 2 (unspecified) is taken as BT.709, which sRGB shares.
std::optional<Primaries> PrimariesOf(uint16_t code)
{
    constexpr double kC[2] = {0.310, 0.316};
    switch (code) {
    case 1:
    case 2:
        return kBt709;
    case 4:
        return Primaries{{kC[0], kC[1]}, {0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}};
    case 5:
        return Primaries{{0.3127, 0.3290}, {0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}};
    case 6:
    case 7:
        return Primaries{{0.3127, 0.3290}, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}};
    case 8:
        return Primaries{{kC[0], kC[1]}, {0.681, 0.319}, {0.243, 0.692}, {0.145, 0.049}};
    case 9:
        return Primaries{{0.3127, 0.3290}, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}};
    case 11:
        return Primaries{{0.314, 0.351}, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}};
    case 12:
        return Primaries{{0.3127, 0.3290}, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}};
    case 22:
        return Primaries{{0.3127, 0.3290}, {0.630, 0.340}, {0.295, 0.605}, {0.155, 0.077}};
    default:
        return std::nullopt;
    }
}

struct Curve {
    double g, a, b, c, d;
};

constexpr Curve kSrgbCurve{2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};

constexpr Curve Power(double g)
{
    return {g, 1, 0, 0, 0};
}

// H.273 transfer characteristics as decoding curves; 2 (unspecified) is taken as sRGB's.
std::optional<Curve> CurveOf(uint16_t code)
{
    switch (code) {
    case 1:
    case 6:
    case 14:
    case 15:
        return Curve{1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
    case 2:
    case 13:
        return kSrgbCurve;
    case 4:
        return Power(2.2);
    case 5:
        return Power(2.8);
    case 7:
        return Curve{1 / 0.45, 1 / 1.1115, 0.1115 / 1.1115, 0.25, 0.0913};
    case 8:
        return Power(1);
    default:
        return std::nullopt;
    }
}

// The HDR reference white (BT.2408), in cd/m2.
constexpr double kReferenceWhite = 203;

// Display light relative to the HDR reference white.
double HdrLight(Transfer transfer, double code)
{
    code = std::clamp(code, 0.0, 1.0);
    if (transfer == Transfer::Pq) {
        // SMPTE ST 2084: codes to absolute luminance up to 10000 cd/m2.
        constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096,
                         c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
        const double p = std::pow(code, 1 / m2);
        return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) / kReferenceWhite;
    }
    // BT.2100 HLG: the inverse OETF gives scene light, which a nominal 1000 cd/m2 display shows
    // with a system gamma of 1.2 (taken per channel, which is exact for greys).
    constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    const double scene = code <= 0.5 ? code * code / 3 : (std::exp((code - c) / a) + b) / 12;
    return 1000 * std::pow(scene, 1.2) / kReferenceWhite;
}

// Light relative to the display's white (0 to 1) for a PQ or HLG code (0 to 1).
double ToneMapped(Transfer transfer, double code)
{
    // Unchanged up to the knee; above it, an extended Reinhard curve that leaves the knee at slope
    // 1 and reaches the display's white at 1000 cd/m2, where HDR photos are mastered. The reference
    // white shows at 0.875; what is brighter than 1000 cd/m2 is clipped.
    constexpr double kKnee = 0.75, kPeak = 1000 / kReferenceWhite;
    const double light = HdrLight(transfer, code);
    if (light <= kKnee)
        return light;
    const double t = (light - kKnee) / (1 - kKnee), top = (kPeak - kKnee) / (1 - kKnee);
    return std::min(1.0, kKnee + (1 - kKnee) * t * (1 + t / (top * top)) / (1 + t));
}

bool Near(const double (&a)[2], const double (&b)[2])
{
    return std::fabs(a[0] - b[0]) < 0.001 && std::fabs(a[1] - b[1]) < 0.001;
}

bool SrgbPrimaries(const Primaries& p)
{
    return Near(p.white, kBt709.white) && Near(p.red, kBt709.red) && Near(p.green, kBt709.green) &&
           Near(p.blue, kBt709.blue);
}

bool IsSrgb(const Primaries& p, const Curve& c)
{
    return SrgbPrimaries(p) && c.g == kSrgbCurve.g && c.a == kSrgbCurve.a && c.d == kSrgbCurve.d;
}

std::optional<RgbSpace> Space(const Primaries& p, const Curve& c)
{
    if (IsSrgb(p, c))
        return std::nullopt;
    return RgbSpace{{p.white[0], p.white[1]},
                    {p.red[0], p.red[1]},
                    {p.green[0], p.green[1]},
                    {p.blue[0], p.blue[1]},
                    c.g,
                    c.a,
                    c.b,
                    c.c,
                    c.d};
}

// Chromaticities that lie outside the diagram or make no triangle would give a matrix of nonsense.
bool Plausible(const Primaries& p)
{
    for (const auto* xy : {p.white, p.red, p.green, p.blue})
        if (!(xy[0] > 0 && xy[0] < 1 && xy[1] > 0 && xy[1] < 1 && xy[0] + xy[1] <= 1))
            return false;
    const double area =
        (p.green[0] - p.red[0]) * (p.blue[1] - p.red[1]) - (p.blue[0] - p.red[0]) * (p.green[1] - p.red[1]);
    return std::fabs(area) > 1e-4;
}

} // namespace

std::optional<RgbSpace> SpaceOf(const ColourDescription& colour)
{
    if (colour.hasNclx) {
        const auto primaries = PrimariesOf(colour.primaries);
        if (primaries && (colour.transfer == 16 || colour.transfer == 18)) {
            RgbSpace space = *Space(*primaries, Power(1)); // a linear curve is never sRGB's
            space.transfer = colour.transfer == 16 ? Transfer::Pq : Transfer::Hlg;
            return space;
        }
        const auto curve = CurveOf(colour.transfer);
        if (!primaries || !curve)
            return std::nullopt;
        return Space(*primaries, *curve);
    }
    if (!colour.hasChromaticities && colour.gamma <= 0)
        return std::nullopt;
    Primaries primaries = kBt709;
    if (colour.hasChromaticities) {
        primaries = Primaries{{colour.white[0], colour.white[1]},
                              {colour.red[0], colour.red[1]},
                              {colour.green[0], colour.green[1]},
                              {colour.blue[0], colour.blue[1]}};
        if (!Plausible(primaries))
            return std::nullopt;
    }
    Curve curve = kSrgbCurve;
    if (colour.gamma > 0) {
        const double exponent = 1 / colour.gamma;
        if (!(exponent >= 0.1 && exponent <= 10))
            return std::nullopt;
        // Writers put gAMA 0.45455 (and sRGB's cHRM) where they mean sRGB without saying so with
        // an sRGB chunk; taken literally, every such picture would shift a little in the shadows.
        if (std::fabs(exponent - 2.2) < 0.05 && SrgbPrimaries(primaries))
            return std::nullopt;
        curve = Power(exponent);
    }
    return Space(primaries, curve);
}

Profile MakeProfile(cmsContext context, const RgbSpace& space)
{
    const cmsCIExyY white{space.white[0], space.white[1], 1};
    const cmsCIExyYTRIPLE primaries{{space.red[0], space.red[1], 1},
                                    {space.green[0], space.green[1], 1},
                                    {space.blue[0], space.blue[1], 1}};
    cmsToneCurve* curve = nullptr;
    if (space.transfer == Transfer::Curve) {
        const double params[5] = {space.g, space.a, space.b, space.c, space.d};
        curve = cmsBuildParametricToneCurve(context, 4, params);
    } else {
        std::array<float, 4096> table;
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<float>(ToneMapped(space.transfer, double(i) / (table.size() - 1)));
        curve = cmsBuildTabulatedToneCurveFloat(context, table.size(), table.data());
    }
    if (!curve)
        return nullptr;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile profile(cmsCreateRGBProfileTHR(context, &white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return profile;
}

Profile OpenProfile(cmsContext context, std::span<const uint8_t> icc, cmsColorSpaceSignature space)
{
    if (icc.empty() || icc.size() > UINT32_MAX)
        return nullptr;
    Profile profile(cmsOpenProfileFromMemTHR(context, icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (!profile || cmsGetColorSpace(profile.get()) != space)
        return nullptr;
    return profile;
}

Profile OpenRgbProfile(cmsContext context, std::span<const uint8_t> icc)
{
    if (Profile rgb = OpenProfile(context, icc, cmsSigRgbData))
        return rgb;
    const Profile grey = OpenProfile(context, icc, cmsSigGrayData);
    // A grey profile made of tables instead of a curve is left alone (shown as sRGB).
    auto* curve = grey ? static_cast<cmsToneCurve*>(cmsReadTag(grey.get(), cmsSigGrayTRCTag)) : nullptr;
    if (!curve)
        return nullptr;
    // Any primaries keep R = G = B neutral; the white point maps to the grey profile's white.
    const cmsCIExyY d65{0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    return Profile(cmsCreateRGBProfileTHR(context, &d65, &primaries, curves));
}

} // namespace lumo::colour
