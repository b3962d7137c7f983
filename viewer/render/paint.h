// The window's paint: the whole client area composed into one off-screen bitmap (background or
// tile, the picture scaled and blended, status messages, the full-screen information text), plus
// the window title. The window copies the frame to the screen in one transfer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/core/picture_record.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/render/render_port.h"
#include "viewer/render/view_geometry.h"

namespace lumo {

// Where the viewer stands in the folder list and inside the current file.
struct ListPosition {
    bool listEmpty = true;
    std::u16string_view currentPath; // the current entry's full path
    int fileIndex = 0;
    int lastFileIndex = -1;
    int subIndex = 0;
    int lastSubIndex = -1; // -1: no sub-items to number
    std::u16string_view memberName;
};

struct PaintRequest {
    const ViewerSettings* settings = nullptr;
    Size fullClient;                        // client area with no scroll bar shown
    ScrollBarMetrics bars;                  // what a shown bar takes from it
    const DisplayBitmap* display = nullptr; // null: a status message instead of a picture
    int hasAlpha = 0;                       // 1: the display bitmap is premultiplied and has transparency
    const Bitmap* backgroundTile = nullptr;
    bool resetScroll = false;
    ListPosition list;
    PictureRecord picture;
    std::u16string_view pictureStatus; // size and colour text of the picture, both parts on
};

struct PaintResult {
    std::u16string title; // for the window's title bar
    ScrollBarChange scrollBarsChanged;
    Size client; // the area the frame covers (the full client minus shown bars)
};

// How the last DrawPicture got its pixels, for callers that want to see the cost of a paint.
enum class ScalePath { None, Copy, Nearest, AreaAverage, Smooth };
struct PaintStats {
    ScalePath path = ScalePath::None;
    bool reused = false; // the scaled pixels were kept from an earlier paint
};

// The scaled part of a picture one paint draws. Its pixels depend only on the key: an equal key
// means the pixels can be reused, which makes repaints of an unchanged view (window exposure,
// menu close, tooltip) cheap, and lets a picture be scaled before it is shown.
struct ScaledBlockKey {
    uint64_t serial = 0; // of the display bitmap it was made from
    ScalePath path = ScalePath::None;
    Rect source; // smooth path: the block inside the resample
    Size size;   // smooth path: the resample's size; otherwise the block's size
    int hasAlpha = 0;
    bool operator==(const ScaledBlockKey&) const = default;
};
struct ScaledBlock {
    ScaledBlockKey key;
    Bitmap pixels;
};

// What the first paint of `picture` will draw of it in a view of that client size (no scroll bar
// shown yet, scrolled to the start), made ahead of the paint; its serial is left 0. Nothing when
// the picture would be shown turned, unscaled, or when the memory cannot be had.
std::optional<ScaledBlock> ScaleForView(const Bitmap& picture, int hasAlpha, const ViewerSettings& settings,
                                        Size fullClient, ScrollBarMetrics bars);

class ViewPainter {
  public:
    // PaintView: updates the scroll state (bars, ranges, positions) and composes the frame. The
    // window then shows or hides its bars as `scroll` says, sets their ranges and positions, takes
    // the title, and copies frame() to the screen in one transfer.
    PaintResult Paint(const PaintRequest& request, ViewScroll& scroll, ViewWindowPort& port);
    // The composed client area of the last paint (opaque BGRA).
    const Bitmap& frame() const { return frame_; }
    PaintStats lastStats() const { return stats_; }

    // Draws the picture over the background (the tile when there is one and BgBmp is on, else
    // `background`) into `target`, which covers the client area.
    void DrawPicture(Bitmap& target, const DisplayBitmap& display, Size displaySize,
                     const ViewerSettings& settings, const ViewScroll& scroll, int hasAlpha,
                     const Bitmap* backgroundTile, Colour background);

    // `block` was made ahead (ScaleForView) from the pixels of the display numbered `serial`: a
    // paint that would scale the same block of them draws it instead.
    void Adopt(ScaledBlock block, uint64_t serial);

  private:
    Bitmap frame_;
    ScaledBlock block_;
    PaintStats stats_;
};

// The window title: "Lumo64" for an empty list, else the position, the file name and, as the
// settings ask, the sub-item position and member name.
std::u16string BuildViewTitle(const ListPosition& list, const ViewerSettings& settings);
// The information text written over the picture in full-screen mode.
std::u16string BuildFullScreenText(const ListPosition& list, std::u16string_view title, bool hasPicture,
                                   std::u16string_view pictureStatus, const ViewerSettings& settings);
// The missing, unsupported and too-large messages over a background already filled.
void DrawStatusMessage(ViewWindowPort& port, Bitmap& target, std::u16string_view path,
                       const ViewerSettings& settings, const PictureRecord& picture);
// The background colour of the current mode, the system colour standing in for -1.
Colour BackgroundColour(ViewWindowPort& port, const ViewerSettings& settings);

} // namespace lumo
