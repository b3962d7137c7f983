// Any bytes as a JPEG's head: the Exif walk stays inside them and its answer maps or is refused.
#include "viewer/imaging/codecs/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t orientation = lumo::ReadExifOrientation(lumo::Bytes(data, size));
    int rotation = -1;
    bool mirror = false;
    if (lumo::OrientationToView(orientation, rotation, mirror) && rotation != 0 && rotation != 90 &&
        rotation != 180 && rotation != 270)
        __builtin_trap();
    return 0;
}
