/*
 * Holds the picture on screen, what is known of its file, and what is derived from it: the display
 * copy, the scaled copy and the animation canvas. Load and StepSubItem go through Decode, which
 * replaces facts and picture together, while frames of an animated file are composed by the
 * animation instead. A picture decoded at reduced size can later be swapped for the whole one,
 * provided the file's stamp is unchanged. Derived copies are dropped when the pixels change, and
 * after most changes the caller has to ask for a new display.
 */
#include "viewer/picture/current_picture.h"

#include <utility>

#include "platform/platform.h"
#include "viewer/imaging/loader.h"
#include "viewer/picture/frame_source.h"

namespace lumo {

// Takes a result the opener already has for this ask, otherwise opens through the port. On failure
// picture_ ends up empty, yet facts_ and `record` are still replaced.
bool CurrentPicture::Decode(OpenAsk ask, ViewerSettings& settings, int direction, PictureRecord& record)
{
    scaler_.Drop();
    ask.entry = path_;
    ask.subIndex = facts_.SubIndex;
    ask.direction = direction;
    ask.settings = settings;
    std::optional<Opened> early = opener_.Take(ask);
    Opened opened = early ? std::move(*early) : port_->Open(ask, cache_);
    if (opened.facts.clipboard) {
        HostSetClipboardText(*opened.facts.clipboard);
    }
    // The sub-index the caller asked for stands until the file says otherwise.
    facts_ = std::move(opened.facts);
    facts_.ApplyTurn(settings);
    record = facts_.record;
    picture_ = std::move(opened.picture);
    return picture_.has_value();
}

bool CurrentPicture::Load(OpenAsk ask, const std::u16string& path, ViewerSettings& settings, int direction,
                          PictureRecord& record)
{
    framesAhead_.KeepOnly({});
    path_ = path;
    display_.reset();
    animation_.Reset();
    ask.firstOfFile = true;
    const bool decoded = Decode(std::move(ask), settings, direction, record);
    if (decoded) {
        const uint8_t* pixels = std::as_const(*picture_).data();
        scaler_.Adopt(cache_.TakeScaled(NativePath(path_), pixels), pixels);
    }
    reducedFrom_.reset();
    if (decoded && picture_->reduced()) {
        reducedFrom_ = StampOf(NativePath(path_));
        // Widened before multiplying: 30000 x 20000 needs 2,400,000,000 bytes, more than a 32-bit
        // int holds.
        cache_.WantWhole(NativePath(path_), size_t{4} * static_cast<size_t>(picture_->fullWidth()) *
                                                static_cast<size_t>(picture_->fullHeight()));
    }
    return decoded;
}

// One side is enough: a reduced 2000 x 1500 display suffices for 2000 x 1500, but not for 2000 x
// 1501.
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
        whole = port_->DecodeWhole(path);
    }
    // Read after the decode, so a file rewritten while it was read counts as changed. A changed
    // file keeps the picture the texts describe, and nothing passes its pixels off as the file's.
    const std::optional<FileStamp> now = StampOf(path);
    if (!now) {
        return WholePicture::FileGone;
    }
    // A failed decode also ends here, as does a missing stamp from Load, since an empty
    // reducedFrom_ never equals `now`.
    if (!whole || now != reducedFrom_ || whole->width() != picture_->fullWidth() ||
        whole->height() != picture_->fullHeight()) {
        return WholePicture::FileChanged;
    }
    // Noted before the reset, so a display is rebuilt only where one existed.
    const bool shown = display_.has_value();
    display_.reset();
    scaler_.Drop();
    picture_ = std::move(whole);
    if (shown) {
        RebuildDisplay(displaySettings_);
    }
    return WholePicture::Ready;
}

// path_ and facts_ stay, so a later StepSubItem outside the animation branch can open the file
// again.
void CurrentPicture::Release()
{
    framesAhead_.KeepOnly({});
    animation_.Reset();
    picture_.reset();
    reducedFrom_.reset();
    display_.reset();
    scaler_.Drop();
    port_->Release();
}

void CurrentPicture::RebuildDisplay(const ViewerSettings& settings)
{
    display_.reset();
    // Kept for UseWholePicture, which passes this very member back in, so the assignment may be to
    // itself.
    displaySettings_ = settings;
    display_ = BuildDisplayBitmap(picture(), settings);
}

void CurrentPicture::ResetSubItems()
{
    facts_.SubIndex = 0;
    facts_.MemberName.clear();
}

SubItemStep CurrentPicture::StepSubItem(OpenAsk ask, int direction, bool fromTimer, ViewerSettings& settings,
                                        PictureRecord& record)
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
        ask.entry = path_;
        PortFrameSource frames(*port_, cache_, std::move(ask), settings, facts_,
                               port_->OpensOffThread() ? &framesAhead_ : nullptr);
        // The animation moves and wraps SubIndex in place, leaving -1 when playback stops at the
        // loop count.
        const FrameStep step =
            direction > 0 ? animation_.StepForward(fromTimer, frames, facts_.SubIndex, *picture_, settings)
                          : animation_.StepBack(frames, facts_.SubIndex, *picture_);
        if (step.changed) {
            // Saved before the record is refilled: with 24 here, a frame depth of 0 keeps 24,
            // while 8 replaces it.
            const int depth = record.SourceDepth;
            FillRecord(record, *picture_);
            record.SourceDepth = frames.record().SourceDepth > 0 ? frames.record().SourceDepth : depth;
            display_.reset();
        }
        return {step.resetScroll, step.resetScroll || step.stopped};
    }
    // Members and frames keep the file's bytes; only the picture goes.
    facts_.SubIndex += direction;
    picture_.reset();
    display_.reset();
    ask.firstOfFile = false;
    Decode(std::move(ask), settings, direction, record);
    return {};
}

// Changes no state; its fields must stay in line with what StepSubItem and Decode set.
std::optional<OpenAsk> CurrentPicture::SubItemAsk(OpenAsk ask, int direction,
                                                  const ViewerSettings& settings) const
{
    if (path_.empty() || (settings.Anime && AnimationFormatOf(path_) != AnimationFormat::None)) {
        return std::nullopt;
    }
    // As StepSubItem and Decode make it.
    ask.entry = path_;
    ask.subIndex = facts_.SubIndex + direction;
    ask.direction = direction;
    ask.settings = settings;
    ask.firstOfFile = false;
    return ask;
}

void CurrentPicture::ApplyExif(const std::u16string& path, ViewerSettings& settings)
{
    port_->ApplyExif(NativePath(path), facts_, settings);
}

void CurrentPicture::PrepareAnimation(const ViewerSettings& settings)
{
    animation_.Reset();
    if (!picture_ || !facts_.animation) {
        return;
    }
    // Prepare allocates a larger canvas while the old pixels still exist, so a differing address
    // reveals the swap.
    const uint8_t* pixels = std::as_const(*picture_).data();
    animation_.Prepare(AnimationFormatOf(path_), *facts_.animation, facts_.Frame, *picture_, settings,
                       facts_.SubIndex);
    // The first frame may have been put on a larger canvas after its display was built.
    if (display_ && std::as_const(*picture_).data() != pixels) {
        RebuildDisplay(settings);
    }
}

} // namespace lumo
