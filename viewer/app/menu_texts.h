// Labels of the menus in the user's language, each followed by the first key bound to its command.
#pragma once

#include <string>

#include "viewer/app/menu.h"
#include "viewer/core/viewer_settings.h"

namespace lumo {

// Positions of the popups whose titles are set here (separators count).
inline constexpr size_t kBarFilePopup = 0;
inline constexpr size_t kBarSortPopupInFile = 11;
inline constexpr size_t kContextFilePopup = 14;
inline constexpr size_t kContextViewPopup = 15;
inline constexpr size_t kContextSortPopup = 16;

// Sets every label of the menu bar and the context menu, and removes the status item from the
// bar when the INI file turns both of its displays off.
void ApplyMenuTexts(const std::string& iniPath, Menu& menuBar, Menu& contextMenu,
                    const ViewerSettings& settings);

} // namespace lumo
