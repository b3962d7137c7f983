// Decodes the files the user is likely to step to on a thread of its own, into the cache, so that
// a step either way finds its pixels ready. The codec layer's work is done ahead, and an image
// plug-in's when plug-ins are given; which route a file takes is still decided when it is opened,
// and a file changed since it was read is decoded again. The whole current picture comes first,
// then the neighbours in the order asked. A decode that no request wants any more is cancelled, so
// the user's next step does not wait behind it.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "viewer/imaging/codecs/decoder_table.h"
#include "viewer/imaging/plugin_host.h"
#include "viewer/picture/decoded_news_port.h"
#include "viewer/picture/picture_cache.h"
#include "viewer/render/paint.h"

namespace lumo {

class PictureLoader {
  public:
    // What is read goes into `cache`, which must outlive the loader.
    PictureLoader(std::span<const DecoderEntry> decoders, const ColourManagement* colours,
                  PictureCache& cache);
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // How large pictures will at most be shown: pictures read ahead, and pictures opened that
    // were not, are decoded reduced as far as that allows (see the codec layer). Empty: whole.
    void SetShownSize(ShownSize shown);
    ShownSize shownSize() const;
    // `current` is about to be opened: its picture, kept or on its way, stays for the cache's Take,
    // but it is never started here. `neighbours` are the files to have ready, most wanted first,
    // decoded in that order while the budget lasts. Replaces the last request; pictures of files
    // named in neither are dropped. With a current file, no new decode starts before Go: two cores
    // shared with the picture being opened and painted made every step slower. `decodeCurrent`: the
    // current file is decoded here too, first and at once, so that the window need not wait for it.
    void Request(const std::string& current, std::vector<std::string> neighbours, bool decodeCurrent = false);
    // Told on the decoding thread after each picture is kept; it must only pass the news on.
    // None: nobody hears.
    void SetNews(DecodedNewsPort* news);
    // The current picture is on screen: the neighbours may be decoded now.
    void Go();
    // Makes, on the decoding thread, the block of a picture read ahead that the window will draw
    // (see PictureScaler), so that a step finds it scaled too. It is kept with the picture and
    // counts against the budget; when both do not fit, the picture is kept alone. Empty: none.
    using Scale = std::function<std::optional<ScaledBlock>(const Bitmap&)>;
    void SetScale(Scale scale);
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

  private:
    // The next file to decode (the whole current picture first, then the neighbours), or empty.
    std::string NextToDecode() const;
    // Reads `path` (the whole picture: `shown` empty, codec layer only) as SetPlugins says.
    PictureAhead Read(const std::string& path, const ShownSize& shown, const PluginRead& readPlugins,
                      const CodecsRead& codecsRead) const;
    // The codec layer's decode of `path`, cut short when no request wants it any more.
    std::optional<Bitmap> DecodeByCodecs(const std::string& path, const ShownSize& shown) const;
    // The plug-ins' picture of `path`, as `readPlugins` offers it to them.
    static std::optional<PluginPicture> ReadByPlugins(const std::string& path, const PluginRead& readPlugins);
    // Stops the running decode when no request wants its picture any more.
    void CancelUnwanted();
    void Run();

    std::span<const DecoderEntry> decoders_;
    const ColourManagement* colours_;
    PictureCache& cache_;
    // Everything below is guarded by the cache's lock, which also guards what is on its way.
    bool decodeCurrent_ = false;
    std::string busy_;
    bool busyWhole_ = false;
    std::atomic<bool> cancel_{false}; // the running decode is no longer wanted
    ShownSize shown_;
    bool held_ = false;
    bool stop_ = false;
    DecodedNewsPort* news_ = nullptr;
    PluginRead readPlugins_;
    CodecsRead codecsRead_;
    Scale scale_;
    bool busyInPlugins_ = false; // the running read may call into a plug-in
    std::thread thread_;
};

} // namespace lumo
