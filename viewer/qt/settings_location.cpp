#include "viewer/qt/settings_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/fd_io.h"
#include "platform/file_replace.h"
#include "platform/platform.h"

// Both are set by the build from the install layout, relative to the program's folder.
#ifndef LUMO_DATA_FROM_PROGRAM
#define LUMO_DATA_FROM_PROGRAM "../share/lumo"
#endif
#ifndef LUMO_PLUGINS_FROM_PROGRAM
#define LUMO_PLUGINS_FROM_PROGRAM "../lib/lumo"
#endif

namespace lumo {
namespace {

constexpr const char* kSettingsName = "Lumo64.ini";

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string Join(const std::string& folder, const std::string& name)
{
    return NativePath(PathCombine(WidePath(folder), WidePath(name)));
}

std::string FolderOf(const std::string& path)
{
    return NativePath(PathFolder(WidePath(path)));
}

// The base directory rules ignore a variable that holds a relative path.
std::string BaseFolder(const std::string& variable, const std::string& home, const char* fallback)
{
    if (!variable.empty() && variable.front() == '/') {
        return variable;
    }
    if (!home.empty() && home.front() == '/') {
        return Join(home, fallback);
    }
    return {};
}

bool IsFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A save writes a new file beside the one a link leads to and renames it over that one, so both
// the file and its folder must be writable.
bool CanSaveOver(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) {
        return false;
    }
    const std::string target(real.get());
    return ::access(target.c_str(), W_OK) == 0 && ::access(FolderOf(target).c_str(), W_OK) == 0;
}

// Creates `folder` and any missing parents, private to the user as the base directory rules ask.
bool MakeFolders(const std::string& folder)
{
    if (IsFolder(folder)) {
        return true;
    }
    const std::string parent = FolderOf(folder);
    if (parent.empty() || parent == folder || !MakeFolders(parent)) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && IsFolder(folder));
}

// Copies `from` to `to` through a temporary file renamed into place, so a second instance
// starting at the same moment never reads half a file. The copy is the user's to change, whatever
// the modes of the original.
bool CopySettings(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ostringstream bytes;
    if (!(bytes << in.rdbuf())) {
        return false;
    }
    const std::string text = bytes.str();
    return WriteBesideThenRename(
               to, 0644, [&](int fd) { return WriteFully(fd, text.data(), text.size()) ? 0 : errno; }) == 0;
}

} // namespace

UserEnvironment UserEnvironment::FromProcess()
{
    return {Variable("XDG_CONFIG_HOME"), Variable("XDG_DATA_HOME"), Variable("HOME")};
}

std::string UserConfigFolder(const UserEnvironment& env)
{
    const std::string base = BaseFolder(env.xdgConfigHome, env.home, ".config");
    return base.empty() ? base : Join(base, "lumo");
}

std::string UserPluginFolder(const UserEnvironment& env)
{
    const std::string base = BaseFolder(env.xdgDataHome, env.home, ".local/share");
    return base.empty() ? base : Join(base, "lumo/plugins");
}

std::string InstalledDefaultSettings(const std::string& programPath)
{
    return Join(Join(FolderOf(programPath), LUMO_DATA_FROM_PROGRAM), kSettingsName);
}

std::string ProgramPluginFolder(const std::string& programPath)
{
    const std::string folder = FolderOf(programPath);
    const std::string installed = Join(folder, LUMO_PLUGINS_FROM_PROGRAM);
    return IsFolder(installed) ? installed : folder;
}

std::string BackgroundTilePath(const std::string& programPath, const UserEnvironment& env)
{
    constexpr const char* kTileName = "Lumo_bg.bmp";
    const std::string beside = Join(FolderOf(programPath), kTileName);
    if (IsFile(beside)) {
        return beside;
    }
    const std::string folder = UserConfigFolder(env);
    const std::string user = folder.empty() ? folder : Join(folder, kTileName);
    return !user.empty() && IsFile(user) ? user : std::string();
}

std::string FindSettingsFile(const std::string& programPath, const UserEnvironment& env)
{
    const std::string beside = NativePath(PathRenameExtension(WidePath(programPath), u".ini"));
    const bool besideExists = IsFile(beside);
    if (besideExists && CanSaveOver(beside)) {
        return beside;
    }
    const std::string readOnly = besideExists ? beside : std::string();
    const std::string folder = UserConfigFolder(env);
    if (folder.empty()) {
        return readOnly;
    }
    const std::string user = Join(folder, kSettingsName);
    if (IsFile(user)) {
        return user;
    }
    const std::string seed = besideExists ? beside : InstalledDefaultSettings(programPath);
    if (IsFile(seed) && MakeFolders(folder) && CopySettings(seed, user)) {
        return user;
    }
    return readOnly;
}

} // namespace lumo
