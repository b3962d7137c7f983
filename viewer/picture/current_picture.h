// The picture the window shows: the file's bytes between frame and member steps, the decoded
// picture (maybe reduced, with its whole one behind it), its turned display copy, the steps
// through frames, members and pages, and animation playback.
#pragma once

#include <optional>
#include <string>

#include "viewer/core/picture_record.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/loader.h"
#include "viewer/imaging/shown_decode.h"
#include "viewer/picture/animation.h"
#include "viewer/picture/picture_cache.h"
#include "viewer/picture/picture_port.h"
#include "viewer/picture/picture_scaler.h"
#include "viewer/render/view_geometry.h"

namespace lumo {

class CurrentPicture {
  public:
    // `decoders` decode the whole picture behind a reduced one, shown with `colours`; `cache` keeps
    // it when it was made ahead, and `scaler` the block made of a picture read ahead.
    CurrentPicture(std::span<const DecoderEntry> decoders, const ColourManagement* colours,
                   PictureCache& cache, PictureScaler& scaler)
        : decoders_(decoders), colours_(colours), cache_(cache), scaler_(scaler)
    {
    }

    // See PicturePort; `imaging` is what the loader reads through.
    bool Load(const Imaging& imaging, const std::u16string& path, ViewerSettings& settings, int direction,
              PictureRecord& record);
    void Release();
    void RebuildDisplay(const ViewerSettings& settings);
    WholePicture UseWholePicture();
    // Whether painting the display at `shown` (its on-screen size) needs more pixels than a
    // reduced decode has; then UseWholePicture first.
    bool NeedsWholeFor(Size shown) const;
    void ResetSubItems();
    SubItemStep StepSubItem(const Imaging& imaging, int direction, bool fromTimer, ViewerSettings& settings,
                            PictureRecord& record);
    void ApplyExif(const std::u16string& path, ViewerSettings& settings);
    void PrepareAnimation(const ViewerSettings& settings);

    const PictureState& state() const { return state_; }
    const Bitmap* picture() const { return picture_ ? &*picture_ : nullptr; }
    const DisplayBitmap* display() const { return display_ ? &*display_ : nullptr; }
    Animation& animation() { return animation_; }
    const Animation& animation() const { return animation_; }

  private:
    // Loads `path_` at the current sub-index into the picture.
    bool Decode(const Imaging& imaging, ViewerSettings& settings, int direction, PictureRecord& record);

    std::span<const DecoderEntry> decoders_;
    const ColourManagement* colours_;
    PictureCache& cache_;
    PictureScaler& scaler_;
    PictureState state_;
    std::u16string path_; // the list entry the picture came from
    std::optional<Bitmap> picture_;
    // The file as it was when its reduced picture was decoded: the whole one must come from it.
    std::optional<FileStamp> reducedFrom_;
    std::optional<DisplayBitmap> display_;
    ViewerSettings displaySettings_; // what the display was last turned by
    Animation animation_;
};

} // namespace lumo
