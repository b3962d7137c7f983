/*
 * Decides by extension whether a file is worth reading ahead, and supplies the callbacks the
 * read-ahead thread reads through. ReadAheadMay goes by the settings passed to it; the callbacks
 * go by the copies Follow stored, which the mutex guards. The cache of plug-in answers has no
 * lock, so ReadAheadMay, SetPort and ForgetPluginExtensions must stay on one thread.
 */
#include "viewer/picture/read_policy.h"

#include "platform/platform.h"
#include "viewer/imaging/format_table.h"

namespace lumo {

void ReadPolicy::Follow(const ViewerSettings& settings)
{
    const std::lock_guard lock(mutex_);
    checkPluginExtensions_ = settings.CheckExt_SPI;
    wicExtensions_ = settings.WICExt;
}

bool ReadPolicy::PluginsMayTake(const std::string& path, const std::string& extension,
                                const ViewerSettings& settings) const
{
    if (!port_->HasPlugins()) {
        return false;
    }
    if (!settings.CheckExt_SPI) {
        return true;
    }
    // A module's filters do not change while it is loaded; asking again for every step could wait
    // for that module's call on the read-ahead thread.
    const auto [known, added] = pluginExtensions_.try_emplace(extension, false);
    // Only the first path with an extension is asked about: once a.xyz got false, b.xyz gets it
    // too, until ForgetPluginExtensions.
    if (added) {
        known->second = port_->PluginsNameExtension(path, extension);
    }
    return known->second;
}

bool ReadPolicy::ReadAheadMay(const std::u16string& path, const ViewerSettings& settings) const
{
    const std::string extension = LowerExtension(WideToAnsi(PathExtension(path)));
    // An extension the codec layer accepts never reaches the plug-in filters.
    return ReadAheadMayDecode(extension, settings.WICExt) ||
           PluginsMayTake(NativePath(path), extension, settings);
}

bool ReadPolicy::CheckPluginExtensions() const
{
    const std::lock_guard lock(mutex_);
    return checkPluginExtensions_;
}

PictureLoader::PluginRead ReadPolicy::PluginRead() const
{
    return port_->AheadPluginReader([this] { return CheckPluginExtensions(); });
}

PictureLoader::CodecsRead ReadPolicy::CodecsRead() const
{
    // Captures this, so the policy must outlive the callback; each call reads wicExtensions_ anew,
    // so a later Follow applies to callbacks already handed out.
    return [this](const std::string& path) {
        const std::string extension = LowerExtension(WideToAnsi(PathExtension(WidePath(path))));
        const std::lock_guard lock(mutex_);
        return ReadAheadMayDecode(extension, wicExtensions_);
    };
}

} // namespace lumo
