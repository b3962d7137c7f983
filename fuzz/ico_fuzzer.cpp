// Any bytes as an icon file: the directory reader refuses an index outside its count, keeps every
// image inside the file and hands a well-formed one-image icon to the decoders.
#include "viewer/imaging/codecs/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the image asked for (-1 .. 6), the rest is the file.
    const lumo::Bytes bytes(data + 1, size - 1);
    const int asked = static_cast<int>(data[0] % 8) - 1;
    const int count = lumo::IconImageCount(bytes);
    const auto image = lumo::PickIconImage(bytes, asked);
    if (image && (asked < 0 || asked >= count || image->frameCount != count || image->bitmap.empty()))
        __builtin_trap();
    if (count > 0)
        (void)lumo::PickIconImage(bytes, lumo::WrapFrame(asked, count));
    lumo::DecodeBytes(bytes);
    return 0;
}
