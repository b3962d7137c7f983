// What the picture layer asks of the process that reads files: the shown picture opened and its
// frame, member and page steps (which keep what was read of the file), one file read ahead (one
// picture of it, the plug-ins' else the codec layer's, or why none), and the whole picture behind
// a reduced one. Two homes answer it: the viewer's sandboxed decode workers, and the imaging
// loader in this process (the tests, fuzz targets and benchmarks).
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/decode_options.h"
#include "viewer/imaging/plugin_host.h"
#include "viewer/picture/picture_cache.h"
#include "viewer/picture/picture_facts.h"
#include "viewer/render/view_geometry.h"

namespace lumo {

// The read-ahead's own calls into the plug-ins and its say on the codec layer, when it reads in
// this process (see PictureLoader::SetPlugins); a port that decodes elsewhere decides there.
using PluginRead = std::function<PluginReading(const std::string&)>;
using CodecsRead = std::function<bool(const std::string&)>;

struct AheadAsk {
    std::string path;
    // The whole picture behind a reduced one, which only the codec layer makes.
    bool whole = false;
    // How large the picture will at most be shown (none: whole); `shown` is the rule as a function.
    std::optional<ShownSizeRule> rule;
    ShownSize shown;
    // The settings of the last request: plug-in extension check, WICExt, colour management.
    ViewerSettings settings;
    PluginRead readPlugins;
    CodecsRead codecsRead;
    // The view's size, which the host services lend plug-ins (none: not known yet).
    std::optional<Size> activeClient;
};

// What reading came to; the read-ahead stamps it with the file's state.
struct AheadRead {
    std::optional<Bitmap> bitmap;      // none: nothing came of it
    std::optional<PluginFacts> plugin; // a plug-in made it (its clipboard text kept for the showing)
    bool passedOver = false;           // several pictures, or nothing reads it ahead
    // Passed over: how far its offer to the plug-ins went, for the open to go on from.
    std::optional<PluginOffer> pluginOffer;
    // What opening it would know of it, from a port that reads elsewhere: the open takes the
    // picture with these instead of reading the file again.
    std::optional<PictureFacts> facts;
};

struct OpenAsk {
    std::u16string entry; // the list entry
    int subIndex = 0;     // frame, member or page; -1 the last
    int direction = 1;    // steers the search for a displayable archive member
    ViewerSettings settings;
    // How large the picture will at most be shown (none: whole), as a rule and as a function.
    std::optional<ShownSizeRule> rule;
    ShownSize shown;
    bool firstOfFile = true;          // a step within the file (a frame, a member) is not
    std::optional<Size> activeClient; // as in AheadAsk
};

struct Opened {
    std::optional<Bitmap> picture; // none: the record says why
    PictureFacts facts;
};

class DecodePort {
  public:
    virtual ~DecodePort() = default;
    // On the read-ahead thread; `cancel` says nobody wants the picture any more.
    virtual AheadRead ReadAhead(const AheadAsk& ask, const std::atomic<bool>& cancel) const = 0;
    // The picture to show, taking what `cache` read ahead of it as the loader would. The steps
    // within one file go on from what was read of it. On the window's thread, or on the opening
    // thread for a port that opens off it (OpensOffThread); `cancel` says nobody wants it any more.
    // What a plug-in put on the clipboard comes in the facts, for the window's thread to hand on.
    virtual Opened Open(const OpenAsk& ask, PictureCache& cache,
                        const std::atomic<bool>* cancel = nullptr) = 0;
    // Whether files the read-ahead does not read are best opened on a thread of their own: the
    // port's work is done elsewhere, where it may hang until its time limit.
    virtual bool OpensOffThread() const { return false; }
    // The codec layer's whole picture of `path`.
    virtual std::optional<Bitmap> DecodeWhole(const std::string& path) = 0;
    // With the Exif switch turned on: the view's turn for the shown picture `path`.
    virtual void ApplyExif(const std::string& path, const PictureFacts& facts, ViewerSettings& settings) = 0;
    // The shown picture went: what was kept of its file for the steps may go too.
    virtual void Release() {}
    // Whether plug-ins are loaded, and whether one's file-name filters name the extension of
    // `path` (lower case, with its dot); the file is not read.
    virtual bool HasPlugins() const = 0;
    virtual bool PluginsNameExtension(const std::string& path, const std::string& extension) const = 0;
    // The session's plug-ins, archive folder and colours, for a port that reads in this process;
    // one that reads elsewhere was given its folders when its workers were configured.
    virtual void LoadPlugins(const std::string& /*programFolder*/, const std::string& /*iniPath*/,
                             const std::string& /*userFolder*/)
    {
    }
    virtual void UnloadPlugins() {}
    virtual void CreateTempFolder(const std::string& /*at*/) {}
    virtual void RemoveTempFolder() {}
    virtual void ConfigureColours(bool enabled, std::span<const uint8_t> displayProfile) = 0;
    // In process, the read-ahead's own calls into the plug-ins (see PictureLoader::SetPlugins),
    // with the extension check the last request's settings ask for; none for a port that decides
    // elsewhere.
    virtual PluginRead AheadPluginReader(std::function<bool()> /*checkExtensions*/) const { return {}; }
};

} // namespace lumo
