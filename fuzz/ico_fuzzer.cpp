// Any bytes as an icon file: the directory reader wraps the index, keeps every image inside the
// file and hands a well-formed one-image icon to the decoders.
#include "viewer/imaging/codecs/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the image asked for (-1 .. 6), the rest is the file.
    const lumo::Bytes bytes(data + 1, size - 1);
    int sub = static_cast<int>(data[0] % 8) - 1, depth = 0, last = 0;
    const int asked = sub;
    const auto bmp = lumo::PickIconImage(bytes, sub, depth, last);
    if (bmp && (sub < 0 || (last >= 0 && sub > last) || (last == -1 && sub != 0)))
        __builtin_trap();
    if (bmp && asked >= 0 && asked <= last && sub != asked)
        __builtin_trap();
    lumo::DecodeBytes(bytes);
    return 0;
}
