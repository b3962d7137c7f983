/*
 * Saves a bitmap as a 32-bit BMP. The 54-byte header is built in memory and written with the rows
 * to a new file beside the target, which a rename then puts in the target's place. A failure at
 * any step after that file is created removes it again.
 */
#include "viewer/render/bmp_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fd_io.h"
#include "platform/platform.h"

namespace lumo {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint16_t kBitCount = 32; // the viewer's bitmaps are BGRA: no palette

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Low byte first, as the format demands, whatever the machine's own order.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A new file beside `target`, created exclusively so nothing planted there is written through.
int CreateSibling(const std::string& target, std::string& name)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".part" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        // Only a name already taken is worth another try; any other error ends the search.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool WriteBmpFile(const Bitmap& bitmap, std::u16string_view path)
{
    if (bitmap.empty())
        return false;
    const uint32_t width = static_cast<uint32_t>(bitmap.width());
    const uint32_t height = static_cast<uint32_t>(bitmap.height());
    // Rows are padded to 4 bytes, which 32-bit pixels already fill: width 3 gives (96 + 31) / 32 *
    // 4 = 12.
    const uint32_t rowSize = (width * kBitCount + 31) / 32 * 4; // fits: the pixel budget is 2^28
    const uint32_t pixelOffset = kFileHeaderSize + kInfoHeaderSize;

    uint8_t header[kFileHeaderSize + kInfoHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, pixelOffset + rowSize * height);
    Put32(header + 10, pixelOffset);
    Put32(header + 14, kInfoHeaderSize);
    Put32(header + 18, width);
    Put32(header + 22, height); // positive: rows stored bottom-up
    Put16(header + 26, 1);
    Put16(header + 28, kBitCount);
    // compression, image size, resolutions and colour counts stay 0

    const std::string target = NativePath(path);
    std::string partName;
    const int fd = CreateSibling(target, partName);
    if (fd < 0)
        return false;
    bool ok = WriteFully(fd, header, sizeof header);
    for (int y = static_cast<int>(height) - 1; ok && y >= 0; --y)
        ok = WriteFully(fd, bitmap.row(y), rowSize);
    // close() stands first so that it runs even after a failed write; it can also report a late
    // write error.
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = std::rename(partName.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(partName.c_str());
    return ok;
}

} // namespace lumo
