#include "viewer/fileops/file_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/fd_io.h"
#include "platform/file_replace.h"
#include "platform/unique_fd.h"

namespace lumo {
namespace {

int Errno()
{
    return errno != 0 ? errno : EIO;
}

int CopyData(int in, int out)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ReadFully(in, buffer.data(), buffer.size());
        if (n < 0) {
            return Errno();
        }
        if (n == 0) {
            return 0;
        }
        if (!WriteFully(out, buffer.data(), static_cast<size_t>(n))) {
            return Errno();
        }
    }
}

} // namespace

int RenameNoReplace(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    // The file system has no no-replace rename: a hard link fails on an existing name by itself.
    if (::link(from, to) == 0) {
        ::unlink(from);
        return 0;
    }
    if (errno == EEXIST || errno == EXDEV) {
        return -1;
    }
    // Nor hard links (FAT and the like): check, then rename; the window between is unavoidable.
    struct stat st {};
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from, to);
}

int CopyFileNoReplace(const std::string& from, const std::string& to)
{
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!in || ::fstat(in.get(), &st) != 0) {
        return Errno();
    }
    if (!S_ISREG(st.st_mode)) {
        return EINVAL;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    const auto fill = [&in, &times](int out) {
        const int error = CopyData(in.get(), out);
        return error == 0 && ::futimens(out, times) != 0 ? Errno() : error;
    };
    return WriteBesideThenRename(to, st.st_mode & 07777, fill, RenameNoReplace);
}

int MoveFileNoReplace(const std::string& from, const std::string& to, RenameFunction rename)
{
    if (rename(from.c_str(), to.c_str()) == 0) {
        return 0;
    }
    const int error = Errno();
    if (error != EXDEV) {
        return error;
    }
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) {
        return Errno();
    }
    if (!S_ISREG(st.st_mode)) {
        return EXDEV; // only plain files are carried across; anything else stays where it is
    }
    if (const int copyError = CopyFileNoReplace(from, to); copyError != 0) {
        return copyError;
    }
    if (::unlink(from.c_str()) != 0) {
        // The source cannot go: take back the fresh copy so the move did not half happen.
        const int unlinkError = Errno();
        ::unlink(to.c_str());
        return unlinkError;
    }
    return 0;
}

} // namespace lumo
