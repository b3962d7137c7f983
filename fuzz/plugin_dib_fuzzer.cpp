// A plug-in's bitmap pair as arbitrary bytes: the first byte picks where the information block
// ends, the rest is the pixel block. Each block sits in an allocation of exactly its size, so any
// read past either is caught; a picture that comes back has the size its header claims.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "viewer/imaging/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t infoSize = std::min<size_t>(size - 1, 40 + 4 * size_t{data[0]});
    const size_t bitsSize = size - 1 - infoSize;
    std::unique_ptr<uint8_t[]> info(new uint8_t[infoSize ? infoSize : 1]);
    std::unique_ptr<uint8_t[]> bits(new uint8_t[bitsSize ? bitsSize : 1]);
    std::memcpy(info.get(), data + 1, infoSize);
    std::memcpy(bits.get(), data + 1 + infoSize, bitsSize);
    std::optional<lumo::DibPicture> dib = lumo::BitmapFromDib(info.get(), infoSize, bits.get(), bitsSize);
    if (dib) {
        int32_t width, height;
        std::memcpy(&width, info.get() + 4, 4);
        std::memcpy(&height, info.get() + 8, 4);
        if (dib->bitmap.width() != width || dib->bitmap.height() != (height < 0 ? -height : height))
            std::abort();
    }
    return 0;
}
