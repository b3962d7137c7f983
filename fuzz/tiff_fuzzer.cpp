// Any bytes as a TIFF file: the first-directory walk for the depth stays inside them.
#include "viewer/imaging/codecs/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (lumo::TiffSourceDepth(lumo::Bytes(data, size)) < -1)
        __builtin_trap();
    return 0;
}
