// INI profile files with the semantics the viewer's and fontsheet's settings were written for.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/fd_io.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/ini_file_cache.h"
#include "platform/ini_lines.h"
#include "platform/platform.h"

namespace lumo {
namespace {

std::optional<std::string> ReadText(const std::string& path)
{
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Built on first use, which C++ makes safe between threads. Lookups fill it and
// WriteProfileStrings empties it, so both must go through this one instance.
IniFileCache& Cache()
{
    static IniFileCache cache;
    return cache;
}

// An unreadable file, an absent section and an absent key all give nothing. A key with an empty
// value gives an empty string instead, which the callers treat differently.
std::optional<std::u16string> LookUp(std::u16string_view section, std::u16string_view key,
                                     const std::string& path)
{
    // The shared pointer keeps this parse alive until the value is converted, even if another
    // thread empties the cache meanwhile.
    const std::shared_ptr<const ParsedIni> file = Cache().Get(path);
    if (!file)
        return std::nullopt;
    const IniLocated found = LocateInIni(file->lines, section, key);
    if (!found.key)
        return std::nullopt;
    return Utf8ToUtf16(file->lines[*found.key].value);
}

// Writes `bytes` to a new file beside `path` and renames it over `path`.
bool ReplaceFile(const std::string& path, std::string_view bytes)
{
    // Write through a symbolic link to the file it names, keeping the link.
    std::string target = path;
    // realpath() fails for a file that does not exist yet; the target is then `path` itself. Its
    // result is allocated with malloc, hence the free deleter.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (resolved)
        target = resolved.get();

    // The rename puts a new file in place of the old one, so the old permission bits must be
    // carried over by hand; 0644 is for a file made for the first time.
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

// A key that is present but empty yields the empty string, not `fallback`.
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
    // One unit of `capacity` is set aside, as for a terminating zero: 8 keeps at most 7 units.
    // Zero means no limit.
    if (capacity > 0 && out.size() > capacity - 1)
        out.resize(capacity - 1);
    return out;
}

// Reads an optional sign and then digits up to the first other character: "-12px" gives -12. Text
// without leading digits gives 0; only an absent or empty value gives `fallback`.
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
    // Negated while unsigned, where wrapping is defined: 12 becomes 4294967284, which the cast
    // turns into -12.
    if (negative)
        number = 0u - number;
    return static_cast<int32_t>(number);
}

namespace {

// Applies one write to the file's bytes in memory; false when the names or value are refused.
bool ApplyWrite(std::string& file, std::u16string_view section, std::u16string_view key,
                std::u16string_view value)
{
    // Each refused character would change how the line reads back: a line break starts another
    // line, "]" ends the section name early and "=" ends the key early. A value may hold "=",
    // since lines are split at the first one.
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        section.find(u']') != std::u16string_view::npos || key.find(u'=') != std::u16string_view::npos)
        return false;

    // The line offsets below count from behind the byte order mark, so it is cut off here and put
    // back at the start of `result`.
    const size_t bom = WithoutIniBom(file).size() == file.size() ? 0 : kIniBom.size();
    const std::string_view text = std::string_view(file).substr(bom);
    // The first line break decides the style for added lines; a file without one gets "\n".
    const size_t firstBreak = text.find('\n');
    const std::string eol =
        firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r' ? "\r\n"
                                                                                               : "\n";

    const std::vector<IniLine> lines = SplitIniLines(text);
    const IniLocated found = LocateInIni(lines, section, key);
    const std::string valueBytes = Utf16ToUtf8(value);

    std::string result(file.substr(0, bom));
    if (found.key) {
        // `line.end` stands before the "\n" but behind a "\r", so the "\r" is replaced with the
        // line and has to be added again. The name keeps the file's spelling, while blanks around
        // it and the value go: "  Size = 3" becomes "Size=4".
        const IniLine& line = lines[*found.key];
        const bool crlf = line.end > line.begin && text[line.end - 1] == '\r';
        result.append(text.substr(0, line.begin));
        result.append(line.name).append("=").append(valueBytes);
        if (crlf)
            result.push_back('\r');
        result.append(text.substr(line.end));
    } else if (found.section) {
        // The new key goes behind the section's last line that is not blank, so blank lines before
        // the next section stay there. Inserting before that line's "\r" lets its old ending close
        // the new line: "x=1\r\n" becomes "x=1", "\r\ny=2", "\r\n".
        const IniLine& last = lines[found.lastContent];
        const size_t at = last.end > last.begin && text[last.end - 1] == '\r' ? last.end - 1 : last.end;
        result.append(text.substr(0, at));
        result.append(eol).append(Utf16ToUtf8(key)).append("=").append(valueBytes);
        result.append(text.substr(at));
    } else {
        // A last line without a break is ended first, or the section header would be glued to it.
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

// All writes are applied to one copy in memory, each seeing the ones before it, and the file is
// replaced once. A single refused write therefore leaves the file untouched.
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
    const bool written = ReplaceFile(path, file);
    // The file's new stamp would tell readers as much; dropping the kept copies makes it certain,
    // for every name the file goes by.
    Cache().Forget();
    return written;
}

bool WriteProfileString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                        const std::string& path)
{
    const ProfileWrite write{section, key, value};
    return WriteProfileStrings(std::span(&write, 1), path);
}

} // namespace lumo
