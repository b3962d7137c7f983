// The menus as plain data: the window builds its native menus from this tree, and the shell sets
// texts and removes items on it before that.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumo {

struct MenuItem {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    int command = 0;             // Command items only
    std::u16string text;         // the placeholder name until ApplyMenuTexts sets the label
    bool grayed = false;         // shown but never chosen (the status item)
    std::vector<MenuItem> items; // Popup items only

    static MenuItem Command(int command, std::u16string_view name, bool grayed = false)
    {
        return {Kind::Command, command, std::u16string(name), grayed, {}};
    }
    static MenuItem Separator() { return {Kind::Separator, 0, {}, false, {}}; }
    static MenuItem Popup(std::u16string_view name, std::vector<MenuItem> items)
    {
        return {Kind::Popup, 0, std::u16string(name), false, std::move(items)};
    }
};

struct Menu {
    std::vector<MenuItem> items;
};

// The first item with `command`, searched depth first through the popups; null when none.
MenuItem* FindCommand(std::vector<MenuItem>& items, int command);
inline MenuItem* FindCommand(Menu& menu, int command)
{
    return FindCommand(menu.items, command);
}
// Sets the text of the first item with `command`; false when the menu has none.
bool SetCommandText(Menu& menu, int command, std::u16string_view text);
// The popup at `position` of `items` (separators count), or null when that is no popup.
MenuItem* PopupAt(std::vector<MenuItem>& items, size_t position);
// Removes the first item with `command`; false when the menu has none.
bool DeleteCommand(Menu& menu, int command);

} // namespace lumo
