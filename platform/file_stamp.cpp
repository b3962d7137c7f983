/*
 * Builds a FileStamp from stat() results, either given or fetched by path.
 */
#include "platform/file_stamp.h"

#include <ctime>

namespace lumo {
namespace {

int64_t Nanoseconds(const timespec& t)
{
    // Widened before multiplying, so the product is computed in 64 bits whatever the width of
    // time_t.
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

FileStamp StampOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

std::optional<FileStamp> StampOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return StampOf(st);
}

} // namespace lumo
