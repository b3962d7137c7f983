// Any bytes as the boxes of an AVIF or HEIF: our own walk for the brands, the primary item's
// rotation, mirror and clean aperture stays inside them, and what it gives is a valid turn and a
// crop inside the picture. The first bytes also stand for the clean aperture and turn libavif
// hands over, worked out by the same rules.
#include <cstring>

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
    if (size >= 34) {
        lumo::codec::CleanAperture clap;
        for (int i = 0; i < 4; ++i) {
            int32_t n, d;
            std::memcpy(&n, data + 8 * i, 4);
            std::memcpy(&d, data + 8 * i + 4, 4);
            clap.numerator[i] = i < 2 ? int64_t{static_cast<uint32_t>(n)} : int64_t{n};
            clap.denominator[i] = i < 2 ? int64_t{static_cast<uint32_t>(d)} : int64_t{d};
        }
        lumo::codec::HeifPresentation rect;
        if (lumo::codec::CleanApertureRect(clap, kWidth, kHeight, rect) &&
            (rect.left < 0 || rect.top < 0 || rect.width < 1 || rect.height < 1 ||
             rect.left + rect.width > kWidth || rect.top + rect.height > kHeight))
            __builtin_trap();
        const uint32_t turn = lumo::codec::TurnAsExifOrientation(int8_t(data[32]), int8_t(data[33]));
        if (turn < 1 || turn > 8)
            __builtin_trap();
    }
    return 0;
}
