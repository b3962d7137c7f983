// The window icons, drawn here so the program needs no image files: the normal picture-frame
// icon, the same crossed out (key sending off) and with a play mark (slide show).
#pragma once

#include <QIcon>

#include "viewer/app/window_port.h"

namespace lumo {

QIcon LumoIcon(IconSet set);

} // namespace lumo
