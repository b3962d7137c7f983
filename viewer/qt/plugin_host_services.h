// The services plug-ins reach through the platform library, registered while this lives: the
// clipboard, and the view's size as the picture layer holds it (plug-ins ask from the read-ahead
// thread too).
#pragma once

#include "viewer/picture/picture_service.h"

namespace lumo {

class PluginHostServices {
  public:
    explicit PluginHostServices(const PictureService& pictures);
    ~PluginHostServices();
    PluginHostServices(const PluginHostServices&) = delete;
    PluginHostServices& operator=(const PluginHostServices&) = delete;
};

} // namespace lumo
