// The viewer's two menus with their command numbers. Item texts are placeholder names until the
// shell gives them their labels.
#pragma once

#include "viewer/app/menu.h"
#include "viewer/core/command_ids.h"

namespace lumo {

// The menu bar: popups FILE, FIT, ZOOM, ROTATE and the status item INFO.
Menu MainMenu();
// The context menu shown on a right click.
Menu ContextMenu();

} // namespace lumo
