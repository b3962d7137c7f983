/*
 * Turns the viewer's INI file into a ViewerSettings record and writes part of that record back. On
 * loading, a value is fetched as text or integer from its section, and the text forms then pass
 * through the parsers for switches, decimals, colour names and key pairs. Those parsers take plain
 * text and touch no file, so other code can use them on values it has read itself. Saving goes the
 * other way: the view state is formatted into texts first and handed over in a single write. The
 * two directions must agree on section, key and number form, or a saved value will not be found
 * again at the next start.
 */
#include "viewer/core/settings.h"

#include <algorithm>

#include <locale.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "viewer/core/key_bindings.h"

namespace lumo {

namespace {

// Gives at most 259 characters, as kValueCapacity counts the terminator; a longer value is cut,
// not refused.
std::u16string ReadText(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                        const std::string& iniPath)
{
    return GetProfileString(section, key, fallback, iniPath, kValueCapacity);
}

// Applies no range of its own: a caller that needs limits has to clamp the result, as the cache
// and time limits do.
int ReadInt(std::u16string_view section, std::u16string_view key, int fallback, const std::string& iniPath)
{
    return GetProfileInt(section, key, fallback, iniPath);
}

// The default is text too, so it goes through the same parser as a value from the file. A value
// without a number, such as "x", therefore gives 0.0 and not the default.
double ReadDecimal(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                   const std::string& iniPath)
{
    return ParseDecimal(ReadText(section, key, fallback, iniPath));
}

// The leading blank ends up in the file, as in "FitIn= ON". ParseSwitch does not accept " ON"
// itself; the profile read strips the blank before the text gets there.
std::u16string_view SwitchText(bool on)
{
    return on ? u" ON" : u" OFF";
}

// Widens byte by byte, going through unsigned char so that a byte above 0x7F could not turn into a
// negative value. It is meant for the formatted numbers of SaveSettings, which are plain ASCII.
std::u16string Ascii(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return out;
}

} // namespace

// Compares the whole text, with no trimming and no prefix match: "ON " and "trueX" are both off.
// Since everything unknown is off, a misspelt value switches a setting off even where its default
// is ON.
bool ParseSwitch(std::u16string_view text)
{
    return EqualsFoldAZ(text, u"true") || EqualsFoldAZ(text, u"on") || EqualsFoldAZ(text, u"1");
}

double ParseDecimal(std::u16string_view text)
{
    // A number is made of ASCII only, so the first other unit ends the candidate text.
    std::string narrow;
    // A NUL has to end the text here as well, because strtod would stop at it anyway.
    for (char16_t c : text) {
        if (c == 0 || c > 0x7F)
            break;
        narrow += static_cast<char>(c);
    }
    // The file always uses "." whatever the user's locale says.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // The locale object is made on the first call and kept for all later ones. With no end pointer
    // passed, trailing text is simply ignored: "1.5cm" gives 1.5, and "1,5" gives 1.0 because the
    // comma is no decimal point here.
    const double value =
        cLocale ? strtod_l(narrow.c_str(), nullptr, cLocale) : std::strtod(narrow.c_str(), nullptr);
    // "nan" and overflowing exponents parse, but no setting means either; keep them finite so the
    // timers and margins computed from them stay defined.
    if (std::isnan(value))
        return 0.0;
    // "1e999" becomes DBL_MAX and "-1e999" becomes -DBL_MAX; the word "inf" takes the same way.
    if (std::isinf(value))
        return value > 0 ? DBL_MAX : -DBL_MAX;
    return value;
}

// The caller's `otherwise` stands for "DEFAULT", for a misspelling and for an empty text alike, so
// a caller cannot tell these apart.
Colour ParseColourName(std::u16string_view text, Colour otherwise)
{
    // In each of these values the three bytes are equal, so the order of red, green and blue makes
    // no difference to the table.
    static constexpr struct {
        std::u16string_view name;
        Colour value;
    } kNames[] = {
        {u"BLACK", 0x000000},      {u"DARK_GRAY", 0x404040}, {u"GRAY", 0x808080},
        {u"LIGHT_GRAY", 0xC0C0C0}, {u"WHITE", 0xFFFFFF},
    };
    for (const auto& entry : kNames)
        if (EqualsFoldAZ(text, entry.name))
            return entry.value;
    return otherwise;
}

// Sorts the first two names into modifier and key whichever way round they were written; a third
// name is ignored. "ALT+F4+X" gives {18, 115}, the codes of ALT and F4.
KeyPair ParseKeyPair(std::u16string_view text)
{
    const std::vector<std::u16string_view> names = SplitPieces(text, u'+');
    if (names.empty())
        return {};
    const int first = ParseKeyName(names[0]);
    // A name alone is always the key, even if it is a modifier: "SHIFT" gives {0, 16}.
    if (names.size() == 1)
        return {0, first};
    const int second = ParseKeyName(names[1]);
    // Only the first name is tested. "DOWN+SHIFT" starts with no modifier, so the two are swapped
    // to {16, 40}; "RIGHT+X" is swapped as well and gives {88, 39}, with X in the modifier's
    // place.
    if (IsModifierKey(first))
        return {first, second};
    return {second, first};
}

bool ReadSwitch(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                const std::string& iniPath)
{
    return ParseSwitch(ReadText(section, key, fallback, iniPath));
}

// The built-in list is the default, widened character by character, which holds for ASCII text.
// The result is then narrowed into a fixed buffer, so the list is bounded twice: in characters by
// the read and in bytes by the conversion.
std::string ReadWicExt(const std::string& ini)
{
    char buffer[kValueCapacity];
    const std::string_view builtIn = kBuiltInWicExt;
    const std::u16string text =
        ReadText(kSystemSection, u"WICExt", std::u16string(builtIn.begin(), builtIn.end()), ini);
    const size_t n = WideToAnsi(text, buffer, sizeof buffer);
    return std::string(buffer, n);
}

// The key is read twice because the integer read alone cannot tell a missing key from a written 0.
// Missing or empty returns kCacheForTheScreen before the clamp is reached, while "x" counts as set
// and gives 0.
int ReadCacheMegabytes(const std::string& ini)
{
    if (ReadText(kViewSection, u"CacheMegabytes", u"", ini).empty())
        return kCacheForTheScreen;
    // Beyond 64 GiB the budget is no bound at all; below 0 it means none.
    return std::clamp(ReadInt(kViewSection, u"CacheMegabytes", 0, ini), 0, 65536);
}

std::vector<std::string> ReadFilerClasses(const std::string& ini)
{
    // Instance or class names as these programs set them on X11, GNOME's old and new ones both.
    // Terminals are left out on purpose: keys typed into a shell run as commands.
    static constexpr std::u16string_view kCommonFileManagers =
        u"nautilus,org.gnome.Nautilus,nemo,caja,thunar,pcmanfm,pcmanfm-qt,dolphin,konqueror,krusader,"
        u"doublecmd,spacefm,io.elementary.files,pantheon-files,peony,dde-file-manager,xfe,rox-filer";
    // The key is this port's own, with no room fixed by the file's design: a long list is kept whole.
    constexpr size_t kListCapacity = 4096;
    // The default applies only when the key is missing. "FilerClasses=" is a valid setting that
    // yields an empty list.
    const std::u16string text =
        GetProfileString(kSystemSection, u"FilerClasses", kCommonFileManagers, ini, kListCapacity);
    std::vector<std::string> names;
    for (std::u16string_view piece : SplitPieces(text, u',')) {
        const size_t first = piece.find_first_not_of(u" \t");
        // A piece of blanks only, as between two commas, is no name and must not reach the list.
        if (first == std::u16string_view::npos)
            continue;
        // Cannot fail, since a character that is no blank was found above. Blanks inside a name
        // stay: " my files" gives "my files".
        const size_t last = piece.find_last_not_of(u" \t");
        names.push_back(Utf16ToUtf8(piece.substr(first, last - first + 1)));
    }
    return names;
}

// The defaults given here must equal the initialisers of ViewerSettings, because a record built
// without a file has to match one loaded from an empty file. A new setting needs both places
// changed together.
ViewerSettings LoadSettings(const std::string& ini)
{
    const std::u16string_view sys = kSystemSection;
    const std::u16string_view view = kViewSection;
    ViewerSettings s;
    s.SuperLumo = ReadSwitch(sys, u"SuperLumo", u"OFF", ini);
    s.English = ReadSwitch(sys, u"English", u"OFF", ini);
    s.Anime = ReadSwitch(sys, u"Anime", u"ON", ini);
    s.AutoAnime = ReadSwitch(sys, u"AutoAnime", u"OFF", ini);
    s.LoopCount = ReadSwitch(sys, u"LoopCount", u"OFF", ini);
    s.Explorer = ReadSwitch(sys, u"Explorer", u"OFF", ini);
    s.CheckExt_SPI = ReadSwitch(sys, u"CheckExt_SPI", u"ON", ini);
    s.ExitByDoubleClick = ReadSwitch(sys, u"ExitByDoubleClick", u"OFF", ini);
    s.FilerNext = ParseKeyPair(ReadText(sys, u"FilerNext", u"DOWN", ini));
    s.FilerPrev = ParseKeyPair(ReadText(sys, u"FilerPrev", u"UP", ini));
    s.ActiveFiler = ReadSwitch(sys, u"ActiveFiler", u"ON", ini);
    s.RereadFileList = ReadSwitch(sys, u"RereadFileList", u"OFF", ini);
    s.SearchInArchive = ReadSwitch(sys, u"SearchInArchive", u"ON", ini);
    // Taken as it is read, without a range: 99999999999 keeps its low 32 bits and arrives as
    // 1215752191.
    s.MaxSizeInArchive = ReadInt(sys, u"MaxSizeInArchive", 20, ini);
    s.ignoreSystemFile = ReadSwitch(sys, u"ignoreSystemFile", u"ON", ini);
    s.ignoreHiddenFile = ReadSwitch(sys, u"ignoreHiddenFile", u"OFF", ini);
    s.MemorizeFolder = ReadSwitch(sys, u"MemorizeFolder", u"OFF", ini);
    s.PrintMargin = ReadDecimal(sys, u"PrintMargin", u"2.0", ini);
    s.ShowMenuBar = ReadSwitch(sys, u"ShowMenuBar", u"ON", ini);
    s.CGSizeInMenuBar = ReadSwitch(sys, u"CGSizeInMenuBar", u"ON", ini);
    s.CGColorInMenuBar = ReadSwitch(sys, u"CGColorInMenuBar", u"OFF", ini);
    s.ArcNoInTitleBar = ReadSwitch(sys, u"ArcNoInTitleBar", u"OFF", ini);
    s.ArcFilenameInTilteBar = ReadSwitch(sys, u"ArcFilenameInTilteBar", u"OFF", ini);
    s.ScrollDot = ReadInt(sys, u"ScrollDot", 10, ini);
    s.ZoomStep = ReadInt(sys, u"ZoomStep", 25, ini);
    s.AssociatedIcon = ReadSwitch(sys, u"AssociatedIcon", u"OFF", ini);
    s.NoLogicalSort = ReadSwitch(sys, u"NoLogicalSort", u"OFF", ini);

    s.SortMethod = ReadInt(view, u"SortMethod", 1, ini);
    s.SortDescending = ReadSwitch(view, u"SortDescending", u"OFF", ini);
    s.WindowMode = ReadSwitch(view, u"WindowMode", u"ON", ini);
    s.AlwaysOnTop = ReadSwitch(view, u"AlwaysOnTop", u"OFF", ini);
    s.FitOut = ReadSwitch(view, u"FitOut", u"ON", ini);
    s.FitIn = ReadSwitch(view, u"FitIn", u"OFF", ini);
    s.FitWidth = ReadSwitch(view, u"FitWidth", u"OFF", ini);
    s.Linear = ReadSwitch(view, u"Linear", u"OFF", ini);
    s.Exif = ReadSwitch(view, u"Exif", u"OFF", ini);
    s.ColorManagement = ReadSwitch(view, u"ColorManagement", u"ON", ini);
    s.MaxTimes = ReadSwitch(view, u"MaxTimes", u"OFF", ini);
    s.CacheMegabytes = ReadCacheMegabytes(ini);
    // An hour is no limit a user would wait for; below 0 means none, as 0 does.
    s.DecodeTimeoutSeconds =
        std::clamp(ReadInt(view, u"DecodeTimeoutSeconds", kDefaultDecodeTimeoutSeconds, ini), 0, 3600);

    // This and the following reads switch between the two sections, so the section argument
    // matters: a key looked up in the wrong one silently gives its default.
    s.BaseCentral = ReadSwitch(sys, u"BaseCentral", u"ON", ini);
    s.ShowToolTip = ReadDecimal(sys, u"ShowToolTip", u"0.4", ini);
    s.HideToolTip = ReadDecimal(sys, u"HideToolTip", u"3.0", ini);
    s.WindowLeft = ReadInt(view, u"WindowLeft", 0, ini);
    s.WindowTop = ReadInt(view, u"WindowTop", 0, ini);
    s.WindowWidth = ReadInt(view, u"WindowWidth", 320, ini);
    s.WindowHeight = ReadInt(view, u"WindowHeight", 240, ini);
    // "DEFAULT" is not in the colour table on purpose of the lookup: it falls through to
    // kSystemColour here, and to white for the font below.
    s.WindowBGColor = ParseColourName(ReadText(view, u"WindowBGColor", u"DEFAULT", ini), kSystemColour);
    s.ScreenBGColor = ParseColourName(ReadText(view, u"ScreenBGColor", u"DEFAULT", ini), kSystemColour);
    s.FontColor = ParseColourName(ReadText(view, u"FontColor", u"WHITE", ini), 0xFFFFFF);
    s.WICExt = ReadWicExt(ini);
    // Zoom, rotation, a running slide show, mirroring and FontFile are not read from the file;
    // each load starts them afresh.
    s.ZoomPercent = 100;
    s.Rotation = 0;
    s.SlideShowInterval = ReadInt(sys, u"SlideShowInterval", 5, ini);
    s.SlideShowActive = false;
    s.CgOnlyMode = ReadSwitch(sys, u"CgOnlyMode", u"OFF", ini);
    s.Debug = ReadSwitch(sys, u"Debug", u"OFF", ini);
    s.MouseNextPrev = ReadSwitch(sys, u"MouseNextPrev", u"OFF", ini);
    s.MouseNextPrevShift = ReadSwitch(sys, u"MouseNextPrevShift", u"OFF", ini);
    s.LoopInArc = ReadSwitch(sys, u"LoopInArc", u"OFF", ini);
    s.SpiDir = ReadText(sys, u"SpiDir", u"", ini);
    s.BgBmp = ReadSwitch(view, u"BgBmp", u"OFF", ini);
    s.Mirror = false;
    s.FontFile = false;
    return s;
}

// Only the keys listed in the array are written. Other settings, such as English, are left as the
// file has them, even if they were changed in the record.
void SaveSettings(const ViewerSettings& s, const std::string& ini)
{
    const std::u16string_view sys = kSystemSection;
    const std::u16string_view view = kViewSection;
    // 32 bytes hold the blank, the sign, the ten digits of a 32-bit number and the terminator.
    auto number = [](const char* format, auto value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, format, value);
        return Ascii(buffer);
    };
    // Signed, unlike the window values, so -3 is written as " -3". The number texts are kept in
    // named locals so that they live until the write is done.
    const std::u16string sortMethod = number(" %d", s.SortMethod);
    // Unsigned on purpose: a window left of or above the primary screen comes back through the
    // integer read's 32-bit wrap.
    const std::u16string left = number(" %u", static_cast<unsigned>(s.WindowLeft));
    const std::u16string top = number(" %u", static_cast<unsigned>(s.WindowTop));
    const std::u16string width = number(" %u", static_cast<unsigned>(s.WindowWidth));
    const std::u16string height = number(" %u", static_cast<unsigned>(s.WindowHeight));
    // One replacement of the file for all of them: closing stays quick and a crash midway
    // never leaves half the settings saved.
    const ProfileWrite writes[] = {
        {view, u"WindowMode", SwitchText(s.WindowMode)},
        {view, u"FitOut", SwitchText(s.FitOut)},
        {view, u"FitIn", SwitchText(s.FitIn)},
        {view, u"FitWidth", SwitchText(s.FitWidth)},
        {view, u"Linear", SwitchText(s.Linear)},
        {view, u"Exif", SwitchText(s.Exif)},
        {view, u"ColorManagement", SwitchText(s.ColorManagement)},
        {view, u"MaxTimes", SwitchText(s.MaxTimes)},
        {view, u"AlwaysOnTop", SwitchText(s.AlwaysOnTop)},
        {sys, u"CgOnlyMode", SwitchText(s.CgOnlyMode)},
        {view, u"BgBmp", SwitchText(s.BgBmp)},
        {view, u"SortMethod", sortMethod},
        {view, u"SortDescending", SwitchText(s.SortDescending)},
        {view, u"WindowLeft", left},
        {view, u"WindowTop", top},
        {view, u"WindowWidth", width},
        {view, u"WindowHeight", height},
    };
    // In a new file the sections appear in the order in which the array first names them, so
    // CgOnlyMode ends up in a section after all the view keys.
    WriteProfileStrings(writes, ini);
}

} // namespace lumo
