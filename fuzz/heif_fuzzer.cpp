// Any bytes as a HEIF: libheif's reading and decoding of the primary image, and our crop of it.
#include "viewer/imaging/codecs/heavy/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)lumo::codec::heavy::DecodeHeif(lumo::Bytes(data, size));
    return 0;
}
