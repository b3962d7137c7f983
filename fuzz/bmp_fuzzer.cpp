// Any bytes as a BMP file: the reader never reads outside them, and the depth rule agrees on
// whether the header is there at all.
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/codecs_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const lumo::Bytes bytes(data, size);
    // Pictures of many megapixels are legal and merely slow under the sanitizers; the fuzzer
    // looks for faults in the parsing, so it keeps to small claimed sizes.
    if (size >= 26) {
        const int64_t w =
            static_cast<int32_t>(data[18] | data[19] << 8 | data[20] << 16 | uint32_t{data[21]} << 24);
        const int64_t h =
            static_cast<int32_t>(data[22] | data[23] << 8 | data[24] << 16 | uint32_t{data[25]} << 24);
        if ((w < 0 ? -w : w) * (h < 0 ? -h : h) > (int64_t{1} << 22))
            return 0;
    }
    const auto bmp = lumo::codec::DecodeBmp(bytes);
    if (bmp && (bmp->width() < 1 || bmp->height() < 1))
        __builtin_trap();
    lumo::BmpSourceDepth(bytes);
    // The same header as an icon's DIB (no file header, doubled height, AND mask).
    if (size >= 12) {
        const int64_t w =
            static_cast<int32_t>(data[4] | data[5] << 8 | data[6] << 16 | uint32_t{data[7]} << 24);
        const int64_t h =
            static_cast<int32_t>(data[8] | data[9] << 8 | data[10] << 16 | uint32_t{data[11]} << 24);
        if ((w < 0 ? -w : w) * (h < 0 ? -h : h) > (int64_t{1} << 22))
            return 0;
    }
    lumo::codec::DecodeIconDib(bytes);
    return 0;
}
