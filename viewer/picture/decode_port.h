// How the picture layer has a file read ahead: one picture of it (the plug-ins', else the codec
// layer's) or why none, and the whole picture behind a reduced one. Two homes answer it: the
// viewer's sandboxed decode workers, and the imaging loader in this process (the tests, fuzz
// targets and benchmarks).
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/decode_options.h"
#include "viewer/imaging/plugin_host.h"
#include "viewer/render/view_geometry.h"

namespace lumo {

// The read-ahead's own calls into the plug-ins and its say on the codec layer, when it reads in
// this process (see PictureLoader::SetPlugins); a port that decodes elsewhere decides there.
using PluginRead = std::function<std::optional<PluginPicture>(const std::string&)>;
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
};

// What reading came to; the read-ahead stamps it with the file's state.
struct AheadRead {
    std::optional<Bitmap> bitmap;      // none: nothing came of it
    std::optional<PluginFacts> plugin; // a plug-in made it (its clipboard text kept for the showing)
    bool passedOver = false;           // several pictures, or nothing reads it ahead
};

class DecodePort {
  public:
    virtual ~DecodePort() = default;
    // On the read-ahead thread; `cancel` says nobody wants the picture any more.
    virtual AheadRead ReadAhead(const AheadAsk& ask, const std::atomic<bool>& cancel) const = 0;
};

} // namespace lumo
