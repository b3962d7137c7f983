// Which INI file the program uses and which folders it loads plug-ins from, on scratch layouts of a
// build folder and of an installed program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "viewer/qt/settings_location.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Root passes every write-permission test, so the search runs as an ordinary user there.
constexpr uid_t kNobody = 65534;

// Creates the missing parent folders and replaces an existing file. The stream is a temporary, so
// the text is flushed and the file closed when the statement ends.
void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string Read(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Owns one temporary folder for the length of a test and removes it with all its content at the
// end, also when the test made parts of it read-only.
class Scratch {
  public:
    Scratch()
    {
        char pattern[] = "/tmp/lumo-settings-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    ~Scratch()
    {
        std::error_code error;
        // A folder without write permission would keep its entries from being deleted, so the
        // owner's rights are restored first. Errors are collected and ignored, as a failed cleanup
        // should not fail a test.
        for (const auto& entry : fs::recursive_directory_iterator(root_, error))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(root_, error);
    }
    const fs::path& root() const { return root_; }

    // FindSettingsFile as the user who owns the scratch folder; root hands the folder to nobody.
    std::string FindAsUser(const std::string& program, const UserEnvironment& env) const
    {
        // Without root the folder already belongs to the current user, and the change of owner and
        // the switch of identity in the child are both skipped.
        const bool asRoot = ::geteuid() == 0;
        if (asRoot) {
            // lchown changes a link itself and not its target. The iterator does not yield the
            // root folder, which is why that gets a chown of its own below.
            for (const auto& entry : fs::recursive_directory_iterator(root_))
                EXPECT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
            EXPECT_EQ(::chown(root_.c_str(), kNobody, kNobody), 0);
        }
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return "pipe failed";
        // The search runs in a child because a process that gives up root with setuid cannot take
        // it back, and the parent still needs its rights for the checks and the cleanup. The files
        // the child makes stay on disk, and the path it found comes back through the pipe.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            // The group has to change first: after setuid the process no longer has the right to
            // change it.
            if (asRoot && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(2);
            // The child leaves through _exit, so it runs none of the test program's exit handlers
            // and does not flush output buffers copied from the parent. Code 2 means the switch of
            // user failed, 3 that the path could not be written.
            const std::string found = FindSettingsFile(program, env);
            const bool written =
                ::write(pipeFds[1], found.data(), found.size()) == static_cast<ssize_t>(found.size());
            ::_exit(written ? 0 : 3);
        }
        ::close(pipeFds[1]);
        std::string found;
        char buffer[512];
        ssize_t n;
        // read returns 0 only when every write end is closed, so the parent has to close its own
        // before this loop or it would wait forever.
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            found.append(buffer, static_cast<size_t>(n));
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child killed by a signal did not exit normally and fails here too, so a crash in the
        // search is not mistaken for an empty result.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "search process failed";
        return found;
    }

  private:
    fs::path root_;
};

// The place whose INI the search has to return: beside the program, below XDG_CONFIG_HOME, below
// HOME/.config, or none, which is an empty string.
enum class Found { Beside, UserConfig, HomeConfig, Nothing };

// One row of the table: the files and permissions laid out before the search, the environment it
// sees, and the expected result.
struct Case {
    const char* name;
    const char* beside;    // INI beside the program, or null
    bool besideReadOnly;   // the file itself cannot be written
    bool folderReadOnly;   // the program folder cannot be written (a save renames into it)
    const char* installed; // share/lumo/Lumo64.ini, or null
    const char* existing;  // Lumo64.ini already in the configuration folder, or null
    const char* xdg;       // XDG_CONFIG_HOME below the scratch root ("" unset, "=..." verbatim)
    bool home;             // HOME set to scratch/home
    Found found;
    const char* content; // what the found file holds afterwards
};

TEST(FindSettingsFile, PortableFolderOrUserConfiguration)
{
    // Each INI holds a word naming its origin, so the content shows which file a copy was made
    // from. In the second row the path is the user's but the text is "beside": the read-only INI
    // was copied in preference to the installed default.
    const Case cases[] = {
        {"writable beside wins", "beside", false, false, "default", "user", "config", true, Found::Beside,
         "beside"},
        {"read-only beside seeds the user copy", "beside", true, false, "default", nullptr, "config", true,
         Found::UserConfig, "beside"},
        {"beside in a read-only folder", "beside", false, true, "default", nullptr, "config", true,
         Found::UserConfig, "beside"},
        {"installed default copied on first start", nullptr, false, false, "default", nullptr, "config", true,
         Found::UserConfig, "default"},
        {"the user copy is kept", nullptr, false, false, "default", "user", "config", true, Found::UserConfig,
         "user"},
        {"read-only beside, user copy kept", "beside", true, false, "default", "user", "config", true,
         Found::UserConfig, "user"},
        {"XDG_CONFIG_HOME unset: ~/.config", nullptr, false, false, "default", nullptr, "", true,
         Found::HomeConfig, "default"},
        {"relative XDG_CONFIG_HOME is ignored", nullptr, false, false, "default", nullptr, "=relative", true,
         Found::HomeConfig, "default"},
        {"no configuration folder: read-only beside", "beside", true, false, "default", nullptr, "", false,
         Found::Beside, "beside"},
        {"configuration folder cannot be made: read-only beside", "beside", true, false, "default", nullptr,
         "blocked/config", true, Found::Beside, "beside"},
        {"configuration folder cannot be made, nothing beside", nullptr, false, false, "default", nullptr,
         "blocked/config", true, Found::Nothing, ""},
        {"no INI anywhere", nullptr, false, false, nullptr, nullptr, "config", true, Found::Nothing, ""},
    };
    // Each row gets a scratch folder of its own, because a search may leave a copy behind that
    // would change the next row's outcome.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const fs::path bin = scratch.root() / "bin";
        const fs::path program = bin / "Lumo64";
        Write(program, "");
        // A plain file at this name makes blocked/config impossible to create, whatever the user's
        // rights.
        Write(scratch.root() / "blocked", "a file where a folder would be made");
        const fs::path beside = bin / "Lumo64.ini";
        if (c.beside != nullptr)
            Write(beside, c.beside);
        if (c.installed != nullptr)
            Write(InstalledDefaultSettings(program.string()), c.installed);
        const fs::path userFolder = scratch.root() / "config" / "lumo";
        if (c.existing != nullptr)
            Write(userFolder / "Lumo64.ini", c.existing);

        UserEnvironment env;
        // Three forms: "=relative" passes the bare word relative, "config" becomes an absolute
        // path below the scratch root, and an empty string leaves the variable unset.
        if (c.xdg[0] == '=')
            env.xdgConfigHome = c.xdg + 1;
        else if (c.xdg[0] != '\0')
            env.xdgConfigHome = (scratch.root() / c.xdg).string();
        if (c.home)
            env.home = (scratch.root() / "home").string();
        // Made even when HOME is not set, so in that row only the missing variable, and not a
        // missing folder, rules the place out.
        fs::create_directories(scratch.root() / "home");
        // Permissions are taken away last, since the files above could not be written afterwards.
        if (c.besideReadOnly)
            fs::permissions(beside, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // The INI itself stays writable here. Only the folder loses its write permission, which is
        // enough to send the search to the user's configuration.
        if (c.folderReadOnly)
            fs::permissions(bin, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);

        const std::string found = scratch.FindAsUser(program.string(), env);

        const fs::path homeFolder = scratch.root() / "home" / ".config" / "lumo";
        switch (c.found) {
        case Found::Beside:
            EXPECT_EQ(found, beside.string());
            break;
        case Found::UserConfig:
            EXPECT_EQ(found, (userFolder / "Lumo64.ini").string());
            break;
        case Found::HomeConfig:
            EXPECT_EQ(found, (homeFolder / "Lumo64.ini").string());
            break;
        case Found::Nothing:
            EXPECT_EQ(found, "");
            EXPECT_FALSE(fs::exists(userFolder)) << "no empty folder is left behind";
            // Goes on with the next row of the table, not just out of the switch: with an empty
            // path there is no file for the checks below to read.
            continue;
        }
        EXPECT_EQ(Read(found), c.content);
        if (c.found != Found::Beside) {
            // A copy the user cannot save over would lose every setting at close.
            const fs::perms perms = fs::status(found).permissions();
            // Matters most when the source was read-only: a copy that took over its permissions
            // could not be saved.
            EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
            // Only a folder made by the search has to be private. With an existing user copy, the
            // test itself made the folder, with default permissions.
            if (c.existing == nullptr) {
                EXPECT_EQ(fs::status(fs::path(found).parent_path()).permissions(), fs::perms::owner_all)
                    << "a made configuration folder is private";
            }
            EXPECT_TRUE(fs::exists(InstalledDefaultSettings(program.string())))
                << "the installed default stays as shipped";
        }
        if (c.beside != nullptr) {
            EXPECT_EQ(Read(beside), c.beside) << "the INI beside the program is never changed";
        }
    }
}

TEST(PluginFolders, InstalledLayoutAndUserFolder)
{
    Scratch scratch;
    // A build folder: the plug-ins lie beside the program.
    const fs::path build = scratch.root() / "build" / "bin";
    Write(build / "Lumo64", "");
    // There is no lib/lumo next to this bin folder, so the program's own folder is the answer.
    EXPECT_EQ(ProgramPluginFolder((build / "Lumo64").string()), build.string());
    // An installed program finds them in the private library folder of its prefix, which is also
    // where the default INI is looked for.
    const fs::path prefix = scratch.root() / "usr";
    Write(prefix / "bin" / "Lumo64", "");
    fs::create_directories(prefix / "lib" / "lumo");
    // The returned path may still contain steps such as bin/.. and is normalised before comparing.
    // weakly_canonical also accepts a path whose end does not exist, which the next check needs,
    // as no default INI was written here.
    EXPECT_EQ(fs::weakly_canonical(ProgramPluginFolder((prefix / "bin" / "Lumo64").string())),
              prefix / "lib" / "lumo");
    EXPECT_EQ(fs::weakly_canonical(InstalledDefaultSettings((prefix / "bin" / "Lumo64").string())),
              prefix / "share" / "lumo" / "Lumo64.ini");

    struct Data {
        UserEnvironment env;
        std::string folder;
    };
    // The environment's fields are configuration, data and home, in that order. An absolute data
    // folder wins. An empty or relative one falls back to .local/share below home, and without an
    // absolute home the result is empty.
    const Data data[] = {
        {{"", "/data", "/home/u"}, "/data/lumo/plugins"},
        {{"/config", "", "/home/u"}, "/home/u/.local/share/lumo/plugins"},
        {{"", "data", "/home/u"}, "/home/u/.local/share/lumo/plugins"},
        {{"", "", ""}, ""},
        {{"", "", "relative"}, ""},
    };
    for (const Data& d : data) {
        EXPECT_EQ(UserPluginFolder(d.env), d.folder) << d.env.xdgDataHome << " " << d.env.home;
    }
    EXPECT_EQ(UserConfigFolder({"/config", "/data", "/home/u"}), "/config/lumo");
    // The trailing slash of home must not show up as a double slash in the result.
    EXPECT_EQ(UserConfigFolder({"", "/data", "/home/u/"}), "/home/u/.config/lumo");
}

// The files appear one after another, so each step changes the answer for a single reason: first
// no tile, then the user's, then the one beside the program, which wins although the user's still
// exists.
TEST(BackgroundTilePath, BesideTheProgramElseInTheUserConfiguration)
{
    Scratch scratch;
    const fs::path program = scratch.root() / "usr" / "bin" / "Lumo64";
    const fs::path beside = program.parent_path() / "Lumo_bg.bmp";
    const fs::path config = scratch.root() / "config";
    const fs::path user = config / "lumo" / "Lumo_bg.bmp";
    Write(program, "");
    const UserEnvironment env{config.string(), "", "/home/u"};
    EXPECT_EQ(BackgroundTilePath(program.string(), env), "");
    Write(user, "BM");
    EXPECT_EQ(BackgroundTilePath(program.string(), env), user.string());
    // The user's tile is still on disk, but with neither a configuration folder nor a home there
    // is no path that leads to it.
    EXPECT_EQ(BackgroundTilePath(program.string(), {"", "", ""}), ""); // no configuration folder
    Write(beside, "BM");
    EXPECT_EQ(BackgroundTilePath(program.string(), env), beside.string());
}

} // namespace
} // namespace lumo
