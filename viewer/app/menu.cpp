/*
 * Searches and edits the menu tree by recursing into popups. The first match in depth-first order
 * wins, so a command that occurs twice is changed or removed only at its first place.
 */
#include "viewer/app/menu.h"

namespace lumo {

MenuItem* FindCommand(std::vector<MenuItem>& items, int command)
{
    for (MenuItem& item : items) {
        // The kind is tested too because separators and popups carry command 0, which a search for
        // 0 would otherwise match.
        if (item.kind == MenuItem::Kind::Command && item.command == command)
            return &item;
        if (item.kind == MenuItem::Kind::Popup)
            if (MenuItem* found = FindCommand(item.items, command))
                return found;
    }
    return nullptr;
}

bool SetCommandText(Menu& menu, int command, std::u16string_view text)
{
    MenuItem* item = FindCommand(menu, command);
    if (!item)
        return false;
    item->text = text;
    return true;
}

MenuItem* PopupAt(std::vector<MenuItem>& items, size_t position)
{
    if (position >= items.size() || items[position].kind != MenuItem::Kind::Popup)
        return nullptr;
    return &items[position];
}

namespace {

bool DeleteFrom(std::vector<MenuItem>& items, int command)
{
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->kind == MenuItem::Kind::Command && it->command == command) {
            // The erase invalidates the iterator, so the loop must end here; a popup emptied this
            // way stays in the menu.
            items.erase(it);
            return true;
        }
        if (it->kind == MenuItem::Kind::Popup && DeleteFrom(it->items, command))
            return true;
    }
    return false;
}

} // namespace

bool DeleteCommand(Menu& menu, int command)
{
    return DeleteFrom(menu.items, command);
}

} // namespace lumo
