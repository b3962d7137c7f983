// Turning a picture upright by its Exif orientation value, and cutting a rectangle out of it (an
// AVIF's or HEIF's clean aperture, which is cut before the picture is turned).
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo::codec {
namespace {

// Each pixel of a w x h picture coded in `orientation` (an Exif value) to its place in the upright
// picture.
void TurnPixels(const uint32_t* src, int w, int h, uint32_t orientation, uint32_t* dst)
{
    const size_t ow = orientation >= 5 ? size_t(h) : size_t(w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int X = x, Y = y;
            switch (orientation) {
            case 2:
                X = w - 1 - x;
                break;
            case 3:
                X = w - 1 - x, Y = h - 1 - y;
                break;
            case 4:
                Y = h - 1 - y;
                break;
            case 5:
                X = y, Y = x;
                break;
            case 6:
                X = h - 1 - y, Y = x;
                break;
            case 7:
                X = h - 1 - y, Y = w - 1 - x;
                break;
            case 8:
                X = y, Y = w - 1 - x;
                break;
            }
            dst[size_t(Y) * ow + size_t(X)] = src[size_t(y) * size_t(w) + size_t(x)];
        }
}

} // namespace
} // namespace lumo::codec

namespace lumo {

std::optional<Bitmap> Orient(Bitmap bitmap, uint32_t orientation)
{
    if (orientation <= 1 || orientation > 8 || bitmap.empty())
        return bitmap;
    const int w = bitmap.width(), h = bitmap.height();
    const bool swap = orientation >= 5;
    std::optional<Bitmap> out = Bitmap::Create(swap ? h : w, swap ? w : h);
    if (!out)
        return std::nullopt;
    codec::TurnPixels(reinterpret_cast<const uint32_t*>(std::as_const(bitmap).data()), w, h, orientation,
                      reinterpret_cast<uint32_t*>(out->data()));
    if (bitmap.knownOpaque())
        out->MarkOpaque();
    if (bitmap.reduced())
        out->MarkReducedFrom(swap ? bitmap.fullHeight() : bitmap.fullWidth(),
                             swap ? bitmap.fullWidth() : bitmap.fullHeight());
    std::shared_ptr<const ColourDescription> colour = bitmap.TakeColour();
    if (colour && colour->cmyk.size() == bitmap.sizeBytes()) {
        // The inks beside the pixels are a picture of four bytes a pixel too, and turn with them.
        std::shared_ptr<ColourDescription> turned;
        try {
            turned = std::make_shared<ColourDescription>(*colour);
            // Copied through words, since the bytes of a vector need not be aligned for them.
            std::vector<uint32_t> inks(size_t(w) * size_t(h)), upright(inks.size());
            std::memcpy(inks.data(), colour->cmyk.data(), colour->cmyk.size());
            codec::TurnPixels(inks.data(), w, h, orientation, upright.data());
            std::memcpy(turned->cmyk.data(), upright.data(), turned->cmyk.size());
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        colour = std::move(turned);
    }
    out->SetColour(std::move(colour));
    return out;
}

} // namespace lumo

namespace lumo::codec {

std::optional<Bitmap> Crop(Bitmap bitmap, int left, int top, int width, int height)
{
    if (left == 0 && top == 0 && width == bitmap.width() && height == bitmap.height())
        return bitmap;
    if (left < 0 || top < 0 || width < 1 || height < 1 || left > bitmap.width() - width ||
        top > bitmap.height() - height)
        return std::nullopt;
    std::optional<Bitmap> out = Bitmap::Create(width, height);
    if (!out)
        return std::nullopt;
    for (int y = 0; y < height; ++y)
        std::memcpy(out->row(y), std::as_const(bitmap).row(top + y) + 4 * size_t(left), out->stride());
    if (bitmap.knownOpaque())
        out->MarkOpaque();
    out->SetColour(bitmap.TakeColour());
    return out;
}

} // namespace lumo::codec
