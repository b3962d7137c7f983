// Window mode, full screen, picture-only mode and the remembered window rectangle.
#pragma once

#include "viewer/core/viewer_settings.h"
#include "viewer/app/window_port.h"

namespace lumo {

// Returns the decoration it gave the window.
WindowFrame ApplyWindowMode(WindowPort& port, const ViewerSettings& settings);
void RememberWindowRect(WindowPort& port, ViewerSettings& settings);

// The screen minus a panel, judged by the edges the panel touches.
Rect WorkAreaBesidePanel(const Rect& screen, const Rect& panel);

// The largest multiple of `step` that lets a w x h picture fit `area`, at most 100. When even one
// step is too much, the fitting percentage itself (at least 1), so the window never gets size 0.
int FitToScreenZoom(int width, int height, int step, const Rect& area);

} // namespace lumo
