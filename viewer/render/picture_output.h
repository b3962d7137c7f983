// The three commands that hand the current picture to the outside: the clipboard, a BMP file and
// the printer. Each takes the picture as the user sees it turned (rotation, and mirror while Exif
// is on) at its own size, and does nothing when no picture is loaded.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/core/file_list.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/render/render_port.h"
#include "viewer/render/view_geometry.h"

namespace lumo {

void CopyImage(ViewWindowPort& port, const Bitmap* picture, int hasAlpha, const ViewerSettings& settings);

// Shell operations a save into the current folder sets off.
struct SaveImageHooks {
    std::function<void(PathList&)> sortFileList;
    std::function<int(const PathList&, std::u16string_view)> findFileIndex;
    std::function<void()> activationCheck;  // the window's check that the folder is unchanged
    std::function<void()> showCrossedIcons; // the key-sending-off window icons
};

// The window's state a save reads and may change.
struct SaveContext {
    std::u16string_view currentPath;
    std::u16string& moveCopyFolder; // offered first; with MemorizeFolder, the folder saved to
    FileList& list;                 // a picture saved beside the current file joins it
    bool& keySendActive;            // ends when the list is not re-read
};

enum class SaveOutcome { NoPicture, Cancelled, SameFile, WriteFailed, Saved };

// The file name offered first: `moveCopyFolder` joined with the current file's name, its
// extension replaced by ".bmp".
std::u16string ProposeSaveName(std::u16string_view moveCopyFolder, std::u16string_view currentPath);

// hasAlpha 0: the fourth byte of each pixel is written as 255, so programs that read it as alpha
// show the picture opaque, as the viewer does. A picture saved beside the current file joins
// `list`, or, with the list not re-read, ends key sending.
SaveOutcome SaveImage(ViewWindowPort& port, const Bitmap* picture, int hasAlpha,
                      const ViewerSettings& settings, const SaveContext& context,
                      const SaveImageHooks& hooks);

// Where the picture goes on the page, in device pixels of the printable area.
Rect ComputePrintPlacement(int imageWidth, int imageHeight, int dotsPerInchX, int dotsPerInchY,
                           int printableWidth, int printableHeight, const ViewerSettings& settings);

// `settings` is the caller's copy; printing changes its fit and zoom fields for the page only.
void Print(ViewWindowPort& port, const Bitmap* picture, int hasAlpha, std::u16string_view currentPath,
           ViewerSettings settings);

} // namespace lumo
