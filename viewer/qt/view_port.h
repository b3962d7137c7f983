// The window-system services of painting, saving, printing and copying: the user-interface font,
// the palette, type icons and names, the save dialog, message boxes, the clipboard and printers.
#pragma once

#include <QWidget>

#include "viewer/qt/type_names.h"
#include "viewer/render/render_port.h"

namespace lumo {

class MainWindow;

class QtViewPort : public ViewWindowPort {
  public:
    explicit QtViewPort(MainWindow& window) : window_(window) {}

    TextExtent MeasureText(std::u16string_view text) override;
    void DrawText(Bitmap& target, int x, int y, std::u16string_view text, Colour colour) override;
    void DrawTextWrapped(Bitmap& target, int x, int y, int width, int height, std::u16string_view text,
                         Colour colour) override;
    Colour SystemBackground(bool fullScreen) override;
    std::optional<Bitmap> FileTypeIcon(std::u16string_view path) override;
    std::u16string FileTypeName(std::u16string_view path) override;
    std::optional<std::u16string> AskSavePath(const SaveDialogRequest& request) override;
    void ShowMessage(std::u16string_view text, std::u16string_view caption, MessageIcon icon) override;
    void SetClipboardBitmap(Bitmap bitmap, int hasAlpha) override;
    std::unique_ptr<PrintJob> BeginPrint(std::u16string_view documentName) override;

  private:
    MainWindow& window_;
    MimeTypeNames typeNames_;
};

} // namespace lumo
