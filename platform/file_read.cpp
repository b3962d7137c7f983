#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "platform/fd_io.h"
#include "platform/unique_fd.h"

namespace lumo {
namespace {

// Up to `n` bytes from the start of the open file `fd`, fewer when it is shorter (or shrank
// while being read); nothing on a read error or when the memory cannot be had.
std::optional<std::vector<uint8_t>> ReadUpTo(int fd, size_t n)
{
    try {
        std::vector<uint8_t> buffer(n);
        const ssize_t got = ReadFully(fd, buffer.data(), n);
        if (got < 0)
            return std::nullopt;
        buffer.resize(static_cast<size_t>(got));
        return buffer;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Without O_NONBLOCK, opening a named pipe would wait for a writer that never comes.
int OpenForReading(const std::string& path)
{
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

} // namespace

std::optional<std::vector<uint8_t>> ReadFileHead(const std::string& path, size_t n)
{
    const UniqueFd fd(OpenForReading(path));
    if (!fd)
        return std::nullopt;
    return ReadUpTo(fd.get(), n);
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path)
{
    const UniqueFd fd(OpenForReading(path));
    if (!fd)
        return std::nullopt;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > kMaxFileBytes)
        return std::nullopt;
    return ReadUpTo(fd.get(), static_cast<size_t>(st.st_size));
}

} // namespace lumo
