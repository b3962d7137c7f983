// Which files the read-ahead reads, and how: a file is read ahead when the codec layer may decode
// its extension (WICExt) or a plug-in may make its picture (as the decode port says their filters
// name it), and, in process, it is offered to the plug-ins on the read-ahead thread as the loader
// would offer it, by the settings of the last request.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "viewer/core/viewer_settings.h"
#include "viewer/picture/decode_port.h"
#include "viewer/picture/picture_loader.h"

namespace lumo {

class ReadPolicy {
  public:
    // Plug-in filters are asked through `port`.
    explicit ReadPolicy(const DecodePort& port) : port_(&port) {}
    // The filters are asked through `port` from now on (it must outlive this).
    void SetPort(const DecodePort& port)
    {
        port_ = &port;
        ForgetPluginExtensions();
    }
    // The settings the read-ahead thread goes by from now on.
    void Follow(const ViewerSettings& settings);
    // The plug-ins changed: what their filters name is asked again.
    void ForgetPluginExtensions() { pluginExtensions_.clear(); }
    // Whether the read-ahead is to read `path`: a plug-in or the codec layer reads it.
    bool ReadAheadMay(const std::u16string& path, const ViewerSettings& settings) const;
    // What the read-ahead thread reads through (see PictureLoader::SetPlugins).
    PictureLoader::PluginRead PluginRead() const;
    PictureLoader::CodecsRead CodecsRead() const;
    // Whether plug-ins are asked for files whose extension their filters name only.
    bool CheckPluginExtensions() const;

  private:
    // Whether a plug-in may make the picture of `path`, whose extension (lower case) this is: one
    // is loaded and, when the settings check extensions, one names it.
    bool PluginsMayTake(const std::string& path, const std::string& extension,
                        const ViewerSettings& settings) const;

    const DecodePort* port_;
    mutable std::mutex mutex_;
    bool checkPluginExtensions_ = true;
    std::string wicExtensions_;
    // Extensions (lower case) some plug-in's filters name, as asked so far.
    mutable std::map<std::string, bool> pluginExtensions_;
};

} // namespace lumo
