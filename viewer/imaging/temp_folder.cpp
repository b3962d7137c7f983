#include "viewer/imaging/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fd_io.h"
#include "platform/platform.h"

namespace lumo {
namespace {

// The longest file name the usual Linux file systems take, in bytes.
constexpr size_t kMaxFileNameBytes = 255;

bool IsPrivateFolder(const std::string& path)
{
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a directory fails S_ISDIR and is
    // refused.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    // Ours but opened up by someone (an old umask, a copy): close it again rather than refuse.
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace

std::optional<TempFolder> TempFolder::CreateAt(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    // A folder left from an earlier run is fine; whether it can be used is decided by the check
    // below.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!IsPrivateFolder(path))
        return std::nullopt;
    return TempFolder(path);
}

std::optional<TempFolder> TempFolder::Create()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        if (std::optional<TempFolder> folder = CreateAt(std::string(runtime) + "/Lumo"))
            return folder;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    // Trailing slashes go, but a lone "/" stays: "/var/tmp//" becomes "/var/tmp". The user id in
    // the name keeps users of a shared directory apart.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return CreateAt(base + "/Lumo-" + std::to_string(getuid()));
}

std::u16string TempFolder::widePath() const
{
    return WidePath(path_);
}

std::string TempFolder::FileFor(std::string_view plainName) const
{
    return path_ + "/" + std::string(plainName);
}

bool TempFolder::RemoveIfEmpty() const
{
    // rmdir itself refuses a folder with entries, so no separate check is needed.
    return rmdir(path_.c_str()) == 0;
}

std::string PlainMemberName(std::string_view name)
{
    // Both separators count, whichever system packed the archive: "a\b/c.png" gives "c.png".
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    std::string plain;
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            plain += c;
    }
    // Done after the filtering, since dropping a control character can expose a leading dot. ".."
    // becomes "_.." and an empty name "_".
    if (plain.empty() || plain.front() == '.')
        plain.insert(plain.begin(), '_');
    if (plain.size() > kMaxFileNameBytes) {
        // The stem is cut at its end, so the first character (never a ".") stays.
        const size_t dot = plain.rfind('.');
        const std::string extension =
            dot != std::string::npos && dot > 0 && plain.size() - dot <= 32 ? plain.substr(dot) : std::string();
        // A 300-byte name ending in ".png" keeps 251 bytes of stem plus 4 of extension, 255 in
        // all. An ending over 32 bytes, dot included, counts as stem.
        size_t keep = kMaxFileNameBytes - extension.size();
        // Do not cut a UTF-8 sequence in half (unless the name is no UTF-8 at all).
        while (keep > 1 && (static_cast<unsigned char>(plain[keep]) & 0xC0) == 0x80)
            --keep;
        if (keep == 1)
            keep = kMaxFileNameBytes - extension.size();
        plain = plain.substr(0, keep) + extension;
    }
    return plain;
}

bool WriteTempFile(const std::string& path, const void* bytes, size_t size)
{
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = WriteFully(fd, bytes, size);
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        unlink(path.c_str());
        return false;
    }
    return true;
}

} // namespace lumo
