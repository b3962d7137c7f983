/*
 * Sorts the arguments into an action and at most one file, and supplies the path, folder and text
 * helpers that go with them. Parsing does not touch the disk, and the file comes back just as it
 * was typed. AbsolutePath works on the text of its two arguments, so the base folder has to be
 * given to it, for instance from WorkingFolder.
 */
#include "viewer/app/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#ifndef LUMO_VERSION
#define LUMO_VERSION "unknown"
#endif

namespace lumo {

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    bool options = true;
    for (const std::string& argument : arguments) {
        if (options && argument == "--") {
            options = false;
            continue;
        }
        // A lone "-" has size 1 and so counts as a file name.
        if (options && argument.size() > 1 && argument[0] == '-') {
            if (argument == "--help" || argument == "-h") {
                return {CommandLine::Action::Help, {}, {}};
            }
            if (argument == "--version") {
                return {CommandLine::Action::Version, {}, {}};
            }
            // The first unknown option decides, but a later --help still answers.
            if (line.action != CommandLine::Action::Error) {
                line.action = CommandLine::Action::Error;
                line.error = "unknown option '" + argument + "'";
            }
            continue;
        }
        if (!line.file) {
            line.file = argument;
        }
    }
    return line;
}

std::string AbsolutePath(const std::string& path, const std::string& base)
{
    if (path.empty()) {
        return path;
    }
    std::filesystem::path p(path);
    if (p.is_relative()) {
        p = std::filesystem::path(base) / p;
    }
    // Purely textual, so symbolic links are not followed: "../x/./y/" against "/home/u" becomes
    // "/home/x/y/", and the loop below takes off the last slash. Its size test keeps the root "/"
    // whole.
    std::string normal = p.lexically_normal().string();
    // "folder/" and "folder/." name the folder itself.
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

std::string WorkingFolder()
{
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(buffer.find('\0'));
            return buffer;
        }
        // ERANGE means the buffer was too small, so it is doubled and the call repeated. Other
        // errors, such as a folder that was removed, end the loop with an empty answer.
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string UsageText(const std::string& programName)
{
    return "Usage: " + programName +
           " [OPTION]... [FILE | FOLDER]\n"
           "Shows FILE and steps through the other files of its folder; a FOLDER opens at its first\n"
           "file in the configured sort order.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "  --             end of options: a name after it may start with '-'\n";
}

std::string VersionText()
{
    return std::string("Lumo64 ") + LUMO_VERSION + "\n";
}

} // namespace lumo
