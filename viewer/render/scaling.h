// Pixel work of the painter: stretching a part of a bitmap, the smooth resample, and blending.
// Pictures with alpha are premultiplied, so every filter here averages premultiplied values.
#pragma once

#include <optional>

#include "viewer/imaging/bitmap.h"
#include "viewer/render/view_geometry.h"

namespace lumo {

enum class StretchFilter {
    Nearest,     // pixel replication, for whole-factor enlargements
    AreaAverage, // every target pixel is the mean of the source area it covers ("halftone")
};

// `source` (a rectangle of `bitmap`) stretched to width x height. Nothing when a size is not
// positive, the rectangle leaves the bitmap, or the memory cannot be had.
std::optional<Bitmap> StretchRegion(const Bitmap& bitmap, Rect source, int width, int height,
                                    StretchFilter filter);

// The whole bitmap resampled to width x height with bilinear interpolation (widened to a tent
// over the covered area when shrinking, so a reduction does not alias). Without alpha the result
// is opaque. Nothing when a size is not positive or the memory cannot be had.
std::optional<Bitmap> ResampleSmooth(const Bitmap& bitmap, int width, int height, int hasAlpha);

// The part `region` of what ResampleSmooth(bitmap, width, height, hasAlpha) would return, without
// computing the rest: a view shows a client-sized block of a resample that may be far larger than
// the screen. `region` is cut to the resample's bounds; nothing when that leaves no pixel.
std::optional<Bitmap> ResampleSmoothRegion(const Bitmap& bitmap, int width, int height, Rect region,
                                           int hasAlpha);

// Paints `block` onto `target` with its top-left at `at`, cut to the target. Opaque blocks are
// copied with alpha 255; premultiplied blocks are composed source-over.
void CopyOpaque(Bitmap& target, const Bitmap& block, Rect source, Point at);
void BlendPremultiplied(Bitmap& target, const Bitmap& block, Rect source, Point at);

// Fills `area` of `target` with a 0x00BBGGRR colour, opaque.
void FillColour(Bitmap& target, Rect area, int32_t colour);
// Covers all of `target` with copies of `tile` laid from (0, 0) (made opaque).
void FillTiled(Bitmap& target, const Bitmap& tile);

} // namespace lumo
