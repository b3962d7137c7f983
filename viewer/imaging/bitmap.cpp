#include "viewer/imaging/bitmap.h"

#include <cstring>
#include <new>

namespace lumo {

std::optional<Bitmap> Bitmap::Create(int width, int height)
{
    if (width < 1 || height < 1 || int64_t{width} * height > kMaxBitmapPixels)
        return std::nullopt;
    Bitmap bitmap;
    bitmap.pixels_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 4]());
    if (!bitmap.pixels_)
        return std::nullopt;
    bitmap.width_ = width;
    bitmap.height_ = height;
    return bitmap;
}

std::optional<Bitmap> Bitmap::Clone() const
{
    if (empty())
        return Bitmap{};
    std::optional<Bitmap> copy = Create(width_, height_);
    if (copy)
        std::memcpy(copy->data(), data(), sizeBytes());
    return copy;
}

int AnalyseAlpha(const Bitmap& bitmap)
{
    bool belowOpaque = false, aboveClear = false;
    const uint8_t* p = bitmap.data();
    for (size_t i = 3; i < bitmap.sizeBytes(); i += 4) {
        belowOpaque |= p[i] < 255;
        aboveClear |= p[i] > 0;
        if (belowOpaque && aboveClear)
            return 1;
    }
    return 0;
}

void PremultiplyAlpha(Bitmap& bitmap)
{
    uint8_t* p = bitmap.data();
    for (size_t i = 0; i < bitmap.sizeBytes(); i += 4) {
        const unsigned a = p[i + 3];
        if (a == 255)
            continue;
        p[i] = static_cast<uint8_t>(p[i] * a / 255);
        p[i + 1] = static_cast<uint8_t>(p[i + 1] * a / 255);
        p[i + 2] = static_cast<uint8_t>(p[i + 2] * a / 255);
    }
}

}  // namespace lumo
