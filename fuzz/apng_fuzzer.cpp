// Any bytes as a PNG: the chunk walk stays inside them, a rebuilt frame is a PNG the decoder
// can be given, and the file read reduced (shown shrunk) averages only what it read.
#include "platform/byte_reader.h"
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/codecs_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const lumo::Bytes bytes(data + 1, size - 1);
    int sub = static_cast<int>(data[0] % 6) - 1;
    lumo::PngSourceDepth(bytes);
    // Pictures of many megapixels are legal and merely slow under the sanitizers; the fuzzer
    // looks for faults in the reading, so it keeps to small claimed sizes.
    const lumo::ByteReader in(bytes);
    if (const auto width = in.U32BE(16), height = in.U32BE(20); width && height) {
        const int64_t claimedW = *width, claimedH = *height;
        if (claimedW <= (int64_t{1} << 22) && claimedH <= (int64_t{1} << 22) &&
            claimedW * claimedH <= (int64_t{1} << 22)) {
            const int shift = data[0] / 6 % 8;
            const lumo::DecodeOptions options{.shown = [shift](int w, int h) {
                return lumo::Size{w >> shift, h >> shift};
            }};
            const auto reduced = lumo::codec::DecodePng(bytes, options);
            if (reduced &&
                (reduced->width() < 1 || reduced->height() < 1 || reduced->width() > reduced->fullWidth() ||
                 reduced->height() > reduced->fullHeight()))
                __builtin_trap();
        }
    }
    if (const int count = lumo::ApngFrameCount(bytes); count > 0)
        sub = lumo::WrapFrame(sub, count);
    const auto meta = lumo::ParseApngChunks(bytes, sub);
    if (!meta)
        return 0;
    if (const auto png = lumo::BuildApngFrame(bytes, sub, meta->info.code))
        lumo::DecodeBytes(lumo::Bytes(*png));
    return 0;
}
