// The plug-ins and the temp folder of one run of the viewer: loaded and created at start-up,
// unloaded and removed when it closes; the loader reads files and archive members through them.
#pragma once

#include <optional>
#include <string>

#include "viewer/imaging/plugin_host.h"
#include "viewer/imaging/temp_folder.h"

namespace lumo {

class PluginSession {
  public:
    void LoadPlugins(const std::string& programFolder, const std::string& iniPath,
                     const std::string& userFolder = {})
    {
        lumo::LoadPlugins(plugins_, programFolder, iniPath, userFolder);
    }
    void UnloadPlugins() { lumo::UnloadPlugins(plugins_); }
    // The private folder archive members are extracted into (the per-user default, or `at`);
    // without it archives show nothing.
    void CreateTempFolder(const std::string& at = {})
    {
        temp_ = at.empty() ? TempFolder::Create() : TempFolder::CreateAt(at);
    }
    void RemoveTempFolder()
    {
        if (temp_) {
            temp_->RemoveIfEmpty();
        }
        temp_.reset();
    }
    const TempFolder* tempFolder() const { return temp_ ? &*temp_ : nullptr; }
    const PluginList& plugins() const { return plugins_; }

  private:
    PluginList plugins_;
    std::optional<TempFolder> temp_;
};

} // namespace lumo
