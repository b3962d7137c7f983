// The picture the window shows: the decoded picture (maybe reduced, with its whole one behind it)
// and what the process that read it said of it, its turned display copy, the steps through frames,
// members and pages, and animation playback.
#pragma once

#include <optional>
#include <string>

#include "viewer/core/picture_record.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/picture/animation.h"
#include "viewer/picture/decode_port.h"
#include "viewer/picture/picture_cache.h"
#include "viewer/picture/picture_opener.h"
#include "viewer/picture/picture_port.h"
#include "viewer/picture/picture_scaler.h"
#include "viewer/render/view_geometry.h"

namespace lumo {

class CurrentPicture {
  public:
    // Files are read through `port` (see SetPort); `cache` keeps what was read ahead, the whole
    // picture behind a reduced one included, and `scaler` the block made of a picture read ahead.
    // What `opener` opened ahead of a first open is taken instead of opening again.
    CurrentPicture(DecodePort& port, PictureCache& cache, PictureScaler& scaler, PictureOpener& opener)
        : port_(&port), cache_(cache), scaler_(scaler), opener_(opener), framesAhead_(port, cache)
    {
    }
    // From the next picture on (it must outlive this).
    void SetPort(DecodePort& port)
    {
        port_ = &port;
        framesAhead_.SetPort(port);
    }

    // See PicturePort; `ask` carries the shown size the open decodes for.
    bool Load(OpenAsk ask, const std::u16string& path, ViewerSettings& settings, int direction,
              PictureRecord& record);
    void Release();
    void RebuildDisplay(const ViewerSettings& settings);
    WholePicture UseWholePicture();
    // Whether painting the display at `shown` (its on-screen size) needs more pixels than a
    // reduced decode has; then UseWholePicture first.
    bool NeedsWholeFor(Size shown) const;
    void ResetSubItems();
    SubItemStep StepSubItem(OpenAsk ask, int direction, bool fromTimer, ViewerSettings& settings,
                            PictureRecord& record);
    // What StepSubItem will ask of the port for a member or page step; none for an animation's
    // frames (they come ahead by themselves) or without a file.
    std::optional<OpenAsk> SubItemAsk(OpenAsk ask, int direction, const ViewerSettings& settings) const;
    // The whole picture of a file, as the codec layer decodes it (the background tile).
    std::optional<Bitmap> DecodeWhole(const std::string& path) { return port_->DecodeWhole(path); }
    void ApplyExif(const std::u16string& path, ViewerSettings& settings);
    void PrepareAnimation(const ViewerSettings& settings);

    const PictureFacts& state() const { return facts_; }
    // The list entry the picture came from.
    const std::u16string& entry() const { return path_; }
    const Bitmap* picture() const { return picture_ ? &*picture_ : nullptr; }
    const DisplayBitmap* display() const { return display_ ? &*display_ : nullptr; }
    Animation& animation() { return animation_; }
    const Animation& animation() const { return animation_; }

  private:
    // Loads `path_` at the current sub-index into the picture.
    bool Decode(OpenAsk ask, ViewerSettings& settings, int direction, PictureRecord& record);

    DecodePort* port_;
    PictureCache& cache_;
    PictureScaler& scaler_;
    PictureOpener& opener_;
    // An animation's next frame, asked for while one shows (by a port that opens off this thread).
    PictureOpener framesAhead_;
    PictureFacts facts_;
    std::u16string path_; // the list entry the picture came from
    std::optional<Bitmap> picture_;
    // The file as it was when its reduced picture was decoded: the whole one must come from it.
    std::optional<FileStamp> reducedFrom_;
    std::optional<DisplayBitmap> display_;
    ViewerSettings displaySettings_; // what the display was last turned by
    Animation animation_;
};

} // namespace lumo
