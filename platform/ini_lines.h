// An INI file's text cut into lines, and where a section and a key sit among them: the one reading
// of the file that lookups and writes share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace lumo {

inline constexpr std::string_view kIniBom = "\xEF\xBB\xBF";

// One line of the file as offsets into the text (the line break excluded), with what it is.
struct IniLine {
    size_t begin = 0;
    size_t end = 0;
    enum Kind { Blank, Other, Section, Key } kind = Blank;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed
};

// The text without a leading UTF-8 byte order mark.
std::string_view WithoutIniBom(std::string_view text);

// The lines of `text` (without its byte order mark); names and values are views into `text`.
std::vector<IniLine> SplitIniLines(std::string_view text);

// Where a section and a key sit among the lines.
struct IniLocated {
    std::optional<size_t> section; // index of the first matching section header
    std::optional<size_t> key;     // index of the first matching key inside it
    size_t lastContent = 0;        // last non-blank line of that section (its header at least)
};

// Sections and keys match without regard to case; only the first section of a name is consulted.
IniLocated LocateInIni(const std::vector<IniLine>& lines, std::u16string_view section,
                       std::u16string_view key);

// A file's bytes with their lines, kept together because the lines point into the bytes.
struct ParsedIni {
    explicit ParsedIni(std::string fileBytes)
        : bytes(std::move(fileBytes)), lines(SplitIniLines(WithoutIniBom(bytes)))
    {
    }
    ParsedIni(const ParsedIni&) = delete;
    ParsedIni& operator=(const ParsedIni&) = delete;

    const std::string bytes;
    const std::vector<IniLine> lines;
};

} // namespace lumo
