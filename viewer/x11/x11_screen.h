// The size of the X11 screen, asked before the toolkit starts: the picture named on the command
// line is decoded while the window is being built, and a decode reduced to the screen's size
// needs to know it by then.
#pragma once

#include <optional>

#include "viewer/core/geometry.h"

namespace lumo {

// The root window's size on $DISPLAY (it spans every monitor), or nothing without an X server.
std::optional<Size> X11ScreenSize();

} // namespace lumo
