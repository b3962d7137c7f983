// The pictures the read-ahead made and keeps: which ones, within what budget, of which version of
// their file, and their hand-over (once) to whoever opens the file. The pictures kept never take
// more than the budget together, scaled copies included; the picture being opened is kept whatever
// the budget. One lock guards what is kept and what is on its way, so the read-ahead (see
// PictureLoader) schedules its decodes under the same lock.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_stamp.h"
#include "viewer/imaging/pictures_ahead.h"
#include "viewer/imaging/plugin_host.h"
#include "viewer/picture/picture_facts.h"
#include "viewer/render/paint.h"

namespace lumo {

// What reading one file ahead came to.
struct PictureAhead {
    std::string path;
    std::optional<FileStamp> stamp;
    std::optional<Bitmap> bitmap;           // none: nothing came of it, or it did not fit the budget
    bool failed = false;                    // nothing came of it
    std::optional<PluginFacts> plugin;      // a plug-in made it
    bool passedOver = false;                // neither the plug-ins nor the codec layer read it
    std::optional<PluginOffer> pluginOffer; // passed over: how far its offer to the plug-ins went
    std::optional<ScaledBlock> scaled;      // the window's block of the bitmap
    std::optional<PictureFacts> facts;      // what opening it knows of it, when it was read elsewhere
    size_t bytes() const
    {
        return (bitmap ? bitmap->sizeBytes() : 0) + (scaled ? scaled->pixels.sizeBytes() : 0);
    }
};

class PictureCache : public PicturesAhead {
  public:
    explicit PictureCache(size_t budgetBytes);
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // ---- for whoever opens files; each takes the lock itself

    // 0 keeps nothing.
    void SetBudget(size_t bytes);
    // `path` is shown reduced: its whole picture (`bytes` large) is to be made before any
    // neighbour and kept until TakeWhole or a request for another current file. It counts against
    // the budget first; when it does not fit, it is not made ahead at all.
    void WantWhole(const std::string& path, size_t bytes);
    // The whole picture of `path` asked for by WantWhole, waiting for its decode when it is on its
    // way. Nothing when it was not asked for, failed, or the file changed since.
    std::optional<Bitmap> TakeWhole(const std::string& path);
    // The pixels of `path`, handed over once, when they were read and the file is unchanged
    // since; waits for a decode of that path in progress. Nothing otherwise; `failed` (when
    // given) then tells whether the unchanged file was read ahead and came to nothing.
    std::optional<Bitmap> Take(const std::string& path, bool* failed = nullptr) const;
    // The whole entry of `path` as Take hands it over (its block for TakeScaled included), for an
    // open that takes what the read-ahead's process said of the file.
    std::optional<PictureAhead> TakeAhead(const std::string& path) const;
    // The block made of the picture the last Take of `path` handed over, once; nothing when none
    // was made or `pixels` (that picture's pixels) are not the ones it was made of.
    std::optional<ScaledBlock> TakeScaled(const std::string& path, const uint8_t* pixels);
    // Whether the picture of `path` is kept, or its decode came to nothing: Take would not wait.
    bool Ready(const std::string& path) const;
    // The files whose pictures are kept now, most wanted first.
    std::vector<std::string> Kept() const;

    // PicturesAhead. A picture the codec layer made is only for TakeDecoded, and one a plug-in made
    // only for TakePluginPicture.
    // A file read ahead that came to nothing is handed over as an empty picture, so that the
    // loader does not decode it a second time.
    std::optional<Bitmap> TakeDecoded(const std::string& path8) const override;
    std::optional<PluginPicture> TakePluginPicture(const std::string& path8, size_t module) const override;
    std::optional<PluginOffer> TakePluginOffer(const std::string& path8) const override;

    // ---- for the read-ahead, with mutex() held

    std::mutex& mutex() const { return mutex_; }
    // Told whenever what is kept, wanted or on its way changes.
    std::condition_variable& changed() const { return changed_; }
    size_t budget() const { return budget_; }
    // What is wanted now: `current` (about to be opened; may be empty) first, then `neighbours`,
    // most wanted first. Pictures of files named in neither are dropped; `dropMarkOfCurrent`: a
    // mark the budget left for the current file goes too, so that it is decoded again.
    void SetWanted(const std::string& current, std::vector<std::string> neighbours, bool dropMarkOfCurrent);
    const std::string& current() const { return current_; }
    const std::vector<std::string>& neighbours() const { return neighbours_; }
    // Whether `path` is current or a neighbour.
    bool Wanted(const std::string& path) const { return Rank(path) <= neighbours_.size(); }
    // Whether the current file's picture is kept (a mark counts) or was handed over since the request.
    bool CurrentSettled() const;
    // Whether something, a mark included, is kept for `path`.
    bool Holds(const std::string& path) const { return Find(path) != nullptr; }
    // The file whose whole picture is wanted and not made yet, or empty.
    std::string WholeToMake() const { return whole_ ? std::string() : wholePath_; }
    bool WholeWanted(const std::string& path) const { return !path.empty() && path == wholePath_; }
    // Whether one more picture like the largest kept would fit: pictures of one folder tend to be
    // alike, so decoding one that would not fit would only be thrown away.
    bool RoomForAnother() const;
    // `path` is being decoded (empty: nothing is); Take of it waits meanwhile.
    void SetBusy(const std::string& path) { busy_ = path; }
    // Keeps what was read of a wanted file not kept yet; false when it is not kept.
    bool Keep(PictureAhead picture);
    // Keeps the whole picture of the current file while WantWhole still names it.
    void KeepWhole(PictureAhead picture);
    // Drops every picture kept: they no longer show as they should (the display's colours changed).
    void Forget();
    // What was passed over may be read now (the plug-ins changed).
    void DropPassedOver();

  private:
    // The current file first, then the neighbours in order; past the end: not wanted.
    size_t Rank(const std::string& path) const;
    const PictureAhead* Find(const std::string& path) const;
    // Orders the kept pictures as wanted and drops what is unwanted or beyond the budget.
    void Trim();
    // What the whole picture asked for by WantWhole takes of the budget.
    size_t WholeBytes() const { return wholePath_.empty() ? 0 : wholeBytes_; }
    // The entry of `path`, out of the kept ones, when its file is unchanged since; waits for its
    // decode under way.
    std::optional<PictureAhead> TakeEntry(const std::string& path) const;

    // The block of the picture Take handed over last, for TakeScaled.
    struct Handed {
        std::string path;
        const uint8_t* pixels = nullptr;
        std::optional<ScaledBlock> scaled;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    size_t budget_;
    std::string current_;
    // Handing a file over takes it out of the request: reading it again would be wasted.
    mutable std::vector<std::string> neighbours_;
    mutable bool currentHanded_ = false;
    mutable std::vector<PictureAhead> kept_;
    mutable Handed handed_;
    std::string busy_;
    // The current file's whole picture, when the shown one is reduced.
    std::string wholePath_;
    size_t wholeBytes_ = 0;
    std::optional<PictureAhead> whole_;
};

} // namespace lumo
