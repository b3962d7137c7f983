// Where the program's own files live: the INI file and the folders plug-ins are loaded from. A
// folder that holds a writable INI beside the program (the build folder, a portable copy) keeps
// everything there; an installed program, whose folder the user cannot write, keeps the settings
// in the user's configuration folder instead.
#pragma once

#include <string>

namespace lumo {

// The variables of the XDG base directory rules that the search looks at.
struct UserEnvironment {
    std::string xdgConfigHome; // $XDG_CONFIG_HOME
    std::string xdgDataHome;   // $XDG_DATA_HOME
    std::string home;          // $HOME
    static UserEnvironment FromProcess();
};

// $XDG_CONFIG_HOME/lumo, or ~/.config/lumo when that is unset or not absolute; empty when
// neither gives an absolute folder.
std::string UserConfigFolder(const UserEnvironment& env);
// $XDG_DATA_HOME/lumo/plugins, or ~/.local/share/lumo/plugins, under the same rules.
std::string UserPluginFolder(const UserEnvironment& env);

// The default INI an installed program ships: share/lumo/Lumo64.ini of its prefix.
std::string InstalledDefaultSettings(const std::string& programPath);
// The plug-in folder of the program: lib/lumo of its prefix when the program is installed,
// otherwise the program's own folder.
std::string ProgramPluginFolder(const std::string& programPath);

// The background tile Lumo_bg.bmp: beside the program (a portable folder), else in
// UserConfigFolder, where the user of an installed program can put one; empty when neither has it.
std::string BackgroundTilePath(const std::string& programPath, const UserEnvironment& env);

// The INI file of the program at `programPath`, in this order:
// 1. the program's path with ".ini", when it exists and a save can replace it there;
// 2. Lumo64.ini in UserConfigFolder; when it is not there yet, it is made first from the INI
//    beside the program (it could be read but not saved) or else from the installed default;
// 3. the read-only INI beside the program, when the configuration folder cannot be used;
// 4. empty when there is no INI anywhere.
std::string FindSettingsFile(const std::string& programPath, const UserEnvironment& env);

} // namespace lumo
