// Whole-file access: the descriptor read and write loops the framework uses, and the archive
// reader the hooks use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "platform/platform.h"
#include "platform/unique_fd.h"
#include "plugins/archive_framework/framework_internal.h"

namespace lumo::archive {
namespace {

// The containers locate their tables with 32-bit offsets and were always positioned with signed
// 32-bit file offsets; nothing larger can be a font container we handle.
constexpr uint64_t kMaxArchiveBytes = 0x7FFFFFFF;

} // namespace

int OpenForReading(std::u16string_view name)
{
    return open(NativePath(name).c_str(), O_RDONLY | O_CLOEXEC);
}

ArchiveFile ReadArchiveFile(std::u16string_view archive)
{
    ArchiveFile file;
    UniqueFd fd(OpenForReading(archive));
    struct stat st {};
    if (!fd || fstat(fd.get(), &st) != 0) {
        file.result = ResultReadError;
        return file;
    }
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxArchiveBytes) {
        file.result = ResultUnsupported;
        return file;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    file.bytes.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!file.bytes) {
        file.result = ResultNoMemory;
        return file;
    }
    if (ReadFully(fd.get(), file.bytes.get(), size) != static_cast<ssize_t>(size)) {
        file.result = ResultReadError;
        return file;
    }
    file.size = size;
    if (const auto t = FileWriteTime(fd.get()))
        file.timestamp = ListingTimestamp(*t);
    return file;
}

} // namespace lumo::archive
