// Any bytes as a GIF: the block walk ends on anything malformed, every frame it counts can be
// cut out, and the cut-out frame goes through the decoder. The walk's index used with bytes it
// does not fit (a shorter copy of its own) never reads past them.
#include <vector>

#include "viewer/imaging/codecs/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const lumo::Bytes bytes(data, size);
    const auto meta = lumo::ReadGifFrameInfo(bytes, 0);
    if (!meta)
        return 0;
    const auto extent = lumo::ReadGifExtent(bytes);
    if (!extent || extent->count != meta->count)
        __builtin_trap();
    for (int k = 0; k < meta->count && k < 8; ++k) {
        const auto info = lumo::ReadGifFrameInfo(bytes, k);
        if (!info || info->count != meta->count)
            __builtin_trap();
        // The animation's canvas covers every frame.
        if (info->info.left + info->info.width > extent->right ||
            info->info.top + info->info.height > extent->bottom)
            __builtin_trap();
        const auto single = lumo::BuildGifFrame(bytes, k);
        if (!single || single->delay < 30)
            __builtin_trap();
        // Big frames are legal and merely slow under the sanitizers: only small ones are decoded.
        if (int64_t{info->info.width} * info->info.height <= (int64_t{1} << 20))
            lumo::DecodeBytes(lumo::Bytes(single->bytes));
    }
    if (lumo::BuildGifFrame(bytes, meta->count))
        __builtin_trap();

    const auto index = lumo::IndexGif(bytes);
    if (!index)
        __builtin_trap();
    const std::vector<uint8_t> shorter(data, data + size / 2);
    for (int k = 0; k < meta->count && k < 8; ++k) {
        lumo::ReadGifFrameInfo(lumo::Bytes(shorter), *index, k);
        lumo::BuildGifFrame(lumo::Bytes(shorter), *index, k);
    }
    return 0;
}
