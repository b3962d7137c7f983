// Any bytes as a JPEG: our side of libjpeg (the scale chosen for the shown size, the profile put
// together from APP2 markers, CMYK inks kept beside the pixels) holds whatever the library makes.
#include "platform/byte_reader.h"
#include "viewer/imaging/codecs/codecs_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const lumo::Bytes bytes(data + 1, size - 1);
    // Pictures of many megapixels are legal and merely slow under the sanitizers; the fuzzer looks
    // for faults in the reading, so it keeps to small claimed sizes in any frame header.
    const lumo::ByteReader in(bytes);
    for (size_t i = 0; i + 9 <= bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] >= 0xC0 && bytes[i + 1] <= 0xCF && bytes[i + 1] != 0xC4 &&
            bytes[i + 1] != 0xC8 && bytes[i + 1] != 0xCC) {
            const int64_t height = in.U16BE(i + 5).value_or(0), width = in.U16BE(i + 7).value_or(0);
            if (width * height > (int64_t{1} << 22))
                return 0;
        }
    }
    const int shift = data[0] % 5;
    lumo::DecodeOptions options;
    if (shift)
        options.shown = [shift](int w, int h) { return lumo::Size{w >> shift, h >> shift}; };
    const auto bitmap = lumo::codec::DecodeJpeg(bytes, options);
    if (!bitmap)
        return 0;
    const lumo::ColourDescription* colour = bitmap->colour();
    if (bitmap->width() < 1 || bitmap->height() < 1 || bitmap->width() > bitmap->fullWidth() ||
        bitmap->height() > bitmap->fullHeight() ||
        (colour && !colour->cmyk.empty() && colour->cmyk.size() != bitmap->sizeBytes()))
        __builtin_trap();
    return 0;
}
