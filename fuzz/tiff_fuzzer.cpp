// Any bytes as a TIFF file: the first-directory walk for the depth stays inside them, and libtiff
// with our sample conversion decodes the first pages or refuses them without reading outside.
#include "viewer/imaging/codecs/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const lumo::Bytes bytes(data, size);
    if (lumo::TiffSourceDepth(bytes) < -1)
        __builtin_trap();
    // Page 0, page 1 and the last: a chain of directories is walked for every page asked for.
    for (int page : {0, 1, 2}) {
        const auto picked = lumo::PickTiffPage(bytes, page);
        if (picked && (picked->bitmap.empty() || page >= picked->frameCount))
            __builtin_trap();
    }
    return 0;
}
