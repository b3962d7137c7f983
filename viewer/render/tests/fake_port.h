// A window port that records what the view asks of it. Text is drawn as a solid block of the
// measured size, so pixel tests can see where it went.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "viewer/render/render_port.h"
#include "viewer/render/scaling.h"

namespace lumo::fakes {

// The text is kept as an owned string, because the drawing calls receive only a view of it.
// `wrapped` tells which of the two drawing calls made the entry.
struct DrawnText {
    int x, y;
    std::u16string text;
    Colour colour;
    bool wrapped;
};

// Writes its results through references into the port that created it, so the port must outlive
// the job. In return a test can still read the drawn bitmaps and the finished flag after the job
// has been destroyed.
class FakePrintJob : public PrintJob {
  public:
    struct Drawn {
        int width, height, hasAlpha; // the bitmap's size
        Rect at;
    };
    FakePrintJob(int dpiX, int dpiY, int w, int h, std::vector<Drawn>& drawn, bool& finished)
        : dpiX_(dpiX), dpiY_(dpiY), w_(w), h_(h), drawn_(drawn), finished_(finished)
    {
    }
    int dotsPerInchX() const override { return dpiX_; }
    int dotsPerInchY() const override { return dpiY_; }
    int printableWidth() const override { return w_; }
    int printableHeight() const override { return h_; }
    void DrawBitmap(const Bitmap& bitmap, int hasAlpha, int x, int y, int width, int height) override
    {
        drawn_.push_back({bitmap.width(), bitmap.height(), hasAlpha, {x, y, width, height}});
    }
    void Finish() override { finished_ = true; }

  private:
    int dpiX_, dpiY_, w_, h_;
    std::vector<Drawn>& drawn_;
    bool& finished_;
};

class FakePort : public ViewWindowPort {
  public:
    static constexpr int kCharWidth = 6;
    static constexpr int kLineHeight = 10;

    // Width depends only on the number of UTF-16 units, so tests can work out positions by hand:
    // "PNG image" has 9 units and measures 54 x 10.
    TextExtent MeasureText(std::u16string_view text) override
    {
        return {static_cast<int>(text.size()) * kCharWidth, kLineHeight};
    }
    void DrawText(Bitmap& target, int x, int y, std::u16string_view text, Colour colour) override
    {
        texts.push_back({x, y, std::u16string(text), colour, false});
        const TextExtent e = MeasureText(text);
        FillColour(target, {x, y, e.width, e.height}, colour);
    }
    // Only the call is recorded. The target and the size of the text box are ignored, so wrapped
    // text leaves no pixels in the frame.
    void DrawTextWrapped(Bitmap&, int x, int y, int, int, std::u16string_view text, Colour colour) override
    {
        texts.push_back({x, y, std::u16string(text), colour, true});
    }
    Colour SystemBackground(bool fullScreen) override { return fullScreen ? desktopColour : workspaceColour; }
    // The icon is one solid square of `iconSide`, which lets a test find its exact edges in the
    // frame by colour.
    std::optional<Bitmap> FileTypeIcon(std::u16string_view path) override
    {
        iconQueries.emplace_back(path);
        std::optional<Bitmap> icon = Bitmap::Create(iconSide, iconSide);
        FillColour(*icon, {0, 0, iconSide, iconSide}, iconColour);
        return icon;
    }
    std::u16string FileTypeName(std::u16string_view) override { return typeName; }
    std::optional<std::u16string> AskSavePath(const SaveDialogRequest& request) override
    {
        saveRequests.push_back(request);
        return savePath;
    }
    void ShowMessage(std::u16string_view text, std::u16string_view caption, MessageIcon icon) override
    {
        // Joined into one string, as in "text|caption|error", so a test compares a single value.
        // Icons other than Error are not told apart.
        messages.push_back(std::u16string(text) + u"|" + std::u16string(caption) + u"|" +
                           (icon == MessageIcon::Error ? u"error" : u"other"));
    }
    void SetClipboardBitmap(Bitmap bitmap, int hasAlpha) override
    {
        clipboard = std::move(bitmap);
        clipboardAlpha = hasAlpha;
    }
    std::unique_ptr<PrintJob> BeginPrint(std::u16string_view documentName) override
    {
        // Recorded before the printer check, so a refused print still leaves its document name
        // here.
        printDocuments.emplace_back(documentName);
        if (!printerAvailable)
            return nullptr;
        return std::make_unique<FakePrintJob>(dpiX, dpiY, pageWidth, pageHeight, printed, printFinished);
    }

    Colour workspaceColour = 0x808080;
    Colour desktopColour = 0x404040;
    Colour iconColour = 0x00FF00;
    int iconSide = 32; // 64 on a 2x screen
    std::u16string typeName = u"PNG image";
    std::optional<std::u16string> savePath;
    bool printerAvailable = true;
    // At 600 dots per inch this page is 8 x 11 inches: 4800 / 600 and 6600 / 600.
    int dpiX = 600, dpiY = 600, pageWidth = 4800, pageHeight = 6600;

    std::vector<DrawnText> texts;
    std::vector<std::u16string> iconQueries;
    std::vector<SaveDialogRequest> saveRequests;
    std::vector<std::u16string> messages;
    std::optional<Bitmap> clipboard;
    // -1 means that no bitmap has been put on the clipboard yet.
    int clipboardAlpha = -1;
    std::vector<std::u16string> printDocuments;
    std::vector<FakePrintJob::Drawn> printed;
    bool printFinished = false;
};

// A bitmap whose pixel (x, y) is B = x, G = y, R = tag, A = 255: every pixel is told apart.
inline Bitmap CoordinateBitmap(int w, int h, uint8_t tag = 7)
{
    Bitmap b = *Bitmap::Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The casts keep the low 8 bits, so coordinates repeat after 256 columns or rows: x =
            // 256 is stored as 0 again.
            uint8_t* p = b.row(y) + x * 4;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = tag;
            p[3] = 255;
        }
    return b;
}

// Points at the four bytes B, G, R, A inside the bitmap's own memory. Coordinates are not checked,
// and the pointer is good only while the bitmap lives.
inline const uint8_t* Pixel(const Bitmap& b, int x, int y)
{
    return b.row(y) + x * 4;
}

} // namespace lumo::fakes
