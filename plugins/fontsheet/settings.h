// What fontsheet.ini says, read afresh by every call. The file is only ever read here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumo::fontsheet {

// Most sizes in the size list that a sheet draws.
inline constexpr size_t kMaxSampleSizes = 20;

struct SystemSettings {
    bool procTtc = false;
    bool copyFontName = false;
    bool copyVersion = false;
    bool copyCopyright = false;
};

struct SheetSettings {
    bool fontLink = false;
    int bmpWidth = 640;
    int bmpHeight = 480;
    std::u16string str;
    std::u16string strJpn;
    std::u16string strEng;
    bool textWrap = false;
    uint32_t background = 0xFFFFFF; // 0xRRGGBB
    uint32_t fontColor = 0x000000;
    std::u16string displayInLoadedFont; // "ON", "AUTO" or anything else
    bool underlineInstalledFont = false;
    int strPt = 16;
    std::array<int, kMaxSampleSizes> strPtArray{}; // the list ends at its first 0
    int fontNamePt = 32;
    int versionPt = 12;
    int copyrightPt = 12;
    int fontSizePt = 8;
    int margin = 4;
    int rulerSize = 10;
    bool autoRuler = true;
};

struct PreviewSettings {
    bool procTtc = false; // only "ON" counts here
    bool fontLink = false;
    int bmpWidth = 120;
    int bmpHeight = 90;
    std::u16string strJpn;
    std::u16string strEng;
    int fontPt = 8;
    uint32_t background = 0xFFFFFF;
    uint32_t fontColor = 0x000000;
};

// The settings file of the module that holds `address`: its path with the extension replaced by
// ".ini". With `probeFallback`, a missing file there means "fontsheet.ini" in the same folder. A
// file of the same name in the user's configuration folder (UserSettingsFolder) wins over the one
// beside the module, whose folder an installed program's user cannot write.
std::string SettingsPath(const void* address, bool probeFallback);
// SettingsPath for the module file `modulePath` and the user's folder `userFolder` (none: empty).
std::string SettingsPathFor(const std::string& modulePath, bool probeFallback, const std::string& userFolder);
// $XDG_CONFIG_HOME/lumo, or ~/.config/lumo when that is unset or relative, from the two variables;
// empty when neither is an absolute folder.
std::string UserSettingsFolder(const char* xdgConfigHome, const char* home);

bool ReadProcTtc(const std::string& path);
SystemSettings ReadSystemSettings(const std::string& path);
SheetSettings ReadSheetSettings(const std::string& path);
PreviewSettings ReadPreviewSettings(const std::string& path);

// BmpWidth / BmpHeight of the sheet with 0 replaced by the active window's client size. Without an
// active window the picture's own fallback (640 x 480) stands in.
struct PictureSize {
    int width;
    int height;
};
PictureSize ReadPictureSize(const std::string& path);
// The size the picture is drawn at: below 1 becomes 640 x 480.
PictureSize ResolvePictureSize(PictureSize size);

// Pieces exposed for tests.
bool IsSwitchOn(std::u16string_view value);
std::array<int, kMaxSampleSizes> ParseSizeList(std::u16string_view value);
std::u16string ExpandLineFeeds(std::u16string_view text);
// BGColor of the sheet: unknown names give black; of the preview: white.
uint32_t BrushColor(std::u16string_view name, uint32_t unknown);
// FontColor: unknown names, "WHITE" included, give white.
uint32_t TextColor(std::u16string_view name);

} // namespace lumo::fontsheet
