// A JPEG XL told by its first bytes alone, so telling one loads none of the decoders.
#include <algorithm>
#include <array>

#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo::codec {

bool LooksLikeJxl(Bytes file)
{
    // A bare codestream, or the container's signature box.
    constexpr std::array<uint8_t, 2> kCodestream = {0xFF, 0x0A};
    constexpr std::array<uint8_t, 12> kContainer = {0,   0,   0,    0x0C, 'J',  'X',
                                                    'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    const auto startsWith = [&](const auto& signature) {
        return file.size() >= signature.size() &&
               std::equal(signature.begin(), signature.end(), file.begin());
    };
    return startsWith(kCodestream) || startsWith(kContainer);
}

} // namespace lumo::codec
