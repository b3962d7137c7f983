// From a picture's colour description to the LittleCMS profile its pixels are in. ICC profiles
// are taken as they are; coded colours (H.273) and PNG's chromaticities and gamma become a profile
// made of primaries and a tone curve.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "viewer/imaging/colour_description.h"

namespace lumo::colour {

struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

// How an RgbSpace's codes become light. High dynamic range codes (PQ, HLG) are tone mapped into
// the display's range: the HDR reference white (203 cd/m2) lands just below the display's white
// and brighter light rolls off smoothly to it.
enum class Transfer : uint64_t { Curve, Pq, Hlg }; // 64 bits: the struct below has no padding

// Primaries and white point as CIE xy, and the decoding curve as LittleCMS's parametric type 4:
// Y = (aX + b)^g for X >= d, Y = cX below; the curve is used when `transfer` is Curve.
struct RgbSpace {
    double white[2];
    double red[2], green[2], blue[2];
    double g, a, b, c, d;
    Transfer transfer = Transfer::Curve;
};

// The space coded colours or chromaticities and gamma name. Nothing for sRGB (which needs no
// profile), for a description without them, and for codes we cannot show any better than as they
// stand (codes outside the table).
std::optional<RgbSpace> SpaceOf(const ColourDescription& colour);

// A profile for an RgbSpace; nothing when LittleCMS refuses it.
Profile MakeProfile(cmsContext context, const RgbSpace& space);
// An ICC profile from untrusted bytes, only when it is of the colour space asked for (RGB pixels
// need an RGB profile, inks a CMYK one) and can be the source of a transform.
Profile OpenProfile(cmsContext context, std::span<const uint8_t> icc, cmsColorSpaceSignature space);
// The profile for RGB pixels from untrusted bytes: an RGB profile as it is, or a grey one's curve
// on all three channels (a greyscale picture comes as equal R, G and B, which stay neutral).
Profile OpenRgbProfile(cmsContext context, std::span<const uint8_t> icc);

} // namespace lumo::colour
