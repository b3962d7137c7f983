/*
 * Splits INI text into classified lines and finds a section and key among them. SplitIniLines
 * records byte offsets beside the trimmed names and values, so a writer can replace one line and
 * copy the rest unchanged. LocateInIni then searches those lines, comparing names without regard
 * to case. Offsets count from the start of the text passed in, so a caller that strips the mark
 * with WithoutIniBom must allow for its length.
 */
#include "platform/ini_lines.h"

#include <algorithm>

namespace lumo {
namespace {

std::string_view Trim(std::string_view s)
{
    // "\r" counts as blank, so lines ending in "\r\n" give clean values.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool NameMatches(std::string_view name, std::u16string_view wanted)
{
    // Cheap length screen before decoding: UTF-8 is never shorter than UTF-16 in units.
    if (name.size() < wanted.size())
        return false;
    // In ASCII one byte is one UTF-16 unit, so unequal lengths settle the answer and no decoding
    // is needed.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii && name.size() != wanted.size())
        return false;
    return EqualsNoCase(ascii ? std::u16string(name.begin(), name.end()) : Utf8ToUtf16(name), wanted);
}

} // namespace

std::string_view WithoutIniBom(std::string_view text)
{
    return text.substr(0, kIniBom.size()) == kIniBom ? text.substr(kIniBom.size()) : text;
}

std::vector<IniLine> SplitIniLines(std::string_view text)
{
    std::vector<IniLine> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        IniLine line;
        line.begin = pos;
        line.end = end;
        const std::string_view content = Trim(text.substr(pos, end - pos));
        if (content.empty()) {
            line.kind = IniLine::Blank;
        } else if (content.front() == '[') {
            line.kind = IniLine::Section;
            // "[abc] x" has its "]" at 4, so 3 characters are taken; without a "]" the rest of the
            // line is the name.
            line.name =
                Trim(content.substr(1, content.find(']') == std::string_view::npos ? std::string_view::npos
                                                                                   : content.find(']') - 1));
        } else if (content.front() != ';' && content.find('=') != std::string_view::npos) {
            const size_t eq = content.find('=');
            line.name = Trim(content.substr(0, eq));
            line.value = Trim(content.substr(eq + 1));
            line.kind = line.name.empty() ? IniLine::Other : IniLine::Key;
        } else {
            line.kind = IniLine::Other;
        }
        lines.push_back(line);
        // Text ending in a line break yields no extra blank line.
        pos = end + 1;
    }
    return lines;
}

IniLocated LocateInIni(const std::vector<IniLine>& lines, std::u16string_view section,
                       std::u16string_view key)
{
    IniLocated found;
    for (size_t i = 0; i < lines.size(); ++i) {
        const IniLine& line = lines[i];
        if (line.kind == IniLine::Section) {
            if (found.section)
                break; // the section ended; later duplicates are not consulted
            if (NameMatches(line.name, section)) {
                found.section = i;
                // The header itself counts as content, so an empty section still has a place to
                // insert behind.
                found.lastContent = i;
            }
            continue;
        }
        if (!found.section)
            continue;
        if (line.kind != IniLine::Blank)
            found.lastContent = i;
        // The first of several equal keys wins.
        if (line.kind == IniLine::Key && !found.key && NameMatches(line.name, key))
            found.key = i;
    }
    return found;
}

} // namespace lumo
