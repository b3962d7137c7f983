// Reading the viewer's INI file into ViewerSettings at start-up and writing the view state back at
// close.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "viewer/core/viewer_settings.h"

namespace lumo {

inline constexpr std::u16string_view kSystemSection = u"SystemSetting";
inline constexpr std::u16string_view kViewSection = u"ViewSetting";
inline constexpr std::u16string_view kKeySection = u"KeySetting";

// Room the profile reads leave for a value: 259 characters plus the terminator.
inline constexpr size_t kValueCapacity = 260;

// Every value form of the file, exposed for the key and menu code that reads the file directly.
// A switch is on for "true", "on" or "1" (A to Z folded), nothing else.
bool ParseSwitch(std::u16string_view text);
// Leading blanks, optional sign, "." as decimal point whatever the locale, optional exponent, the
// longest valid prefix; no number gives 0.0. Results that are not finite are clipped (see .cpp).
double ParseDecimal(std::u16string_view text);
// BLACK, DARK_GRAY, GRAY, LIGHT_GRAY, WHITE (without regard to case); anything else `otherwise`.
Colour ParseColourName(std::u16string_view text, Colour otherwise);
// "DOWN", "SHIFT+DOWN", "DOWN+SHIFT": the modifier's and the key's virtual-key codes.
KeyPair ParseKeyPair(std::u16string_view text);

// Reads a switch of `section`, the default given as its text ("ON", "OFF", "TRUE").
bool ReadSwitch(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                const std::string& iniPath);

ViewerSettings LoadSettings(const std::string& iniPath);
// The "WICExt" list alone, as LoadSettings reads it.
std::string ReadWicExt(const std::string& iniPath);
// [ViewSetting] CacheMegabytes alone, kept within 0 to 65536, or kCacheForTheScreen when it is not
// set (the same read LoadSettings does), for the read-ahead that starts before the settings are
// loaded.
int ReadCacheMegabytes(const std::string& iniPath);
// The window classes (WM_CLASS instance or class names) of the programs that count as a file
// manager for key sending: "FilerClasses" of the system section, a comma-separated list (blanks
// around a name dropped, UTF-8), common Linux file managers when the key is missing. Read apart
// from LoadSettings because key sending is set up before the settings are loaded.
std::vector<std::string> ReadFilerClasses(const std::string& iniPath);
// Write failures are not reported: the program is closing and there is nobody left to tell.
void SaveSettings(const ViewerSettings& settings, const std::string& iniPath);

} // namespace lumo
