// Decodes the files the user is likely to step to on a thread of its own and keeps them, so that
// a step either way finds its pixels ready. The codec layer's work is done ahead, and an image
// plug-in's when plug-ins are given; which route a file takes is still decided when it is opened,
// and a file changed since it was read is decoded again. The pictures kept never take more than
// the budget together. A decode that no request wants any more is cancelled, so the user's next
// step does not wait behind it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/codec_port.h"
#include "viewer/imaging/pictures_ahead.h"
#include "viewer/imaging/plugin_host.h"
#include "viewer/render/paint.h"

namespace lumo {

class Preloader {
  public:
    explicit Preloader(const CodecPort& codecs, size_t budgetBytes = size_t{kDefaultCacheMegabytes} << 20);
    ~Preloader();
    Preloader(const Preloader&) = delete;
    Preloader& operator=(const Preloader&) = delete;

    // 0 keeps nothing and reads nothing ahead.
    void SetBudget(size_t bytes);
    // How large pictures will at most be shown: pictures read ahead, and pictures opened that
    // were not, are decoded reduced as far as that allows (see the codec layer). Empty: whole.
    void SetShownSize(ShownSize shown);
    ShownSize shownSize() const;
    // `current` is about to be opened: its picture, kept or on its way, stays for Take, but it
    // is never started here. `neighbours` are the files to have ready, most wanted first,
    // decoded in that order while the budget lasts. Replaces the last request; pictures of
    // files named in neither are dropped. With a current file, no new decode starts before
    // Go: two cores shared with the picture being opened and painted made every step slower.
    // `decodeCurrent`: the current file is decoded here too, first and at once, so that the
    // window need not wait for it. The current file's picture is kept whatever the budget.
    void Request(const std::string& current, std::vector<std::string> neighbours, bool decodeCurrent = false);
    // Whether the picture of `path` is kept, or its decode came to nothing: Take would not wait.
    bool Ready(const std::string& path) const;
    // Called on the decoding thread after each picture is kept; it must only pass the news on.
    void SetOnKept(std::function<void()> onKept);
    // The current picture is on screen: the neighbours may be decoded now.
    void Go();
    // `path` is shown reduced: its whole picture (`bytes` large) is decoded after Go, before any
    // neighbour, and kept until TakeWhole or a request for another current file. It counts
    // against the budget first; when it does not fit, it is not decoded ahead at all.
    void WantWhole(const std::string& path, size_t bytes);
    // The whole picture of `path` asked for by WantWhole, waiting for its decode when it is on its
    // way. Nothing when it was not asked for, failed, or the file changed since.
    std::optional<Bitmap> TakeWhole(const std::string& path);
    // The pixels of `path`, handed over once, when they were read and the file is unchanged
    // since; waits for a decode of that path in progress. Nothing otherwise; `failed` (when
    // given) then tells whether the unchanged file was read ahead and came to nothing.
    std::optional<Bitmap> Take(const std::string& path, bool* failed = nullptr);
    // Makes, on the decoding thread, the block of a picture read ahead that the window will draw
    // (see ScaleForView), so that a step finds it scaled too. It is kept with the picture and
    // counts against the budget; when both do not fit, the picture is kept alone. Empty: none.
    using Scale = std::function<std::optional<ScaledBlock>(const Bitmap&)>;
    void SetScale(Scale scale);
    // The block made of the picture the last Take of `path` handed over, once; nothing when none
    // was made or `pixels` (that picture's pixels) are not the ones it was made of.
    std::optional<ScaledBlock> TakeScaled(const std::string& path, const uint8_t* pixels);
    // The files whose pictures are kept now, most wanted first.
    std::vector<std::string> Kept() const;
    // Drops every picture kept and cuts short the decode under way: they no longer show as they
    // should (the display's colours changed). What is still wanted is decoded again.
    void Forget();

    // Plug-in pictures are read ahead too: `read` offers a file to the plug-ins as the loader
    // would (on the read-ahead thread), and `codecsRead` says whether the codec layer reads a file
    // no plug-in made a picture of. A file neither reads is passed over. Without them (the start,
    // and after SetPlugins({}, {}), which waits for a call under way) only the codec layer reads.
    using PluginRead = std::function<std::optional<PluginPicture>(const std::string&)>;
    using CodecsRead = std::function<bool(const std::string&)>;
    void SetPlugins(PluginRead read, CodecsRead codecsRead);
    // The picture `module` made of `path` ahead, handed over once, as Take does. A picture the codec
    // layer made is only for Take, and one a plug-in made only for this.
    std::optional<PluginPicture> TakePluginPicture(const std::string& path, size_t module);

    // Which version of a file a picture came from: another file, or the same one rewritten, has
    // another stamp. Nothing when the file cannot be looked at (gone).
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        long seconds = 0;
        long nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> StampOf(const std::string& path);

  private:
    struct Entry {
        std::string path;
        std::optional<Stamp> stamp;
        std::optional<Bitmap> bitmap;      // none: nothing came of it, or it did not fit the budget
        bool failed = false;               // nothing came of it
        std::optional<PluginFacts> plugin; // a plug-in made it
        bool passedOver = false;           // neither the plug-ins nor the codec layer read it
        std::optional<ScaledBlock> scaled; // the window's block of the bitmap
        size_t bytes() const
        {
            return (bitmap ? bitmap->sizeBytes() : 0) + (scaled ? scaled->pixels.sizeBytes() : 0);
        }
    };
    // The block of the picture Take handed over last, for TakeScaled.
    struct Handed {
        std::string path;
        const uint8_t* pixels = nullptr;
        std::optional<ScaledBlock> scaled;
    };
    // The current file first, then the neighbours in order; past the end: not wanted.
    size_t Rank(const std::string& path) const;
    Entry* Find(const std::string& path);
    const Entry* Find(const std::string& path) const;
    // Orders the kept pictures as wanted and drops what is unwanted or beyond the budget.
    void Trim();
    // What the whole picture asked for by WantWhole takes of the budget.
    size_t WholeBytes() const;
    // The next file to decode (the whole current picture first, then the neighbours), or empty.
    std::string NextToDecode() const;
    // Reads `path` (the whole picture: `shown` empty, codec layer only) as SetPlugins says.
    Entry Read(const std::string& path, const ShownSize& shown, const PluginRead& readPlugins,
               const CodecsRead& codecsRead) const;
    // The entry of `path`, out of the kept ones, when its file is unchanged since; waits for its
    // decode under way.
    std::optional<Entry> TakeEntry(const std::string& path);
    // Stops the running decode when no request wants its picture any more.
    void CancelUnwanted();
    void Run();

    const CodecPort& codecs_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    size_t budget_;
    std::string current_;
    bool decodeCurrent_ = false;
    std::vector<std::string> neighbours_;
    std::vector<Entry> kept_;
    std::string busy_;
    bool busyWhole_ = false;
    std::atomic<bool> cancel_{false}; // the running decode is no longer wanted
    ShownSize shown_;
    // The current file's whole picture, when the shown one is reduced.
    std::string wholePath_;
    size_t wholeBytes_ = 0;
    std::optional<Entry> whole_;
    bool held_ = false;
    bool stop_ = false;
    std::function<void()> onKept_;
    PluginRead readPlugins_;
    CodecsRead codecsRead_;
    Scale scale_;
    Handed handed_;
    bool busyInPlugins_ = false; // the running read may call into a plug-in
    std::thread thread_;
};

// The pictures read ahead, for the loader. A file read ahead that came to nothing is handed over
// as an empty picture, so that the loader does not decode it a second time.
class PreloadedPictures : public PicturesAhead {
  public:
    explicit PreloadedPictures(Preloader& preloader) : preloader_(preloader) {}
    std::optional<Bitmap> TakeDecoded(const std::string& path8) const override;
    std::optional<PluginPicture> TakePluginPicture(const std::string& path8, size_t module) const override
    {
        return preloader_.TakePluginPicture(path8, module);
    }

  private:
    Preloader& preloader_;
};

} // namespace lumo
