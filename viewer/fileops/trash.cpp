#include "viewer/fileops/trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/fd_io.h"
#include "platform/unique_fd.h"

namespace lumo {
namespace {

// Names in the trash get a number when the plain name is taken; this many tries is plenty for
// one name and keeps a hostile folder from making us spin.
constexpr int kMaxNameTries = 10000;
constexpr std::string_view kInfoSuffix = ".trashinfo";

int Errno()
{
    return errno != 0 ? errno : EIO;
}

// The folder `name` inside `parent`, made 0700 when missing. A link planted in its place is
// refused (O_NOFOLLOW), so the trash never writes somewhere the user did not intend.
UniqueFd OpenOrMakeDir(int parent, const char* name)
{
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
        return UniqueFd();
    }
    return UniqueFd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// mkdir -p with 0700 for the parts it makes (the home trash and the data folder above it).
bool MakeDirs(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

std::string LocalDeletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, n);
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view CutUtf8(std::string_view text, size_t limit)
{
    if (text.size() <= limit) {
        return text;
    }
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// The trashed file's name for try `n` (1 = the plain name), "photo.2.png" for the others, cut so
// that the name with ".trashinfo" still fits a directory entry.
std::string TrashName(std::string_view name, int n)
{
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string_view::npos || name.size() - dot > 32) {
        dot = name.size(); // no extension worth keeping (".bashrc", none, or absurdly long)
    }
    const std::string_view stem = name.substr(0, dot);
    const std::string_view extension = name.substr(dot);
    const std::string number = n == 1 ? std::string() : "." + std::to_string(n);
    const size_t room = NAME_MAX - kInfoSuffix.size() - number.size() - extension.size();
    std::string result(CutUtf8(stem, room));
    if (result.empty()) {
        result = "file";
    }
    return result + number + std::string(extension);
}

// Moves `from` to `name` inside `dir` unless that name is taken.
int RenameIntoNoReplace(const std::string& from, int dir, const std::string& name)
{
    if (::renameat2(AT_FDCWD, from.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return Errno();
    }
    // A file system without the no-replace flag: the trash folder is private to the user, so a
    // check just before the rename is as good as it gets there.
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return EEXIST;
    }
    return ::renameat(AT_FDCWD, from.c_str(), dir, name.c_str()) == 0 ? 0 : Errno();
}

// One trash folder (home or per-volume) opened and checked to be on the file's device.
struct TrashFolder {
    std::string path;
    UniqueFd files;
    UniqueFd info;
    std::string topDir; // empty for the home trash: Path= is then absolute
};

std::optional<TrashFolder> OpenTrash(const std::string& path, UniqueFd trash, dev_t device,
                                     std::string topDir)
{
    if (!trash) {
        return std::nullopt;
    }
    TrashFolder folder{path, OpenOrMakeDir(trash.get(), "files"), OpenOrMakeDir(trash.get(), "info"),
                       std::move(topDir)};
    struct stat st {};
    if (!folder.files || !folder.info || ::fstat(folder.files.get(), &st) != 0 || st.st_dev != device) {
        return std::nullopt;
    }
    return folder;
}

// The top folder of the mount that holds `folder` (a canonical path).
std::string MountTop(const std::string& folder, dev_t device)
{
    std::string top = folder;
    while (top != "/") {
        const size_t slash = top.rfind('/');
        const std::string parent = slash == 0 ? std::string("/") : top.substr(0, slash);
        struct stat st {};
        if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) {
            break;
        }
        top = parent;
    }
    return top;
}

// The per-volume trash: an administrator's "$top/.Trash/$uid" when ".Trash" is a real, sticky
// folder, otherwise our own "$top/.Trash-$uid". Either must be a folder we own, not a link.
std::optional<TrashFolder> VolumeTrash(const std::string& top, dev_t device)
{
    UniqueFd topFd(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!topFd) {
        return std::nullopt;
    }
    const uid_t uid = ::getuid();
    const std::string uidText = std::to_string(uid);
    auto owned = [uid](const UniqueFd& fd) {
        struct stat st {};
        return fd && ::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
    };
    const std::string prefix = top == "/" ? std::string("/") : top + "/";
    struct stat shared {};
    if (::fstatat(topFd.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX) != 0) {
        UniqueFd sharedFd(::openat(topFd.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sharedFd) {
            UniqueFd mine = OpenOrMakeDir(sharedFd.get(), uidText.c_str());
            if (owned(mine)) {
                if (auto folder = OpenTrash(prefix + ".Trash/" + uidText, std::move(mine), device, top)) {
                    return folder;
                }
            }
        }
    }
    const std::string own = ".Trash-" + uidText;
    UniqueFd mine = OpenOrMakeDir(topFd.get(), own.c_str());
    if (!owned(mine)) {
        return std::nullopt;
    }
    return OpenTrash(prefix + own, std::move(mine), device, top);
}

} // namespace

std::string HomeTrashFolder()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return std::string(data) + "/Trash";
    }
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/share/Trash";
}

std::string EscapeTrashPath(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                          std::string_view("-_.!~*'()/").find(c) != std::string_view::npos;
        if (keep) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

TrashResult MoveToTrash(const std::string& path)
{
    TrashResult result;
    // Resolve the folder (not the entry itself: a link is trashed as the link).
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folderPart = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : path.substr(0, slash);
    if (name.empty() || name == "." || name == "..") {
        result.error = EINVAL;
        return result;
    }
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folderPart.c_str(), nullptr), &std::free);
    struct stat entry {};
    if (!real || ::lstat(path.c_str(), &entry) != 0) {
        result.error = Errno();
        return result;
    }
    const std::string folder = real.get();
    const std::string absolute = (folder == "/" ? std::string() : folder) + "/" + name;

    std::optional<TrashFolder> trash;
    const std::string home = HomeTrashFolder();
    struct stat homeStat {};
    if (!home.empty() && MakeDirs(home) && ::stat(home.c_str(), &homeStat) == 0 &&
        homeStat.st_dev == entry.st_dev) {
        trash = OpenTrash(home, UniqueFd(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                          entry.st_dev, {});
    } else {
        trash = VolumeTrash(MountTop(folder, entry.st_dev), entry.st_dev);
    }
    if (!trash) {
        result.error = EXDEV; // no trash on this file system: the file stays
        return result;
    }

    std::string original = absolute;
    if (!trash->topDir.empty()) {
        original = absolute.substr(trash->topDir == "/" ? 1 : trash->topDir.size() + 1);
    }
    const std::string info =
        "[Trash Info]\nPath=" + EscapeTrashPath(original) + "\nDeletionDate=" + LocalDeletionDate() + "\n";

    for (int n = 1; n <= kMaxNameTries; ++n) {
        const std::string trashName = TrashName(name, n);
        const std::string infoName = trashName + std::string(kInfoSuffix);
        // The info file is made first and exclusively: it reserves the name.
        UniqueFd infoFd(::openat(trash->info.get(), infoName.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFd) {
            if (errno == EEXIST) {
                continue;
            }
            result.error = Errno();
            return result;
        }
        int error = WriteFully(infoFd.get(), info.data(), info.size()) ? 0 : Errno();
        if (error == 0 && infoFd.Close() != 0) {
            error = Errno();
        }
        if (error == 0) {
            error = RenameIntoNoReplace(path, trash->files.get(), trashName);
        }
        if (error == 0) {
            result.trashedPath = trash->path + "/files/" + trashName;
            result.infoPath = trash->path + "/info/" + infoName;
            return result;
        }
        ::unlinkat(trash->info.get(), infoName.c_str(), 0);
        if (error != EEXIST) {
            result.error = error;
            return result;
        }
    }
    result.error = EEXIST;
    return result;
}

} // namespace lumo
