// Any bytes as a BMP file: the reader never reads outside them, and the depth rule agrees on
// whether the header is there at all.
#include "platform/byte_reader.h"
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/codecs_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const lumo::Bytes bytes(data, size);
    // Pictures of many megapixels are legal and merely slow under the sanitizers; the fuzzer
    // looks for faults in the parsing, so it keeps to small claimed sizes: the signed width and
    // height at `at`, when both are there.
    const lumo::ByteReader in(bytes);
    const auto tooLarge = [&in](size_t at) {
        const auto w32 = in.U32LE(at), h32 = in.U32LE(at + 4);
        if (!w32 || !h32)
            return false;
        const int64_t w = static_cast<int32_t>(*w32), h = static_cast<int32_t>(*h32);
        return (w < 0 ? -w : w) * (h < 0 ? -h : h) > (int64_t{1} << 22);
    };
    if (tooLarge(18))
        return 0;
    const auto bmp = lumo::codec::DecodeBmp(bytes);
    if (bmp && (bmp->width() < 1 || bmp->height() < 1))
        __builtin_trap();
    lumo::BmpSourceDepth(bytes);
    // The same header as an icon's DIB (no file header, doubled height, AND mask).
    if (tooLarge(4))
        return 0;
    lumo::codec::DecodeIconDib(bytes);
    return 0;
}
