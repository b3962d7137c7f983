// What the window's logic asks of the shown picture: loading, sub-item steps (frames, members,
// icon images), animation and the turned copy that is painted. The picture layer implements it;
// the window's tests fake it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "viewer/core/geometry.h"
#include "viewer/core/picture_record.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/render/paint.h"
#include "viewer/render/view_geometry.h"

namespace lumo {

// What a sub-item step asks of the window besides showing the new picture.
struct SubItemStep {
    bool resetScroll = true; // scroll positions start over
    bool refreshMenu = true; // the menu-bar status changed (sizes, or playback stopped)
};

// Whether the whole picture is at hand behind a reduced one: its file may have gone or changed
// into another picture since it was shown, or no longer decode.
enum class WholePicture { Ready, FileGone, FileChanged };

// The current picture: loading, sub-items (frames, members), animation and the display copy.
class PicturePort {
  public:
    virtual ~PicturePort() = default;
    // Loads `path` from sub-item `subIndex` (in/out); may set Rotation and Mirror from Exif.
    // True when a picture results. `record` is filled in either case.
    virtual bool LoadPicture(const std::u16string& path, ViewerSettings& settings, int direction,
                             PictureRecord& record) = 0;
    // `current` is about to be loaded and `neighbours` (most likely first) may be next: what can
    // be decoded ahead starts now, on a thread of its own.
    virtual void ReadAhead(const std::u16string& current, const std::vector<std::u16string>& neighbours,
                           const ViewerSettings& settings) = 0;
    // Like ReadAhead, but `current` is a step the window would rather not wait for: true when its
    // picture is now being decoded on another thread and not ready yet. The window then keeps
    // showing what it shows, and carries the step out once PictureDecoded says the picture is
    // there. False: LoadPicture may be called at once (the picture is ready, or its route reads
    // the file when it is opened).
    // `direction` is the one LoadPicture will be given.
    virtual bool OpenLater(const std::u16string& /*current*/,
                           const std::vector<std::u16string>& /*neighbours*/,
                           const ViewerSettings& /*settings*/, int /*direction*/ = 1)
    {
        return false;
    }
    // Whether LoadPicture of `path` would find its picture decoded ahead.
    virtual bool PictureDecoded(const std::u16string& /*path*/) const { return false; }
    // The display's colours changed: pictures decoded ahead (converted for the old ones) are
    // dropped and decoded again when wanted.
    virtual void ForgetDecoded() {}
    virtual void ReleasePicture() = 0; // the picture and the file's bytes
    virtual bool HasPicture() const = 0;
    // Rebuilds the rotated copy that is painted.
    virtual void RebuildDisplay(const ViewerSettings& settings) = 0;
    virtual const Bitmap* DisplayBitmap() const = 0;
    // The display copy as the view lays it out (its size is the picture's own, its pixels may be
    // reduced), and whether those are premultiplied with transparency in use (1).
    virtual const lumo::DisplayBitmap* Display() const = 0;
    virtual int HasAlpha() const = 0;
    // Whether painting the display at `shown` (its on-screen size) needs more pixels than a
    // reduced decode has; then UseWholePicture first.
    virtual bool NeedsWholeFor(Size /*shown*/) const { return false; }
    // The view pictures are painted in: pictures read ahead are scaled for it there too, as an
    // unturned picture's first paint in it would scale them.
    virtual void SetView(const ViewerSettings& /*settings*/, Size /*fullClient*/, ScrollBarMetrics /*bars*/)
    {
    }
    // What the read-ahead scaled of the picture shown, once: only while the display shows that
    // picture's own pixels, unturned.
    virtual std::optional<ScaledBlock> TakeScaledBlock() { return std::nullopt; }
    // The current picture is on screen: reading ahead may use the processor now.
    virtual void ShownNow() {}
    // The view's size in device pixels, which plug-ins ask for (from any thread) to draw to it.
    virtual void SetViewSize(Size /*deviceSize*/) {}
    // A picture first decoded reduced for showing is replaced by its whole decode (waiting for it
    // when it is still on its way): for whatever needs the real pixels. Anything but Ready keeps
    // the reduced picture, which must then not stand in for the real one.
    virtual WholePicture UseWholePicture() { return WholePicture::Ready; }
    virtual int SubIndex() const = 0;
    virtual int LastSubIndex() const = 0;
    virtual std::u16string MemberName() const = 0;
    virtual void ResetSubItems() = 0;
    // Next / previous frame or archive member of the current file. `fromTimer`: a forward step
    // posted by the animation's frame timer.
    virtual SubItemStep StepSubItem(int direction, bool fromTimer, ViewerSettings& settings,
                                    PictureRecord& record) = 0;
    // Like OpenLater for a member or page step (not an animation's frame): true when that step's
    // picture is now being decoded on another thread and not ready yet; the window keeps what it
    // shows and carries the step out once SubItemReady says it is there.
    virtual bool StepSubItemLater(int /*direction*/, const ViewerSettings& /*settings*/) { return false; }
    virtual bool SubItemReady() const { return true; }
    // Sets Rotation and Mirror from the file's Exif orientation.
    virtual void ApplyExif(const std::u16string& path, ViewerSettings& settings) = 0;
    virtual void PrepareAnimation(const ViewerSettings& settings) = 0;
    virtual bool AnimationReady() const = 0;
    virtual bool AnimationRunning() const = 0;
    virtual void StartAnimation() = 0;
    virtual void StopAnimation() = 0;
};

} // namespace lumo
