// The program's command line: a file or folder to open, or a question (--help, --version) that is
// answered on standard output without a window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumo {

struct CommandLine {
    enum class Action { Open, Help, Version, Error };
    Action action = Action::Open;
    // The first operand; further ones are ignored, as the viewer shows one picture at a time.
    std::optional<std::string> file;
    std::string error; // what was wrong, for Action::Error
};

// `arguments` without the program name. "--" ends the options, so a file whose name starts with
// "-" can be named; an unknown option is an error rather than a file that cannot be found.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// `path` made absolute against `base` (a folder) and with "." and ".." taken out, as the shell that
// passed it meant it: the viewer later changes its working folder, and a second instance hands the
// path to a process that runs elsewhere. Empty stays empty.
std::string AbsolutePath(const std::string& path, const std::string& base);

// The process's working folder, or empty when it is gone.
std::string WorkingFolder();

std::string UsageText(const std::string& programName);
std::string VersionText();

} // namespace lumo
