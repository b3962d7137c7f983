#include "viewer/picture/current_picture.h"

#include <utility>

#include "platform/platform.h"
#include "viewer/picture/frame_source.h"

namespace lumo {

bool CurrentPicture::Decode(const Imaging& imaging, ViewerSettings& settings, int direction,
                            PictureRecord& record)
{
    scaler_.Drop();
    picture_ = lumo::LoadPicture(imaging, record, path_, settings, state_, direction);
    return picture_.has_value();
}

bool CurrentPicture::Load(const Imaging& imaging, const std::u16string& path, ViewerSettings& settings,
                          int direction, PictureRecord& record)
{
    path_ = path;
    display_.reset();
    animation_.Reset();
    const bool decoded = Decode(imaging, settings, direction, record);
    if (decoded) {
        const uint8_t* pixels = std::as_const(*picture_).data();
        scaler_.Adopt(cache_.TakeScaled(NativePath(path_), pixels), pixels);
    }
    reducedFrom_.reset();
    if (decoded && picture_->reduced()) {
        reducedFrom_ = PictureCache::StampOf(NativePath(path_));
        cache_.WantWhole(NativePath(path_), size_t{4} * static_cast<size_t>(picture_->fullWidth()) *
                                                static_cast<size_t>(picture_->fullHeight()));
    }
    return decoded;
}

bool CurrentPicture::NeedsWholeFor(Size shown) const
{
    return display_ && display_->bitmap().reduced() &&
           (shown.width > display_->bitmap().width() || shown.height > display_->bitmap().height());
}

WholePicture CurrentPicture::UseWholePicture()
{
    if (!picture_ || !picture_->reduced()) {
        return WholePicture::Ready;
    }
    const std::string path = NativePath(path_);
    std::optional<Bitmap> whole = cache_.TakeWhole(path);
    if (!whole) {
        whole = DecodeShownFile(decoders_, colours_, path);
    }
    // Read after the decode, so a file rewritten while it was read counts as changed. A changed
    // file keeps the picture the texts describe, and nothing passes its pixels off as the file's.
    const std::optional<FileStamp> now = PictureCache::StampOf(path);
    if (!now) {
        return WholePicture::FileGone;
    }
    if (!whole || now != reducedFrom_ || whole->width() != picture_->fullWidth() ||
        whole->height() != picture_->fullHeight()) {
        return WholePicture::FileChanged;
    }
    const bool shown = display_.has_value();
    display_.reset();
    scaler_.Drop();
    picture_ = std::move(whole);
    if (shown) {
        RebuildDisplay(displaySettings_);
    }
    return WholePicture::Ready;
}

void CurrentPicture::Release()
{
    animation_.Reset();
    picture_.reset();
    reducedFrom_.reset();
    display_.reset();
    scaler_.Drop();
    state_.FileBytes.reset();
}

void CurrentPicture::RebuildDisplay(const ViewerSettings& settings)
{
    display_.reset();
    displaySettings_ = settings;
    display_ = BuildDisplayBitmap(picture(), settings);
}

void CurrentPicture::ResetSubItems()
{
    state_.SubIndex = 0;
    state_.MemberName.clear();
}

SubItemStep CurrentPicture::StepSubItem(const Imaging& imaging, int direction, bool fromTimer,
                                        ViewerSettings& settings, PictureRecord& record)
{
    if (path_.empty()) {
        return {};
    }
    const AnimationFormat format = AnimationFormatOf(path_);
    if (settings.Anime && format != AnimationFormat::None) {
        // Frames of an animated file; a file that is not animated has none to step through.
        if (!picture_) {
            return {false, false};
        }
        PictureRecord frameRecord;
        LoaderFrameSource frames(imaging, state_, path_, settings, frameRecord);
        const FrameStep step =
            direction > 0 ? animation_.StepForward(fromTimer, frames, state_.SubIndex, *picture_, settings)
                          : animation_.StepBack(frames, state_.SubIndex, *picture_);
        if (step.changed) {
            const int depth = record.SourceDepth;
            FillRecord(record, *picture_);
            record.SourceDepth = frameRecord.SourceDepth > 0 ? frameRecord.SourceDepth : depth;
            display_.reset();
        }
        return {step.resetScroll, step.resetScroll || step.stopped};
    }
    // Members and frames keep the file's bytes; only the picture goes.
    state_.SubIndex += direction;
    picture_.reset();
    display_.reset();
    Decode(imaging, settings, direction, record);
    return {};
}

void CurrentPicture::ApplyExif(const std::u16string& path, ViewerSettings& settings)
{
    ApplyExifOrientation(NativePath(path), settings, state_.FileBytes);
}

void CurrentPicture::PrepareAnimation(const ViewerSettings& settings)
{
    animation_.Reset();
    if (!picture_ || !state_.FileBytes) {
        return;
    }
    const uint8_t* pixels = std::as_const(*picture_).data();
    animation_.Prepare(AnimationFormatOf(path_), *state_.FileBytes, state_.SubIndex, state_.Frame, *picture_,
                       settings);
    // The first frame may have been put on a larger canvas after its display was built.
    if (display_ && std::as_const(*picture_).data() != pixels) {
        RebuildDisplay(settings);
    }
}

} // namespace lumo
