// liblumo_platform: the few operating-system services that the viewer and the plug-ins share.
// Text that the program treats as "wide" is UTF-16 (char16_t), as in the plug-in records; paths
// handed to the operating system are native byte strings ("8-bit" text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#define LUMO_PLATFORM_API __attribute__((visibility("default")))

namespace lumo {

// ---- 8-bit <-> UTF-16 ------------------------------------------------------------------------
//
// The 8-bit character set is the locale's. When that is UTF-8, or the plain C locale (whose
// "ASCII" would make every non-English file name unreadable), it is UTF-8. Conversions never
// fail and define every input:
//  - UTF-8 bytes that do not form a character become U+DC80..U+DCFF, one per byte, and turn back
//    into the same bytes, so any file name survives the trip to UTF-16 and back;
//  - a UTF-16 unit that cannot be expressed (a lone surrogate outside that range) becomes "?";
//  - in other character sets, a byte sequence iconv rejects becomes U+FFFD and a character the
//    set lacks becomes "?".

LUMO_PLATFORM_API std::u16string AnsiToWide(std::string_view text);
LUMO_PLATFORM_API std::string WideToAnsi(std::u16string_view text);
LUMO_PLATFORM_API bool AnsiIsUtf8();

// The same conversions into a caller's buffer of `capacity` units, terminator included: the
// result is cut at a character boundary to fit and always terminated (unless capacity is 0).
// Returns the units written, terminator excluded.
LUMO_PLATFORM_API size_t AnsiToWide(std::string_view text, char16_t* out, size_t capacity);
LUMO_PLATFORM_API size_t WideToAnsi(std::u16string_view text, char* out, size_t capacity);

// Copies `text` into a caller's buffer, cut to fit with its terminator; returns units written.
LUMO_PLATFORM_API size_t CopyToBuffer(std::u16string_view text, char16_t* out, size_t capacity);
LUMO_PLATFORM_API size_t CopyToBuffer(std::string_view text, char* out, size_t capacity);

// Length of a NUL-terminated UTF-16 string (null gives 0).
LUMO_PLATFORM_API size_t WideLength(const char16_t* text);

// UTF-8 <-> UTF-16 whatever the locale (INI files are UTF-8), with the same byte-preserving rule.
LUMO_PLATFORM_API std::u16string Utf8ToUtf16(std::string_view text);
LUMO_PLATFORM_API std::string Utf16ToUtf8(std::u16string_view text);

// ---- paths (UTF-16, "/" separated) -----------------------------------------------------------

// The file name part: what follows the last "/".
LUMO_PLATFORM_API std::u16string_view PathStripPath(std::u16string_view path);
// Index of the extension's "." in `path`, or path.size() when there is none. The extension runs
// from the last "." of the file name part; a blank after that dot ends it, as the original
// platform's finder does ("a.b c" has none), and ".hidden" is itself an extension.
LUMO_PLATFORM_API size_t PathFindExtension(std::u16string_view path);
LUMO_PLATFORM_API std::u16string_view PathExtension(std::u16string_view path);
// `path` with its extension (if any) replaced by `extension` (which carries its own dot, or is
// empty to remove the extension).
LUMO_PLATFORM_API std::u16string PathRenameExtension(std::u16string_view path,
                                                     std::u16string_view extension);
// `file` inside `folder` with exactly one "/" between; an absolute `file` stands alone.
LUMO_PLATFORM_API std::u16string PathCombine(std::u16string_view folder, std::u16string_view file);
// The folder part without its trailing "/" ("/" for a file in the root, "" for a bare name).
LUMO_PLATFORM_API std::u16string_view PathFolder(std::u16string_view path);

// UTF-16 path <-> the byte string the operating system takes.
inline std::string NativePath(std::u16string_view path) { return WideToAnsi(path); }
inline std::u16string WidePath(std::string_view native) { return AnsiToWide(native); }

// Absolute path of the program, and of the shared object that holds `address` (a plug-in finds
// its own file with the address of one of its functions).
LUMO_PLATFORM_API std::string ProgramPath();
LUMO_PLATFORM_API std::string ModulePath(const void* address);
// The folder this library sits in: bin/ in the build folder, the private lib/lumo/ installed. The
// decode worker and the program's own modules sit beside it.
LUMO_PLATFORM_API std::string PlatformFolder();

// ---- name compares (results <0, 0, >0) -------------------------------------------------------

// Number-aware compare of the original shell: runs of ASCII digits compare by their value (of any
// length; "a1" and "a01" are equal), letters without regard to case, and the classes order as
// blanks and punctuation < digits < letters and every other character; within a class, units
// compare after case folding.
LUMO_PLATFORM_API int CompareLogical(std::u16string_view a, std::u16string_view b);
// Case-insensitive compare in the user's collation order (LC_COLLATE of the environment).
LUMO_PLATFORM_API int CompareLocaleNoCase(std::u16string_view a, std::u16string_view b);
// Plain compare: letters A to Z folded to lower case, then UTF-16 code units in order.
LUMO_PLATFORM_API int CompareFoldAZ(std::u16string_view a, std::u16string_view b);
inline bool EqualsFoldAZ(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && CompareFoldAZ(a, b) == 0;
}
// Case-insensitive equality over all of Unicode's simple case pairs (member names, INI keys).
LUMO_PLATFORM_API bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
// Simple lower-case mapping of one UTF-16 unit, independent of the user's locale.
LUMO_PLATFORM_API char16_t FoldCase(char16_t c);

// ---- file times ------------------------------------------------------------------------------
// Times are FILETIME values: 100-nanosecond intervals since 1601-01-01 00:00 UTC.

inline constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;

LUMO_PLATFORM_API std::optional<uint64_t> FileWriteTime(const std::string& path);
LUMO_PLATFORM_API std::optional<uint64_t> FileWriteTime(int fd);
// Birth time where the file system records it, the status-change time otherwise.
LUMO_PLATFORM_API std::optional<uint64_t> FileCreationTime(const std::string& path);
LUMO_PLATFORM_API std::optional<uint64_t> FileCreationTime(int fd);
LUMO_PLATFORM_API uint64_t UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds);
// Whole seconds since 1970, truncated toward zero (times before 1970 give negative numbers).
LUMO_PLATFORM_API int64_t FileTimeToUnixSeconds(uint64_t fileTime);

// ---- INI profile files -----------------------------------------------------------------------
// Files are UTF-8 (a BOM is allowed and kept), lines end in LF or CRLF. Sections and keys match
// without regard to case; the first of duplicate sections or keys wins; lines outside any
// section, comment lines (";") and lines without "=" never match. Values are read with blanks
// and tabs trimmed at both ends, so the blank that a write puts after "=" is dropped again.
// A missing or unreadable file reads as all defaults.

// Reads a value into `out` (capacity in units, terminator included), cut to fit; the default
// when the key is missing. Returns the units written, terminator excluded.
LUMO_PLATFORM_API size_t GetProfileString(std::u16string_view section, std::u16string_view key,
                                          std::u16string_view fallback, char16_t* out,
                                          size_t capacity, const std::string& path);
// The same, returning the value cut to `capacity` - 1 units.
LUMO_PLATFORM_API std::u16string GetProfileString(std::u16string_view section,
                                                  std::u16string_view key,
                                                  std::u16string_view fallback,
                                                  const std::string& path, size_t capacity = 260);
// Missing or empty value: `fallback`. Otherwise an optional sign and the leading decimal digits,
// accumulated modulo 2^32 and taken as a signed 32-bit number ("4294967286" gives -10, "abc" 0).
LUMO_PLATFORM_API int GetProfileInt(std::u16string_view section, std::u16string_view key,
                                    int fallback, const std::string& path);
// Replaces the value of the first matching key in place, or adds the key at the end of its
// section, or adds the section at the end of the file; every other byte of the file stays as it
// was. The new file replaces the old in one rename, so a crash never leaves half a file. A name or
// value with a line break (which would forge other lines) is refused. Returns false on failure.
LUMO_PLATFORM_API bool WriteProfileString(std::u16string_view section, std::u16string_view key,
                                          std::u16string_view value, const std::string& path);
// Several writes applied in order and committed in one replacement of the file; nothing is
// written when any of them is refused.
struct ProfileWrite {
    std::u16string_view section;
    std::u16string_view key;
    std::u16string_view value;
};
LUMO_PLATFORM_API bool WriteProfileStrings(std::span<const ProfileWrite> writes, const std::string& path);

// ---- services of the running viewer, for plug-ins --------------------------------------------

struct HostServices {
    // Puts UTF-16 text on the clipboard.
    void (*setClipboardText)(const char16_t* text, size_t length);
    // Client-area size of the active window; false when there is none.
    bool (*activeClientSize)(int* width, int* height);
};

// The viewer registers its services at start-up and clears them (null) before it unloads the
// plug-ins. The table is copied.
LUMO_PLATFORM_API void RegisterHostServices(const HostServices* services);
// With no host registered the text goes nowhere.
LUMO_PLATFORM_API void HostSetClipboardText(std::u16string_view text);
// While one lives on a thread, the clipboard text plug-ins hand over on that thread is kept in it
// instead: a picture made ahead of time puts its text on the clipboard when it is shown.
class LUMO_PLATFORM_API HostClipboardCapture {
  public:
    HostClipboardCapture();
    ~HostClipboardCapture();
    HostClipboardCapture(const HostClipboardCapture&) = delete;
    HostClipboardCapture& operator=(const HostClipboardCapture&) = delete;
    // The last text handed over, if any.
    const std::optional<std::u16string>& text() const { return text_; }

  private:
    friend void HostSetClipboardText(std::u16string_view text);
    HostClipboardCapture* outer_;
    std::optional<std::u16string> text_;
};
struct ClientSize {
    int width;
    int height;
};
// Nothing when no host is registered or it has no active window.
LUMO_PLATFORM_API std::optional<ClientSize> HostActiveClientSize();

}  // namespace lumo
