// TIFF files through libtiff over memory: opening, pages, and our own walk of the first directory
// for the source depth. The pixels of one directory come from tiff_page.cpp.
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>

#include <tiffio.h>

#include "platform/file_read.h"
#include "platform/unique_fd.h"
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/codecs_internal.h"
#include "viewer/imaging/codecs/tiff_page.h"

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
// The bytes are in memory already: libtiff reads strips straight out of them instead of copying.
// It never writes through the mapping of a file opened for reading.
int Map(thandle_t h, void** base, toff_t* size)
{
    auto* f = static_cast<MemoryFile*>(h);
    *base = const_cast<uint8_t*>(f->data.data());
    *size = f->data.size();
    return 1;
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

using OpenOptions = std::unique_ptr<TIFFOpenOptions, OptionsFree>;
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

OpenOptions QuietOptions()
{
    OpenOptions options(TIFFOpenOptionsAlloc());
    if (!options)
        return options;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxTiffRegionBytes));
    return options;
}

// An open file over `mem`, which must outlive it.
TiffFile OpenMemory(MemoryFile& mem)
{
    if (!LooksLikeTiff(mem.data))
        return nullptr;
    const OpenOptions options = QuietOptions();
    if (!options)
        return nullptr;
    return TiffFile(
        TIFFClientOpenExt("memory", "r", &mem, Read, Write, Seek, Close, Size, Map, Unmap, options.get()));
}

// Directories beyond this are not offered as pages: libtiff walks the chain for each count.
constexpr tdir_t kMaxPages = 65535;

int PageCount(TIFF* tif)
{
    const tdir_t n = TIFFNumberOfDirectories(tif);
    return static_cast<int>(std::min<tdir_t>(n, kMaxPages));
}

} // namespace

bool LooksLikeTiff(Bytes file)
{
    return ByteReader(file).Matches(0, "II*\0") || ByteReader(file).Matches(0, "MM\0*") ||
           ByteReader(file).Matches(0, "II+\0") || ByteReader(file).Matches(0, "MM\0+");
}

std::optional<Bitmap> DecodeTiffFile(const std::string& path, const DecodeOptions& decode)
{
    const OpenOptions options = QuietOptions();
    if (!options)
        return std::nullopt;
    // "m": plain reads, no mapping; a file cut short while it is mapped would bring the program
    // down. Uncompressed strips are read straight into our strip buffer.
    const TiffFile tif(TIFFOpenExt(path.c_str(), "rm", options.get()));
    struct stat st {};
    if (!tif || fstat(TIFFFileno(tif.get()), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return DecodeTiffDirectory(tif.get(), static_cast<uint64_t>(st.st_size), decode);
}

std::optional<Bitmap> DecodeTiff(Bytes file, const DecodeOptions& options)
{
    MemoryFile mem{file};
    const TiffFile tif = OpenMemory(mem);
    if (!tif)
        return std::nullopt;
    return DecodeTiffDirectory(tif.get(), file.size(), options);
}

} // namespace codec

namespace {

// The first directory's depth: the sum of BitsPerSample over SamplesPerPixel, 0 without
// SamplesPerPixel. `read(offset, n)` gives `n` bytes of the file at `offset`, or nothing, so the
// walk runs on bytes in memory and on a file alike.
template <typename Read> int DepthWalk(const Read& read)
{
    using namespace codec;
    const auto head = read(0, 8);
    if (!head)
        return -1;
    const bool big = !ByteReader(*head).Matches(0, "II");
    auto u16 = [&](size_t at) -> std::optional<uint16_t> {
        const auto b = read(at, 2);
        return b ? ByteReader(*b).U16(0, big) : std::nullopt;
    };
    const auto ifd = ByteReader(*head).U32(4, big);
    const auto count = ifd ? u16(*ifd) : std::nullopt;
    if (!count)
        return -1;
    std::optional<std::vector<uint8_t>> bitsEntry;
    std::optional<uint16_t> samples;
    for (size_t i = 0; i < *count; ++i) {
        auto entry = read(*ifd + 2 + 12 * i, 12);
        if (!entry)
            return -1;
        const uint16_t tag = *ByteReader(*entry).U16(0, big);
        if (tag == 258 && !bitsEntry)
            bitsEntry = std::move(entry);
        else if (tag == 277 && !samples)
            samples = *ByteReader(*entry).U16(8, big);
    }
    if (!samples)
        return 0;
    const uint32_t n = *samples;
    // Without BitsPerSample every sample has the format's default of one bit.
    if (!bitsEntry)
        return static_cast<int>(n);
    const uint32_t bitsCount = *ByteReader(*bitsEntry).U32(4, big);
    if (uint64_t{n} * bitsCount == 1)
        return *ByteReader(*bitsEntry).U16(8, big);
    // Two values fit inside the entry; more lie where it points.
    std::optional<std::vector<uint8_t>> values(std::in_place, bitsEntry->begin() + 8, bitsEntry->end());
    if (n * 2 > 4)
        values = read(*ByteReader(*bitsEntry).U32(8, big), 2 * size_t{n});
    if (!values)
        return -1;
    int sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const auto bits = ByteReader(*values).U16(2 * size_t{i}, big);
        if (!bits)
            return -1;
        sum += *bits;
    }
    return sum;
}

} // namespace

int TiffSourceDepth(Bytes bytes)
{
    return DepthWalk([&](size_t at, size_t n) -> std::optional<std::vector<uint8_t>> {
        const auto part = ByteReader(bytes).Bytes(at, n);
        return part ? std::optional(std::vector<uint8_t>(part->begin(), part->end())) : std::nullopt;
    });
}

// The directory of a large file may sit anywhere in it: only the pieces the walk needs are read.
int TiffSourceDepth(const std::string& path)
{
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return -1;
    return DepthWalk([&](size_t at, size_t n) -> std::optional<std::vector<uint8_t>> {
        std::vector<uint8_t> out(n);
        if (at > static_cast<size_t>(INT64_MAX) ||
            pread(fd.get(), out.data(), n, static_cast<off_t>(at)) != static_cast<ssize_t>(n))
            return std::nullopt;
        return out;
    });
}

std::optional<DecodedFrame> PickTiffPage(Bytes bytes, int index)
{
    using namespace codec;
    MemoryFile mem{bytes};
    const TiffFile tif = OpenMemory(mem);
    if (!tif)
        return std::nullopt;
    DecodedFrame out;
    out.frameCount = PageCount(tif.get());
    if (index < 0 || index >= out.frameCount || !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(index)))
        return std::nullopt;
    out.depth = TiffDirectoryDepth(tif.get());
    std::optional<Bitmap> bitmap = DecodeTiffDirectory(tif.get(), bytes.size(), {});
    if (!bitmap)
        return std::nullopt;
    out.bitmap = std::move(*bitmap);
    return out;
}

int TiffPageCount(const std::string& path)
{
    using namespace codec;
    const auto head = ReadFileHead(path, 8);
    if (!head || !LooksLikeTiff(*head))
        return 0;
    const OpenOptions options = QuietOptions();
    if (!options)
        return 0;
    // "h": the header only; counting follows the chain of directory offsets without reading them.
    const TiffFile tif(TIFFOpenExt(path.c_str(), "rh", options.get()));
    return tif ? PageCount(tif.get()) : 0;
}

} // namespace lumo

namespace lumo::codec {
namespace {

// Pages of a file read from its path a strip at a time, or of bytes in memory (an archive's
// member). A file of several pages is read whole once, for the page steps.
class TiffDecoder final : public Decoder {
  public:
    explicit TiffDecoder(SharedBytes file) : file_(std::move(file)) {}
    explicit TiffDecoder(std::string path) : path_(std::move(path)) {}

  private:
    int CountFrames() override
    {
        if (file_)
            return std::max(1, MemoryPageCount(Bytes(*file_)));
        return std::max(1, TiffPageCount(path_));
    }

    std::optional<DecodedFrame> DecodeFrame(int index, const DecodeOptions& options) override
    {
        if (count() < 2) {
            if (file_)
                return StillFrame(DecodeTiff(Bytes(*file_), options), TiffSourceDepth(Bytes(*file_)));
            return StillFrame(DecodeTiffFile(path_, options), TiffSourceDepth(path_));
        }
        if (!file_) {
            std::optional<std::vector<uint8_t>> whole = ReadWholeFile(path_);
            if (!whole)
                return std::nullopt;
            file_ = std::make_shared<const std::vector<uint8_t>>(std::move(*whole));
        }
        std::optional<DecodedFrame> page = PickTiffPage(Bytes(*file_), index);
        if (page) {
            page->info.width = page->bitmap.width();
            page->info.height = page->bitmap.height();
            page->hasAlpha = !page->bitmap.knownOpaque();
        }
        return page;
    }

    static int MemoryPageCount(Bytes bytes)
    {
        MemoryFile mem{bytes};
        const TiffFile tif = OpenMemory(mem);
        return tif ? PageCount(tif.get()) : 0;
    }

    SharedBytes file_;
    std::string path_;
};

} // namespace

std::unique_ptr<Decoder> CreateTiffDecoder(SharedBytes file)
{
    return std::make_unique<TiffDecoder>(std::move(file));
}

std::unique_ptr<Decoder> CreateTiffFileDecoder(const std::string& path)
{
    return std::make_unique<TiffDecoder>(path);
}

} // namespace lumo::codec
