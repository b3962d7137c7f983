// TIFF through libtiff over memory, and our own walk of the first directory for the source depth.
#include <cstring>
#include <memory>

#include <tiffio.h>

#include "platform/file_read.h"
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo {
namespace codec {
namespace {

struct MemoryFile {
    Bytes data;
    uint64_t offset = 0;
};

tmsize_t Read(thandle_t h, void* out, tmsize_t n)
{
    auto* f = static_cast<MemoryFile*>(h);
    if (n <= 0 || f->offset >= f->data.size())
        return 0;
    const size_t take = std::min(static_cast<size_t>(n), static_cast<size_t>(f->data.size() - f->offset));
    std::memcpy(out, f->data.data() + f->offset, take);
    f->offset += take;
    return static_cast<tmsize_t>(take);
}

tmsize_t Write(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t Seek(thandle_t h, toff_t offset, int whence)
{
    auto* f = static_cast<MemoryFile*>(h);
    uint64_t base = whence == SEEK_CUR ? f->offset : whence == SEEK_END ? f->data.size() : 0;
    if (offset > UINT64_MAX - base)
        return static_cast<toff_t>(-1);
    f->offset = base + offset;
    return f->offset;
}

int Close(thandle_t)
{
    return 0;
}
toff_t Size(thandle_t h)
{
    return static_cast<MemoryFile*>(h)->data.size();
}
int Map(thandle_t, void**, toff_t*)
{
    return 0;
}
void Unmap(thandle_t, void*, toff_t) {}
int Quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

} // namespace

bool LooksLikeTiff(Bytes file)
{
    return StartsWith(file, 0, "II*\0", 4) || StartsWith(file, 0, "MM\0*", 4) ||
           StartsWith(file, 0, "II+\0", 4) || StartsWith(file, 0, "MM\0+", 4);
}

std::optional<Bitmap> DecodeTiff(Bytes file)
{
    if (!LooksLikeTiff(file))
        return std::nullopt;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
    // No single buffer beyond what the pixel budget allows for the whole picture.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxBitmapPixels * 4));
    MemoryFile mem{file};
    std::unique_ptr<TIFF, TiffCloser> tif(
        TIFFClientOpenExt("memory", "rm", &mem, Read, Write, Seek, Close, Size, Map, Unmap, options.get()));
    if (!tif)
        return std::nullopt;
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) || w > INT32_MAX || h > INT32_MAX)
        return std::nullopt;
    std::optional<Bitmap> out = Bitmap::Create(static_cast<int>(w), static_cast<int>(h));
    if (!out)
        return std::nullopt;
    // The RGBA reader packs R in the lowest byte of each 32-bit word (R, G, B, A in memory here).
    auto* raster = reinterpret_cast<uint32_t*>(out->data());
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster, ORIENTATION_TOPLEFT, 1))
        return std::nullopt;
    uint16_t extra = 0;
    uint16_t* extraTypes = nullptr;
    const bool alpha = TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extra, &extraTypes) && extra > 0;
    uint8_t* p = out->data();
    for (size_t i = 0; i < out->sizeBytes(); i += 4) {
        const uint32_t v = raster[i / 4];
        uint8_t r = v & 0xFF, g = v >> 8 & 0xFF, b = v >> 16 & 0xFF, a = v >> 24;
        // The reader hands back premultiplied samples; the caller wants them straight.
        if (alpha && a != 255) {
            r = a ? static_cast<uint8_t>(std::min(255u, (r * 255u + a / 2) / a)) : 0;
            g = a ? static_cast<uint8_t>(std::min(255u, (g * 255u + a / 2) / a)) : 0;
            b = a ? static_cast<uint8_t>(std::min(255u, (b * 255u + a / 2) / a)) : 0;
        }
        p[i] = b, p[i + 1] = g, p[i + 2] = r, p[i + 3] = alpha ? a : 255;
    }
    return out;
}

} // namespace codec

int TiffSourceDepth(Bytes bytes)
{
    using namespace codec;
    if (!InRange(bytes, 0, 8))
        return -1;
    const bool big = !StartsWith(bytes, 0, "II", 2);
    const auto ifd = U32(bytes, 4, big);
    if (!ifd)
        return -1;
    const auto count = U16(bytes, *ifd, big);
    if (!count)
        return -1;
    std::optional<size_t> bitsEntry;
    std::optional<uint16_t> samples;
    for (size_t i = 0; i < *count; ++i) {
        const size_t entry = *ifd + 2 + 12 * i;
        const auto tag = U16(bytes, entry, big);
        if (!tag || !InRange(bytes, entry, 12))
            return -1;
        if (*tag == 258 && !bitsEntry)
            bitsEntry = entry;
        else if (*tag == 277 && !samples)
            samples = *U16(bytes, entry + 8, big);
    }
    if (!samples)
        return 0;
    const uint32_t n = *samples;
    // Without BitsPerSample every sample has the format's default of one bit.
    if (!bitsEntry)
        return static_cast<int>(n);
    const uint32_t bitsCount = *U32(bytes, *bitsEntry + 4, big);
    if (uint64_t{n} * bitsCount == 1)
        return *U16(bytes, *bitsEntry + 8, big);
    size_t at = *bitsEntry + 8;
    if (n * 2 > 4) {
        const auto offset = U32(bytes, *bitsEntry + 8, big);
        if (!offset)
            return -1;
        at = *offset;
    }
    int sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const auto bits = U16(bytes, at + 2 * size_t{i}, big);
        if (!bits)
            return -1;
        sum += *bits;
    }
    return sum;
}

int TiffSourceDepth(const std::string& path)
{
    const auto file = ReadWholeFile(path);
    return file ? TiffSourceDepth(*file) : -1;
}

} // namespace lumo
