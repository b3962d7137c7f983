// Any bytes as a PNG: the chunk walk stays inside them, and a rebuilt frame is a PNG the decoder
// can be given.
#include "viewer/imaging/codecs/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const lumo::Bytes bytes(data + 1, size - 1);
    int sub = static_cast<int>(data[0] % 6) - 1;
    lumo::PngSourceDepth(bytes);
    const auto meta = lumo::ParseApngChunks(bytes, sub);
    if (!meta)
        return 0;
    if (const auto png = lumo::BuildApngFrame(bytes, sub, meta->info.code))
        lumo::DecodeWithWic(lumo::Bytes(*png));
    return 0;
}
