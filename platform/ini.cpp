// INI profile files with the semantics the viewer's and fontsheet's settings were written for.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/fd_io.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/platform.h"

namespace lumo {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::optional<std::string> ReadText(const std::string& path)
{
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::string_view Trim(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// One line of the file as offsets into the text (the line break excluded), with what it is.
struct Line {
    size_t begin = 0;
    size_t end = 0;
    enum Kind { Blank, Other, Section, Key } kind = Blank;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed
};

std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        Line line;
        line.begin = pos;
        line.end = end;
        const std::string_view content = Trim(text.substr(pos, end - pos));
        if (content.empty()) {
            line.kind = Line::Blank;
        } else if (content.front() == '[') {
            line.kind = Line::Section;
            line.name =
                Trim(content.substr(1, content.find(']') == std::string_view::npos ? std::string_view::npos
                                                                                   : content.find(']') - 1));
        } else if (content.front() != ';' && content.find('=') != std::string_view::npos) {
            const size_t eq = content.find('=');
            line.name = Trim(content.substr(0, eq));
            line.value = Trim(content.substr(eq + 1));
            line.kind = line.name.empty() ? Line::Other : Line::Key;
        } else {
            line.kind = Line::Other;
        }
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

bool NameMatches(std::string_view name, std::u16string_view wanted)
{
    // Cheap length screen before decoding: UTF-8 is never shorter than UTF-16 in units.
    if (name.size() < wanted.size())
        return false;
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii && name.size() != wanted.size())
        return false;
    return EqualsNoCase(ascii ? std::u16string(name.begin(), name.end()) : Utf8ToUtf16(name), wanted);
}

// Where a section and a key sit among the lines.
struct Located {
    std::optional<size_t> section; // index of the first matching section header
    std::optional<size_t> key;     // index of the first matching key inside it
    size_t lastContent = 0;        // last non-blank line of that section (its header at least)
};

Located Locate(const std::vector<Line>& lines, std::u16string_view section, std::u16string_view key)
{
    Located found;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.kind == Line::Section) {
            if (found.section)
                break; // the section ended; later duplicates are not consulted
            if (NameMatches(line.name, section)) {
                found.section = i;
                found.lastContent = i;
            }
            continue;
        }
        if (!found.section)
            continue;
        if (line.kind != Line::Blank)
            found.lastContent = i;
        if (line.kind == Line::Key && !found.key && NameMatches(line.name, key))
            found.key = i;
    }
    return found;
}

std::string_view WithoutBom(std::string_view text)
{
    return text.substr(0, kBom.size()) == kBom ? text.substr(kBom.size()) : text;
}

// Readers ask for one key at a time (the viewer's start-up reads some sixty), so the last file
// parsed is kept and reused while its bytes are unchanged. The bytes themselves are the key:
// comparing them is exact where timestamps are too coarse to tell two quick writes apart.
struct ParsedFile {
    std::string path;
    std::string bytes;
    std::vector<Line> lines; // views into bytes
};

std::mutex g_cacheMutex;
ParsedFile g_cache;

std::optional<std::u16string> LookUp(std::u16string_view section, std::u16string_view key,
                                     const std::string& path)
{
    std::optional<std::string> file = ReadText(path);
    if (!file)
        return std::nullopt;
    std::lock_guard lock(g_cacheMutex);
    if (g_cache.path != path || g_cache.bytes != *file) {
        g_cache.path = path;
        g_cache.bytes = std::move(*file);
        g_cache.lines = SplitLines(WithoutBom(g_cache.bytes));
    }
    const Located found = Locate(g_cache.lines, section, key);
    if (!found.key)
        return std::nullopt;
    return Utf8ToUtf16(g_cache.lines[*found.key].value);
}

// Writes `bytes` to a new file beside `path` and renames it over `path`.
bool ReplaceFile(const std::string& path, std::string_view bytes)
{
    // Write through a symbolic link to the file it names, keeping the link.
    std::string target = path;
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (resolved)
        target = resolved.get();

    mode_t mode = 0644;
    struct stat st {};
    if (stat(target.c_str(), &st) == 0)
        mode = st.st_mode & 07777;

    const auto fill = [bytes](int fd) { return WriteFully(fd, bytes.data(), bytes.size()) ? 0 : errno; };
    return WriteBesideThenRename(target, mode, fill) == 0;
}

bool HasLineBreak(std::u16string_view s)
{
    return s.find_first_of(u"\r\n") != std::u16string_view::npos;
}

} // namespace

size_t GetProfileString(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                        char16_t* out, size_t capacity, const std::string& path)
{
    const std::optional<std::u16string> value = LookUp(section, key, path);
    return CopyToBuffer(value ? std::u16string_view(*value) : fallback, out, capacity);
}

std::u16string GetProfileString(std::u16string_view section, std::u16string_view key,
                                std::u16string_view fallback, const std::string& path, size_t capacity)
{
    std::optional<std::u16string> value = LookUp(section, key, path);
    std::u16string out = value ? std::move(*value) : std::u16string(fallback);
    if (capacity > 0 && out.size() > capacity - 1)
        out.resize(capacity - 1);
    return out;
}

int GetProfileInt(std::u16string_view section, std::u16string_view key, int fallback, const std::string& path)
{
    const std::optional<std::u16string> value = LookUp(section, key, path);
    if (!value || value->empty())
        return fallback;
    size_t i = 0;
    bool negative = false;
    if ((*value)[0] == u'-' || (*value)[0] == u'+') {
        negative = (*value)[0] == u'-';
        ++i;
    }
    uint32_t number = 0; // wraps like the original 32-bit accumulator
    for (; i < value->size() && (*value)[i] >= u'0' && (*value)[i] <= u'9'; ++i)
        number = number * 10u + static_cast<uint32_t>((*value)[i] - u'0');
    if (negative)
        number = 0u - number;
    return static_cast<int32_t>(number);
}

namespace {

// Applies one write to the file's bytes in memory; false when the names or value are refused.
bool ApplyWrite(std::string& file, std::u16string_view section, std::u16string_view key,
                std::u16string_view value)
{
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        section.find(u']') != std::u16string_view::npos || key.find(u'=') != std::u16string_view::npos)
        return false;

    const size_t bom = WithoutBom(file).size() == file.size() ? 0 : kBom.size();
    const std::string_view text = std::string_view(file).substr(bom);
    const size_t firstBreak = text.find('\n');
    const std::string eol =
        firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r' ? "\r\n"
                                                                                               : "\n";

    const std::vector<Line> lines = SplitLines(text);
    const Located found = Locate(lines, section, key);
    const std::string valueBytes = Utf16ToUtf8(value);

    std::string result(file.substr(0, bom));
    if (found.key) {
        const Line& line = lines[*found.key];
        const bool crlf = line.end > line.begin && text[line.end - 1] == '\r';
        result.append(text.substr(0, line.begin));
        result.append(line.name).append("=").append(valueBytes);
        if (crlf)
            result.push_back('\r');
        result.append(text.substr(line.end));
    } else if (found.section) {
        const Line& last = lines[found.lastContent];
        const size_t at = last.end > last.begin && text[last.end - 1] == '\r' ? last.end - 1 : last.end;
        result.append(text.substr(0, at));
        result.append(eol).append(Utf16ToUtf8(key)).append("=").append(valueBytes);
        result.append(text.substr(at));
    } else {
        result.append(text);
        if (!text.empty() && text.back() != '\n')
            result.append(eol);
        result.append("[").append(Utf16ToUtf8(section)).append("]").append(eol);
        result.append(Utf16ToUtf8(key)).append("=").append(valueBytes).append(eol);
    }
    file = std::move(result);
    return true;
}

} // namespace

bool WriteProfileStrings(std::span<const ProfileWrite> writes, const std::string& path)
{
    std::string file;
    if (std::optional<std::string> existing = ReadText(path)) {
        file = std::move(*existing);
    } else if (access(path.c_str(), F_OK) == 0) {
        return false; // there but unreadable: never replace what we could not read
    }
    for (const ProfileWrite& w : writes)
        if (!ApplyWrite(file, w.section, w.key, w.value))
            return false;
    return ReplaceFile(path, file);
}

bool WriteProfileString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                        const std::string& path)
{
    const ProfileWrite write{section, key, value};
    return WriteProfileStrings(std::span(&write, 1), path);
}

} // namespace lumo
