// What painting, saving, printing and copying need from the window system: the user-interface
// font, the desktop's colours, file type names and icons, the save dialog, message boxes, the
// clipboard and the printer. The window's logic shows its message boxes here too, so the window
// port (app/window_port.h) has none of these. The window layer implements it; tests use a fake.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/bitmap.h"

namespace lumo {

struct TextExtent {
    int width = 0;
    int height = 0;
};

enum class MessageIcon { None, Error, Warning, Information };

// Everything the save dialog shows and how it behaves.
struct SaveDialogRequest {
    std::u16string title;
    std::u16string filterName;    // the filter's label
    std::u16string filterPattern; // "*.bmp"
    std::u16string defaultExtension;
    std::u16string initialFolder;
    std::u16string proposedPath;  // initial folder joined with the proposed file name
    size_t maxPathLength = 260;   // characters the chosen path may have
    bool confirmOverwrite = true; // ask before replacing an existing file
};

// One page being printed. Coordinates and sizes are device pixels of the printable area.
class PrintJob {
  public:
    virtual ~PrintJob() = default;
    virtual int dotsPerInchX() const = 0;
    virtual int dotsPerInchY() const = 0;
    virtual int printableWidth() const = 0;
    virtual int printableHeight() const = 0;
    // Stretches the whole bitmap (premultiplied when hasAlpha is 1) onto the rectangle.
    virtual void DrawBitmap(const Bitmap& bitmap, int hasAlpha, int x, int y, int width, int height) = 0;
    // Ends the page and the document; an error of the printer is not reported.
    virtual void Finish() = 0;
};

class ViewWindowPort {
  public:
    virtual ~ViewWindowPort() = default;

    // ---- text in the system user-interface font, transparent background ----
    // Extent of `text` on one line.
    virtual TextExtent MeasureText(std::u16string_view text) = 0;
    // One line with its top-left corner at (x, y), cut at the bitmap's edges.
    virtual void DrawText(Bitmap& target, int x, int y, std::u16string_view text, Colour colour) = 0;
    // Lines broken at "\n" and wrapped at word boundaries to `width`, from (x, y) down.
    virtual void DrawTextWrapped(Bitmap& target, int x, int y, int width, int height,
                                 std::u16string_view text, Colour colour) = 0;

    // The system colour standing in for a background of -1: the application-workspace colour in
    // window mode, the desktop colour in full-screen mode. 0x00BBGGRR.
    virtual Colour SystemBackground(bool fullScreen) = 0;

    // The shell's type icon (32 x 32, premultiplied BGRA) and type name of a file, looked up by its
    // name only, never by opening it.
    virtual std::optional<Bitmap> FileTypeIcon(std::u16string_view path) = 0;
    virtual std::u16string FileTypeName(std::u16string_view path) = 0;

    // The save dialog; nothing when the user cancels.
    virtual std::optional<std::u16string> AskSavePath(const SaveDialogRequest& request) = 0;
    // A modal message box with an OK button.
    virtual void ShowMessage(std::u16string_view text, std::u16string_view caption, MessageIcon icon) = 0;

    // Hands the bitmap to the clipboard, which owns it from then on.
    virtual void SetClipboardBitmap(Bitmap bitmap, int hasAlpha) = 0;

    // Shows the print dialog (one page, one copy, no page numbers or selection; copies and
    // collation left to the driver) and starts the document and its page. Nothing when the user
    // cancels or no printer can be had.
    virtual std::unique_ptr<PrintJob> BeginPrint(std::u16string_view documentName) = 0;
};

} // namespace lumo
