// What the X11 screen says of itself, asked before the toolkit starts: the picture named on the
// command line is decoded while the window is being built, and a decode reduced to the screen's
// size, and converted to the screen's colours, needs both by then.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "viewer/core/geometry.h"

namespace lumo {

// The root window's size on $DISPLAY (it spans every monitor), or nothing without an X server.
std::optional<Size> X11ScreenSize();

// The ICC profile a colour manager published for the default screen on $DISPLAY (the root
// window's _ICC_PROFILE, or _ICC_PROFILE_<n> for screen n > 0); empty without one or without an
// X server.
std::vector<uint8_t> X11DisplayProfile();

} // namespace lumo
