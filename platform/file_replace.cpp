#include "platform/file_replace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/unique_fd.h"

namespace lumo {
namespace {

int Errno()
{
    return errno != 0 ? errno : EIO;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int WriteBesideThenRename(const std::string& target, mode_t mode, const std::function<int(int fd)>& fill,
                          RenameFunction rename)
{
    // Beside the target, so that the rename stays within one file system; the name is cut so that
    // the hidden one still fits the file system's name limit.
    std::string temp = FolderOf(target) + "/." + NameOf(target).substr(0, 200) + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd)
        return Errno();
    int error = ::fchmod(fd.get(), mode) == 0 ? 0 : Errno();
    if (error == 0)
        error = fill(fd.get());
    if (error == 0 && ::fsync(fd.get()) != 0)
        error = Errno();
    if (error == 0 && fd.Close() != 0)
        error = Errno();
    if (error == 0 && rename(temp.c_str(), target.c_str()) != 0)
        error = Errno();
    if (error != 0) {
        fd.Close();
        ::unlink(temp.c_str());
    }
    return error;
}

} // namespace lumo
