// The texts that stand in for a status bar: the menu-bar titles and INFO item, the tooltip's
// information text and the window title.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/app/window_port.h"
#include "viewer/core/picture_record.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/picture/picture_port.h"

namespace lumo {

// "640x480x24bit"; which parts appear follows `showSize` / `showColour`.
std::u16string FormatPictureStatus(const PictureRecord& record, const ViewerSettings& settings, bool showSize,
                                   bool showColour);
inline std::u16string FormatPictureStatus(const PictureRecord& record, const ViewerSettings& settings)
{
    return FormatPictureStatus(record, settings, settings.CGSizeInMenuBar, settings.CGColorInMenuBar);
}

std::u16string FitTitle(const ViewerSettings& settings);
std::u16string ZoomTitle(const ViewerSettings& settings);
std::u16string RotationTitle(const ViewerSettings& settings);

// Why Save, Copy or Print will not go on with the reduced picture shown (`whole` is not Ready).
std::u16string WholePictureMissingText(WholePicture whole, bool english);

// "1KB" and so on.
std::u16string FormatFileSize(uint64_t bytes);

// What the tooltip says about a file besides the picture.
struct FileFacts {
    std::u16string typeName;
    uint64_t size = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0; // last write, local time
};
// Size and local modification time of `path`; nothing when it cannot be opened.
bool ReadFileFacts(const std::u16string& path, FileFacts& facts);

std::u16string BuildInfoText(const std::u16string& path, bool pictureShown, const PictureRecord& record,
                             const FileFacts& facts, const ViewerSettings& settings);

// Menu-bar titles, INFO item and check marks.
struct MenuStateInput {
    bool pictureShown = false;
    const PictureRecord* record = nullptr;
    int lastFileIndex = -1;
    bool animationPlaying = false;
};
void UpdateMenuState(WindowPort& port, const ViewerSettings& settings, const MenuStateInput& input);

std::u16string Ascii(const std::string& text);

} // namespace lumo
