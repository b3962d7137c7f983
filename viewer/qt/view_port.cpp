/*
 * Gives the viewer its window-system services through Qt: measuring and drawing text, background
 * colours, type icons, the save dialog, the clipboard and printing. Callers work in device pixels,
 * while text and icons are laid out in desktop units, so the main window's pixel ratio converts
 * between the two. Drawing goes through QImage wrappers that borrow a Bitmap's memory, so the
 * Bitmap has to outlive its wrapper. The save and print dialogs block until they are closed, and a
 * cancelled one yields an empty optional or a null job.
 */
#include "viewer/qt/view_port.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMimeDatabase>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <cmath>

#include "viewer/qt/main_window.h"
#include "viewer/qt/qt_text.h"

namespace lumo {

namespace {

// Colour keeps red in the lowest byte, then green, then blue, so 0x0000FF is pure red. Bits above
// the 24th are ignored.
QColor ToColour(Colour c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The inverse of ToColour, with alpha dropped: red 1, green 2, blue 3 become 0x030201.
Colour FromColour(const QColor& c)
{
    return static_cast<Colour>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// The bitmap's own memory seen by Qt (BGRA bytes are ARGB32 words on this machine).
QImage Wrap(Bitmap& bitmap, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    // The pointer is writable, so painting on the image changes the bitmap itself. The stride is
    // passed because QImage would otherwise work out a row length of its own.
    return QImage(bitmap.data(), bitmap.width(), bitmap.height(), static_cast<qsizetype>(bitmap.stride()),
                  format);
}

QImage Wrap(const Bitmap& bitmap, int hasAlpha)
{
    // Without alpha the fourth byte may hold anything; RGB32 makes Qt ignore it and draw the
    // pixels opaque.
    return QImage(bitmap.data(), bitmap.width(), bitmap.height(), static_cast<qsizetype>(bitmap.stride()),
                  hasAlpha != 0 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

class QtPrintJob : public PrintJob {
  public:
    // The painter begins on the printer here, which starts the print document; active() tells
    // whether that worked.
    explicit QtPrintJob(std::unique_ptr<QPrinter> printer)
        : printer_(std::move(printer)), painter_(printer_.get())
    {
    }
    int dotsPerInchX() const override { return printer_->logicalDpiX(); }
    int dotsPerInchY() const override { return printer_->logicalDpiY(); }
    // Qt counts the printer's width and height in its own dots and leaves out the margins unless
    // full-page mode is set.
    int printableWidth() const override { return printer_->width(); }
    int printableHeight() const override { return printer_->height(); }
    void DrawBitmap(const Bitmap& bitmap, int hasAlpha, int x, int y, int width, int height) override
    {
        painter_.setRenderHint(QPainter::SmoothPixmapTransform);
        painter_.drawImage(QRect(x, y, width, height), Wrap(bitmap, hasAlpha));
    }
    // Ending the painter completes the document and hands it to the printer or the output file.
    void Finish() override { painter_.end(); }
    bool active() const { return painter_.isActive(); }

  private:
    // Declared before the painter, so it is built first and destroyed last; the painter must not
    // outlive the device it paints on.
    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
};

// `draw` paints on `target` in the UI font with `colour` as the pen. The target is in device
// pixels and the painter in desktop units at `ratio` to them, so text keeps the size of the
// menus' and its glyphs are drawn at the screen's resolution.
template <typename Draw> void PaintText(Bitmap& target, qreal ratio, Colour colour, Draw draw)
{
    if (target.empty()) {
        return;
    }
    QImage image = Wrap(target);
    // From here the painter counts in desktop units: at ratio 1.5 a target 300 pixels wide is 200
    // units wide.
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setFont(QApplication::font());
    painter.setPen(ToColour(colour));
    draw(painter);
}

} // namespace

TextExtent QtViewPort::MeasureText(std::u16string_view text)
{
    // Sizes are rounded up so that the box is not smaller than the text: an advance of 40.2 units
    // at ratio 1.5 is 60.3 pixels and gives 61. The height is that of one line, whatever the text.
    const QFontMetricsF metrics(QApplication::font());
    const qreal ratio = window_.DevicePixelRatio();
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(ToQt(text)) * ratio)),
            static_cast<int>(std::ceil(metrics.height() * ratio))};
}

void QtViewPort::DrawText(Bitmap& target, int x, int y, std::u16string_view text, Colour colour)
{
    const qreal ratio = window_.DevicePixelRatio();
    // x and y name the text's top left corner, but Qt draws from the baseline, so the ascent is
    // added, in desktop units like the divided coordinates.
    const qreal ascent = QFontMetricsF(QApplication::font()).ascent();
    PaintText(target, ratio, colour, [&](QPainter& painter) {
        painter.drawText(QPointF(x / ratio, y / ratio + ascent), ToQt(text));
    });
}

void QtViewPort::DrawTextWrapped(Bitmap& target, int x, int y, int width, int height,
                                 std::u16string_view text, Colour colour)
{
    const qreal ratio = window_.DevicePixelRatio();
    // Lines break at newlines and between words, and what does not fit the rectangle is clipped.
    PaintText(target, ratio, colour, [&](QPainter& painter) {
        painter.drawText(QRectF(x / ratio, y / ratio, width / ratio, height / ratio),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, ToQt(text));
    });
}

Colour QtViewPort::SystemBackground(bool fullScreen)
{
    // The desktop behind a full-screen picture is dark; the window's workspace is the palette's
    // shaded tone.
    return fullScreen ? 0 : FromColour(QApplication::palette().color(QPalette::Mid));
}

std::optional<Bitmap> QtViewPort::FileTypeIcon(std::u16string_view path)
{
    QMimeDatabase db;
    // Only the name is matched, so an unreadable or deleted file still gets an icon.
    const QMimeType type = db.mimeTypeForFile(ToQt(path), QMimeDatabase::MatchExtension);
    // The type's own icon comes first, then the generic one of its family; a theme with neither
    // leads to Qt's plain file icon.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull()) {
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    }
    // 32 desktop units, drawn at the screen's resolution.
    const qreal ratio = window_.DevicePixelRatio();
    const int side = qRound(32 * ratio);
    const QImage image =
        icon.pixmap(QSize(32, 32), ratio).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    // The pixmap can be smaller than asked for when the theme has no larger size, so it is drawn
    // scaled into a bitmap of exactly `side` pixels, 48 at ratio 1.5.
    std::optional<Bitmap> bitmap = Bitmap::Create(side, side);
    if (!bitmap) {
        return std::nullopt;
    }
    QImage out = Wrap(*bitmap);
    // The icon is blended over what is already there, so the bitmap has to start out transparent.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, side, side), image);
    return bitmap;
}

std::u16string QtViewPort::FileTypeName(std::u16string_view path)
{
    return typeNames_.TypeName(path);
}

std::optional<std::u16string> QtViewPort::AskSavePath(const SaveDialogRequest& request)
{
    QFileDialog dialog(&window_, ToQt(request.title), ToQt(request.initialFolder));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt reads the pattern from the brackets, as in "Bitmap (*.bmp)".
    dialog.setNameFilter(ToQt(request.filterName) + QStringLiteral(" (") + ToQt(request.filterPattern) +
                         QStringLiteral(")"));
    // The bool counts as 1 or 0 characters to remove, so ".bmp" becomes "bmp" and "bmp" stays as
    // it is.
    dialog.setDefaultSuffix(
        ToQt(request.defaultExtension).remove(0, request.defaultExtension.starts_with(u".")));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dialog.selectFile(ToQt(request.proposedPath));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // The limit counts a terminator: with a maxPathLength of 260, a path of 259 units passes and
    // one of 260 does not.
    std::u16string path = FromQt(dialog.selectedFiles().front());
    // A path the dialog's buffer could not hold is a dialog that failed: nothing chosen.
    if (path.size() >= request.maxPathLength) {
        return std::nullopt;
    }
    return path;
}

void QtViewPort::ShowMessage(std::u16string_view text, std::u16string_view caption, MessageIcon icon)
{
    window_.ShowMessageBox(text, caption, icon);
}

void QtViewPort::SetClipboardBitmap(Bitmap bitmap, int hasAlpha)
{
    if (bitmap.empty()) {
        return;
    }
    // The wrapper only borrows the pixels, which go away with the parameter on return, so the
    // clipboard gets a deep copy.
    QApplication::clipboard()->setImage(Wrap(bitmap, hasAlpha).copy());
}

std::unique_ptr<PrintJob> QtViewPort::BeginPrint(std::u16string_view documentName)
{
    // HighResolution makes the job count in the printer's own fine dots rather than in screen-like
    // ones.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(ToQt(documentName));
    printer->setCopyCount(1);
    QPrintDialog dialog(printer.get(), &window_);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(1, 1);
    if (dialog.exec() != QDialog::Accepted) {
        return nullptr;
    }
    // The printer moves into the job only after the dialog has stored the user's choices in it.
    auto job = std::make_unique<QtPrintJob>(std::move(printer));
    // Painting can fail to start even after the dialog was accepted, for instance when the output
    // file cannot be written.
    if (!job->active()) {
        return nullptr;
    }
    return job;
}

} // namespace lumo
