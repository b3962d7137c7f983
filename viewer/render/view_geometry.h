// How the loaded picture is turned and sized for the window: the turned copy that is painted,
// saved, printed and copied, its on-screen size under zoom and fit, the scroll bars, and which
// part of the bitmap lands where in the client area.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "viewer/core/geometry.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/decode_options.h"

namespace lumo {

// x + 0.5 truncated toward zero, saturated to the int range (NaN gives 0): the rounding that
// every size and position of the view uses. Saturating keeps absurd zooms of huge pictures from
// wrapping into negative sizes.
int HalfUp(double x);
// x truncated toward zero, saturated the same way.
int Truncate(double x);

// Where the source's top-left, top-right and bottom-left corners land for a w x h source under
// Rotation and, while Exif is on, Mirror.
std::array<Point, 3> RotationPoints(int w, int h, const ViewerSettings& settings);

// The turned (rotated and, while Exif is on, mirrored) copy of the picture. It is never changed
// after it is built; every build gets a new serial number, so anything derived from its pixels
// can be kept as long as the serial matches.
class DisplayBitmap {
  public:
    // The pixels, which may be a reduced decode (Bitmap::reduced) of the picture.
    const Bitmap& bitmap() const { return shown_ ? *shown_ : turned_; }
    // The turned picture's own size, which the view is laid out in.
    int width() const { return bitmap().fullWidth(); }
    int height() const { return bitmap().fullHeight(); }
    uint64_t serial() const { return serial_; }

  private:
    friend std::optional<DisplayBitmap> BuildDisplayBitmap(const Bitmap* picture,
                                                           const ViewerSettings& settings);
    Bitmap turned_;
    const Bitmap* shown_ = nullptr; // the picture itself when it needs no turning
    uint64_t serial_ = 0;
};

// Nothing when there is no picture (null or empty) or the memory cannot be had. A picture that
// needs no turning is shown as it is, not copied (a 24-megapixel copy costs as much as a good
// part of its decoding): the display then must not outlive the picture, and whoever changes the
// picture builds a new display.
std::optional<DisplayBitmap> BuildDisplayBitmap(const Bitmap* picture, const ViewerSettings& settings);
// The same pixels as a plain bitmap, for the printer, the clipboard and the BMP writer.
std::optional<Bitmap> BuildTurnedBitmap(const Bitmap& picture, const ViewerSettings& settings);

// On-screen size of a bw x bh display bitmap in a cw x ch client.
Size ComputeDisplaySize(int bw, int bh, int cw, int ch, const ViewerSettings& settings);

// What decides how large a picture read from a file will at most be shown: the screen and the
// fields ComputeDisplaySize reads. The viewer and a decode worker both size reduced decodes by it.
struct ShownSizeRule {
    Size screen;
    bool MaxTimes = false;
    bool FitOut = true;
    bool FitIn = false;
    bool FitWidth = false;
    int ZoomPercent = 100;
    bool operator==(const ShownSizeRule&) const = default;
};
ShownSizeRule ShownSizeRuleOf(Size screen, const ViewerSettings& settings);
// The largest on-screen size of a width x height picture under the rule, either way up: the turn
// is not known before the file is read (Exif).
Size LargestShownSize(const ShownSizeRule& rule, int width, int height);
// The rule as the decoders take it; none (or one without a screen): whole pictures.
ShownSize ShownSizeOf(const std::optional<ShownSizeRule>& rule);

// One scroll bar as the window keeps it (range minimum always 0), in display pixels.
struct ScrollBar {
    bool visible = false;
    int maximum = 0;
    int page = 0;
    int position = 0;
};

struct ViewScroll {
    ScrollBar vertical;
    ScrollBar horizontal;
};

struct ScrollBarChange {
    bool vertical = false;
    bool horizontal = false;
};

// Client extents lost to a shown bar: the vertical bar's width, the horizontal bar's height.
struct ScrollBarMetrics {
    int verticalWidth = 0;
    int horizontalHeight = 0;
};

// The client area left when the bars in `scroll` are shown, given the area without any bar.
Size ClientArea(Size fullClient, const ViewScroll& scroll, ScrollBarMetrics bars);

// Chooses which bars a bitmap of `bitmap` size needs in a client of `fullClient` size (the area
// with no bar shown), sets their visibility in `scroll` and tells which of them changed.
ScrollBarChange UpdateScrollBars(ViewScroll& scroll, Size fullClient, ScrollBarMetrics bars, Size bitmap,
                                 const ViewerSettings& settings);

// Ranges for the actual client area, and the starting positions when `resetScroll` is set or a
// bar has just appeared or disappeared; every position is then clamped to its range.
void UpdateScrollRanges(ViewScroll& scroll, Size client, Size bitmap, const ViewerSettings& settings,
                        bool resetScroll, ScrollBarChange changed);

// Largest position of a bar: maximum - page + 1 (never below 0).
int ScrollLimit(const ScrollBar& bar);

// Which part of the display bitmap is drawn, and where in the client area.
struct ViewRects {
    Rect source;      // in bitmap pixels
    Rect destination; // in client pixels, centred
};

ViewRects ComputeViewRects(Size bitmap, Size client, Size display, const ViewScroll& scroll,
                           const ViewerSettings& settings);

} // namespace lumo
