/*
 * Packs bytes or a bitmap's rows into a sealed memory file and takes them back out of a
 * descriptor. SealBytes and SealPixels both write through SealedFile; ReadSealedBytes and
 * MapSealedPixels both begin with SealedSize, which yields no size unless the seals are in place.
 * The two sides share kAllSeals, so what one applies is what the other demands. Pixels also need
 * their PixelsMeta, since the file holds bare rows.
 */
#include "viewer/worker/shared_pixels.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include "platform/fd_io.h"

namespace lumo::worker {
namespace {

// F_SEAL_SEAL fixes the set itself: after it no seal can be added.
constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

// Written with write(), never through a shared mapping: F_SEAL_WRITE is refused while one exists.
UniqueFd SealedFile(const void* bytes, size_t size, const char* name)
{
    UniqueFd fd(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
    // The order matters: once sealed, the file can be neither resized nor written. Any step that
    // fails gives an empty descriptor.
    if (!fd || ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0 || !WriteFully(fd.get(), bytes, size) ||
        ::fcntl(fd.get(), F_ADD_SEALS, kAllSeals) != 0)
        return UniqueFd();
    return fd;
}

// The size of a file that carries every seal, or nothing.
std::optional<size_t> SealedSize(int fd)
{
    // Fails with -1 for a file that has no seals to ask about, such as /dev/null. The size is read
    // after the seals, because it is final only when shrinking and growing are ruled out.
    const int seals = ::fcntl(fd, F_GET_SEALS);
    struct stat st {};
    if (seals < 0 || (seals & kAllSeals) != kAllSeals || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<size_t>(st.st_size);
}

} // namespace

UniqueFd SealBytes(std::span<const uint8_t> bytes, const char* name)
{
    return SealedFile(bytes.data(), bytes.size(), name);
}

UniqueFd SealPixels(const Bitmap& bitmap, PixelsMeta& meta)
{
    // Filled in even when no descriptor comes back, so callers must go by the descriptor.
    meta = PixelsMeta{bitmap.width(), bitmap.height(), bitmap.fullWidth(), bitmap.fullHeight(),
                      bitmap.knownOpaque()};
    return bitmap.empty() ? UniqueFd() : SealedFile(bitmap.data(), bitmap.sizeBytes(), "lumo-pixels");
}

std::optional<std::vector<uint8_t>> ReadSealedBytes(int fd, size_t maxBytes)
{
    const std::optional<size_t> size = SealedSize(fd);
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (!size || *size > maxBytes)
        return std::nullopt;
    std::vector<uint8_t> bytes(*size);
    // Reads from offset 0 whatever the file position: a passed descriptor shares its position with
    // the writer's, which write() left at the end. A short read counts as failure.
    if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        return std::nullopt;
    return bytes;
}

std::optional<Bitmap> MapSealedPixels(int fd, const PixelsMeta& meta)
{
    // Widened before multiplying: 65536 x 65536 is 2^32, too much for 32 bits.
    if (meta.width < 1 || meta.height < 1 || int64_t{meta.width} * meta.height > kMaxBitmapPixels ||
        meta.fullWidth < 1 || meta.fullHeight < 1)
        return std::nullopt;
    // Four bytes a pixel and no padding between rows: 37 x 5 needs 740 bytes.
    const size_t bytes = static_cast<size_t>(meta.width) * static_cast<size_t>(meta.height) * 4;
    // An empty optional equals no number, so this refuses missing seals as well as a wrong length.
    if (SealedSize(fd) != bytes)
        return std::nullopt;
    // Private: the viewer's own writes (premultiplying, colour conversion) copy the pages they touch.
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (pages == MAP_FAILED)
        return std::nullopt;
    std::optional<Bitmap> bitmap = Bitmap::AdoptMapping(meta.width, meta.height, pages, bytes);
    if (!bitmap)
        return std::nullopt;
    if (meta.fullWidth != meta.width || meta.fullHeight != meta.height)
        bitmap->MarkReducedFrom(meta.fullWidth, meta.fullHeight);
    if (meta.opaque)
        bitmap->MarkOpaque();
    return bitmap;
}

} // namespace lumo::worker
