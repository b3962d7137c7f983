// Path helpers, module paths and file times.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/platform.h"

namespace lumo {

std::u16string_view PathStripPath(std::u16string_view path)
{
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// One forward pass keeps the latest dot and drops it at each "/" or blank. In "a.b/c" the dot at 1
// is dropped at the slash, so the result is 5, the size; in "a.b c.d" the dot at 5 stands.
size_t PathFindExtension(std::u16string_view path)
{
    size_t dot = path.size();
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == u'/' || path[i] == u' ')
            dot = path.size();
        else if (path[i] == u'.')
            dot = i;
    }
    return dot;
}

std::u16string_view PathExtension(std::u16string_view path)
{
    // Without an extension the index equals path.size(), which substr accepts as a start and
    // answers with an empty view.
    return path.substr(PathFindExtension(path));
}

std::u16string PathRenameExtension(std::u16string_view path, std::u16string_view extension)
{
    std::u16string out(path.substr(0, PathFindExtension(path)));
    out += extension;
    return out;
}

std::u16string PathCombine(std::u16string_view folder, std::u16string_view file)
{
    if (folder.empty() || (!file.empty() && file.front() == u'/'))
        return std::u16string(file);
    std::u16string out(folder);
    if (file.empty())
        return out;
    // Stops at one character so that a folder of "/" survives: "/" and "a" give "/a", while
    // "dir//" and "a" give "dir/a".
    while (out.size() > 1 && out.back() == u'/')
        out.pop_back();
    if (out.back() != u'/')
        out += u'/';
    out += file;
    return out;
}

std::u16string_view PathFolder(std::u16string_view path)
{
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return {};
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string ProgramPath()
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0)
        return {};
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

std::string ModulePath(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    // Given no buffer, realpath allocates its result with malloc, hence the free deleter. When it
    // fails, the name the loader reported is returned unresolved.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(info.dli_fname, nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string(info.dli_fname);
}

std::string PlatformFolder()
{
    // This function's own address identifies the library. PathFolder returns a view into the
    // temporary that WidePath makes, so the calls must stay in one expression: the temporary dies
    // at its end.
    return NativePath(PathFolder(WidePath(ModulePath(reinterpret_cast<const void*>(&PlatformFolder)))));
}

// ---- file times ----

namespace {

std::optional<struct statx> Statx(int dirfd, const char* path, int flags)
{
    struct statx st {};
    if (statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return std::nullopt;
    return st;
}

uint64_t ToFileTime(const struct statx_timestamp& t) { return UnixTimeToFileTime(t.tv_sec, t.tv_nsec); }

std::optional<uint64_t> CreationOf(const std::optional<struct statx>& st)
{
    if (!st)
        return std::nullopt;
    // stx_mask tells which fields were really filled in; without its STATX_BTIME bit, stx_btime
    // must not be read as a time.
    return ToFileTime((st->stx_mask & STATX_BTIME) ? st->stx_btime : st->stx_ctime);
}

std::optional<uint64_t> WriteOf(const std::optional<struct statx>& st)
{
    if (!st)
        return std::nullopt;
    return ToFileTime(st->stx_mtime);
}

}  // namespace

uint64_t UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds)
{
    constexpr int64_t kSecondsTo1970 = static_cast<int64_t>(kFileTimeOf1970 / 10000000);
    if (seconds < -kSecondsTo1970)
        return 0;  // before 1601: the earliest time the format holds
    // The shift to 1601 comes before the cast, so the sum is never negative here. For -1 s and
    // 500000000 ns it is 11644473599 s, giving 116444735990000000 + 5000000.
    return static_cast<uint64_t>(seconds + kSecondsTo1970) * 10000000u + nanoseconds / 100;
}

int64_t FileTimeToUnixSeconds(uint64_t fileTime)
{
    if (fileTime >= kFileTimeOf1970)
        return static_cast<int64_t>((fileTime - kFileTimeOf1970) / 10000000u);
    // The operands are swapped to keep the unsigned difference from wrapping; 15000000 units
    // before 1970 give -1.
    return -static_cast<int64_t>((kFileTimeOf1970 - fileTime) / 10000000u);
}

std::optional<uint64_t> FileWriteTime(const std::string& path) { return WriteOf(Statx(AT_FDCWD, path.c_str(), 0)); }
// With AT_EMPTY_PATH and an empty path, statx examines the descriptor itself.
std::optional<uint64_t> FileWriteTime(int fd) { return WriteOf(Statx(fd, "", AT_EMPTY_PATH)); }
std::optional<uint64_t> FileCreationTime(const std::string& path)
{
    return CreationOf(Statx(AT_FDCWD, path.c_str(), 0));
}
std::optional<uint64_t> FileCreationTime(int fd) { return CreationOf(Statx(fd, "", AT_EMPTY_PATH)); }

}  // namespace lumo
