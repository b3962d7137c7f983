// Start-up and close services: plug-ins, settings, background tile, menus, the temporary folder.
#pragma once

#include "viewer/core/viewer_settings.h"

namespace lumo {

// Start-up and close services.
class SessionPort {
  public:
    virtual ~SessionPort() = default;
    virtual void LoadPlugins() = 0;
    virtual void UnloadPlugins() = 0;
    virtual ViewerSettings LoadSettings() = 0;
    virtual void SaveSettings(const ViewerSettings& settings) = 0;
    virtual void LoadBackgroundTile() = 0;
    // Builds both menus and gives them their bilingual texts.
    virtual void LoadMenus(const ViewerSettings& settings) = 0;
    virtual void CreateTempFolder() = 0;
    virtual void RemoveTempFolder() = 0;
};

} // namespace lumo
