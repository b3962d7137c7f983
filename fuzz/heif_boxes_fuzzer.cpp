// Any bytes as the boxes of an AVIF or HEIF: our own walk for the brands, the primary item's
// rotation, mirror and clean aperture stays inside them, and what it gives is a valid turn and a
// crop inside the picture.
#include "viewer/imaging/codecs/codecs_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const lumo::Bytes bytes(data, size);
    (void)lumo::codec::LooksLikeAvif(bytes);
    (void)lumo::codec::LooksLikeHeif(bytes);
    constexpr int kWidth = 640, kHeight = 480;
    if (const auto p = lumo::codec::ReadHeifPresentation(bytes, kWidth, kHeight)) {
        if (p->orientation < 1 || p->orientation > 8)
            __builtin_trap();
        if (p->cropped && (p->left < 0 || p->top < 0 || p->width < 1 || p->height < 1 ||
                           p->left + p->width > kWidth || p->top + p->height > kHeight))
            __builtin_trap();
    }
    return 0;
}
