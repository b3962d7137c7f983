/*
 * Turns the plug-in's ini file into plain settings structs: it first finds the file, then reads
 * its keys with a default for each, so a missing file still gives a complete set. SettingsPath
 * supplies the path that the Read functions take; nothing is cached between calls, so two reads
 * can differ if the file changes in between. Raw strings pass through small parsers for switches,
 * colours, size lists and line feeds, which don't report errors but fall back to a fixed meaning
 * for text they don't know. Picture sizes take a second step, because 0 asks for the active
 * window's size.
 */
#include "plugins/fontsheet/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace lumo::fontsheet {
namespace {

constexpr std::u16string_view kSystem = u"SystemSetting";
constexpr std::u16string_view kView = u"ViewSetting";
constexpr std::u16string_view kPreview = u"PreviewSetting";

// The backslash and n in this literal are two characters, as a user would type them in the file;
// Text turns them into a line feed, for defaults as well as for stored values.
constexpr std::u16string_view kDefaultStr =
    u"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ\\n1234567890.:,;'\"(!?)+-*/=";
constexpr std::u16string_view kDefaultStrJpn = u"Susieでグラフィックスの世界が広がります。1234567890";
constexpr std::u16string_view kDefaultStrEng =
    u"The quick colorful Susie jumps over the lazy Windows. 12345677890";

// Buffer sizes of the text values, terminator included: longer values are cut to fit.
constexpr size_t kSampleTextBuffer = 4096;
constexpr size_t kPreviewTextBuffer = 64;
constexpr size_t kSizeListBuffer = 260;
constexpr size_t kNameBuffer = 260;
// Only the first seven characters of DisplayInLoadedFont matter ("ON", "AUTO").
constexpr size_t kDisplayModeBuffer = 8;

// The fallback goes through the same test as a stored value, so it must be a word IsSwitchOn
// understands: u"ON" gives true, u"OFF" gives false.
bool Switch(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
            const std::string& path)
{
    return IsSwitchOn(lumo::GetProfileString(section, key, fallback, path, kNameBuffer));
}

// The buffer limit applies to the raw text, before line feeds are expanded. The expansion can
// shorten the text but not lengthen it, so the result still fits the same limit.
std::u16string Text(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                    size_t buffer, const std::string& path)
{
    return ExpandLineFeeds(lumo::GetProfileString(section, key, fallback, path, buffer));
}

bool IsHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    // An empty path is refused before stat is asked, so callers may pass a path that could not be
    // built.
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

} // namespace

// Both arguments may be null, as getenv returns for an unset variable. An empty string fails the
// test for a leading slash too and counts as unset. With home "/home/u" and no first variable the
// result is "/home/u/.config/lumo".
std::string UserSettingsFolder(const char* xdgConfigHome, const char* home)
{
    // The base directory rules ignore a relative path in the variable.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        return lumo::NativePath(lumo::PathCombine(lumo::WidePath(xdgConfigHome), u"lumo"));
    if (home != nullptr && home[0] == '/')
        return lumo::NativePath(lumo::PathCombine(lumo::WidePath(home), u".config/lumo"));
    // SettingsPathFor takes the empty string as "no user folder" and looks beside the module
    // alone.
    return {};
}

std::string SettingsPathFor(const std::string& modulePath, bool probeFallback, const std::string& userFolder)
{
    const std::u16string module = lumo::WidePath(modulePath);
    const std::u16string_view folder = lumo::PathFolder(module);
    std::vector<std::u16string> names{
        std::u16string(lumo::PathStripPath(lumo::PathRenameExtension(module, u".ini")))};
    if (probeFallback)
        names.push_back(u"fontsheet.ini");
    for (const std::u16string& name : names) {
        if (!userFolder.empty()) {
            const std::string user = lumo::NativePath(lumo::PathCombine(lumo::WidePath(userFolder), name));
            if (FileExists(user))
                return user;
        }
        const std::string beside = lumo::NativePath(lumo::PathCombine(folder, name));
        if (FileExists(beside))
            return beside;
    }
    // None yet: the one a user would put beside the module; every key then takes its default.
    return lumo::NativePath(lumo::PathCombine(folder, names.back()));
}

std::string SettingsPath(const void* address, bool probeFallback)
{
    return SettingsPathFor(lumo::ModulePath(address), probeFallback,
                           UserSettingsFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
}

// Words are compared through EqualsFoldAZ, the digit exactly. Anything else is off, including an
// empty value, "yes" and "2".
bool IsSwitchOn(std::u16string_view value)
{
    return lumo::EqualsFoldAZ(value, u"true") || lumo::EqualsFoldAZ(value, u"on") || value == u"1";
}

// Fills the array from the front and leaves the rest 0, which is the end mark for readers. An item
// without usable digits, such as "abc", is stored as 0 and so ends the list for them, while an
// empty item is skipped: "12,,0x10,010" gives 12, 16, 8. With kMaxSampleSizes items there is no
// room for an end mark, so readers must check the array's length as well.
std::array<int, kMaxSampleSizes> ParseSizeList(std::u16string_view value)
{
    std::array<int, kMaxSampleSizes> sizes{};
    size_t count = 0;
    size_t pos = 0;
    // The test is <= so that an empty last item is handled like the others. After the last item
    // pos becomes size + 1, which ends the loop.
    while (pos <= value.size() && count < sizes.size()) {
        size_t end = value.find(u',', pos);
        if (end == std::u16string_view::npos)
            end = value.size();
        const std::u16string_view item = value.substr(pos, end - pos);
        pos = end + 1;
        if (item.empty())
            continue;
        // Read as C's strtol with base 0 would: blanks, sign, 0x / 0 prefix, digits until the
        // first that does not fit; the value saturates instead of wrapping.
        size_t i = 0;
        while (i < item.size() && (item[i] == u' ' || (item[i] >= u'\t' && item[i] <= u'\r')))
            ++i;
        bool negative = false;
        if (i < item.size() && (item[i] == u'+' || item[i] == u'-'))
            negative = item[i++] == u'-';
        int base = 10;
        // A leading 0 selects octal, so "010" is 8, and "08" is 0 because 8 is no octal digit. The
        // x counts as a prefix only with a hex digit behind it; "0x" alone reads the 0 and stops
        // at the x.
        if (i < item.size() && item[i] == u'0') {
            base = 8;
            if (i + 2 < item.size() && (item[i + 1] == u'x' || item[i + 1] == u'X') &&
                IsHexDigit(item[i + 2])) {
                base = 16;
                i += 2;
            }
        }
        long long number = 0;
        for (; i < item.size(); ++i) {
            const char16_t c = item[i];
            int digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                break;
            if (digit >= base)
                break;
            // The cap is one above INT_MAX, so that a negated value can still reach INT_MIN.
            // Capping at each digit also keeps number * base within long long, however many digits
            // follow.
            number = std::min<long long>(number * base + digit, static_cast<long long>(INT_MAX) + 1);
        }
        if (negative)
            number = -number;
        // Brings the positive cap down to INT_MAX: "2147483648" becomes 2147483647, and
        // "-2147483648" stays as it is.
        sizes[count++] = static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX));
    }
    return sizes;
}

std::u16string ExpandLineFeeds(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // There is no way to escape the pair: with two backslashes before the n, the first is
        // copied and the second still makes a line feed. A backslash at the very end is copied.
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'n') {
            out.push_back(u'\n');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

uint32_t BrushColor(std::u16string_view name, uint32_t unknown)
{
    if (lumo::EqualsFoldAZ(name, u"BLACK"))
        return 0x000000;
    if (lumo::EqualsFoldAZ(name, u"DARK_GRAY"))
        return 0x404040;
    if (lumo::EqualsFoldAZ(name, u"GRAY"))
        return 0x808080;
    if (lumo::EqualsFoldAZ(name, u"LIGHT_GRAY"))
        return 0xC0C0C0;
    if (lumo::EqualsFoldAZ(name, u"WHITE"))
        return 0xFFFFFF;
    return unknown;
}

// An unknown name differs from a missing key: the readers pass BLACK as the default for the key,
// so no FontColor gives black text, but a misspelt one gives white.
uint32_t TextColor(std::u16string_view name)
{
    if (lumo::EqualsFoldAZ(name, u"WHITE"))
        return 0xFFFFFF;
    return BrushColor(name, 0xFFFFFF);
}

bool ReadProcTtc(const std::string& path)
{
    return Switch(kSystem, u"ProcTTC", u"OFF", path);
}

SystemSettings ReadSystemSettings(const std::string& path)
{
    SystemSettings s;
    s.procTtc = ReadProcTtc(path);
    s.copyFontName = Switch(kSystem, u"CopyFontName", u"OFF", path);
    s.copyVersion = Switch(kSystem, u"CopyVersion", u"OFF", path);
    s.copyCopyright = Switch(kSystem, u"CopyCopyright", u"OFF", path);
    return s;
}

// Each side is replaced on its own: width 0 and height 300 with an active client area of 1000 x
// 700 give 1000 x 300. Negative values pass through here and are left to ResolvePictureSize.
PictureSize ReadPictureSize(const std::string& path)
{
    PictureSize size{lumo::GetProfileInt(kView, u"BmpWidth", 640, path),
                     lumo::GetProfileInt(kView, u"BmpHeight", 480, path)};
    // The host is asked only if a side is 0, so fixed sizes don't depend on an active window.
    if (size.width == 0 || size.height == 0) {
        const std::optional<lumo::ClientSize> client = lumo::HostActiveClientSize();
        if (size.width == 0)
            size.width = client ? client->width : 640;
        if (size.height == 0)
            size.height = client ? client->height : 480;
    }
    return size;
}

PictureSize ResolvePictureSize(PictureSize size)
{
    return {size.width < 1 ? 640 : size.width, size.height < 1 ? 480 : size.height};
}

// The defaults passed here decide what a missing key means; the initial values in the struct are
// overwritten. Numbers are stored as read, without a range check, apart from the picture size.
SheetSettings ReadSheetSettings(const std::string& path)
{
    SheetSettings s;
    s.fontLink = Switch(kView, u"FontLink", u"OFF", path);
    // The window size must be filled in before the size is resolved; the other way round, 0 would
    // become 640 x 480 and the window would not be asked.
    const PictureSize size = ResolvePictureSize(ReadPictureSize(path));
    s.bmpWidth = size.width;
    s.bmpHeight = size.height;
    s.str = Text(kView, u"Str", kDefaultStr, kSampleTextBuffer, path);
    s.strJpn = Text(kView, u"StrJpn", kDefaultStrJpn, kSampleTextBuffer, path);
    s.strEng = Text(kView, u"StrEng", kDefaultStrEng, kSampleTextBuffer, path);
    s.textWrap = Switch(kView, u"TextWrap", u"OFF", path);
    s.background =
        BrushColor(lumo::GetProfileString(kView, u"BGColor", u"WHITE", path, kNameBuffer), 0x000000);
    s.fontColor = TextColor(lumo::GetProfileString(kView, u"FontColor", u"BLACK", path, kNameBuffer));
    s.displayInLoadedFont =
        lumo::GetProfileString(kView, u"DisplayInLoadedFont", u"OFF", path, kDisplayModeBuffer);
    s.underlineInstalledFont = Switch(kView, u"UnderlineInstalledFont", u"OFF", path);
    s.strPt = lumo::GetProfileInt(kView, u"StrPt", 16, path);
    s.strPtArray = ParseSizeList(
        lumo::GetProfileString(kView, u"StrPtArray", u"12,18,24,36,48,60,72", path, kSizeListBuffer));
    s.fontNamePt = lumo::GetProfileInt(kView, u"FontNamePt", 32, path);
    s.versionPt = lumo::GetProfileInt(kView, u"VersionPt", 12, path);
    s.copyrightPt = lumo::GetProfileInt(kView, u"CopyrightPt", 12, path);
    s.fontSizePt = lumo::GetProfileInt(kView, u"FontSizePt", 8, path);
    s.margin = lumo::GetProfileInt(kView, u"Margin", 4, path);
    s.rulerSize = lumo::GetProfileInt(kView, u"RulerSize", 10, path);
    s.autoRuler = Switch(kView, u"AutoRuler", u"ON", path);
    return s;
}

// BmpWidth and BmpHeight are taken as they stand: 0 doesn't mean the active window here, unlike on
// the sheet.
PreviewSettings ReadPreviewSettings(const std::string& path)
{
    PreviewSettings s;
    s.procTtc =
        lumo::EqualsFoldAZ(lumo::GetProfileString(kSystem, u"ProcTtc", u"OFF", path, kNameBuffer), u"ON");
    s.fontLink = Switch(kPreview, u"FontLink", u"OFF", path);
    s.bmpWidth = lumo::GetProfileInt(kPreview, u"BmpWidth", 120, path);
    s.bmpHeight = lumo::GetProfileInt(kPreview, u"BmpHeight", 90, path);
    // The preview's sentences have their own keys and a far smaller buffer, but share their
    // defaults with the sheet.
    s.strJpn = Text(kPreview, u"StrJpn", kDefaultStrJpn, kPreviewTextBuffer, path);
    s.strEng = Text(kPreview, u"StrEng", kDefaultStrEng, kPreviewTextBuffer, path);
    s.fontPt = lumo::GetProfileInt(kPreview, u"FontPt", 8, path);
    s.background =
        BrushColor(lumo::GetProfileString(kPreview, u"BGColor", u"WHITE", path, kNameBuffer), 0xFFFFFF);
    s.fontColor = TextColor(lumo::GetProfileString(kPreview, u"FontColor", u"BLACK", path, kNameBuffer));
    return s;
}

} // namespace lumo::fontsheet
