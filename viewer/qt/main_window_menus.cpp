// The main window's menus: the menu bar and the context menu built from their trees, and the
// shell's changes to their titles and items.
#include "viewer/qt/main_window.h"

#include <QMenu>
#include <QMenuBar>

#include "viewer/qt/qt_text.h"

namespace lumo {

// Fills the given menu in tree order, calling itself for each popup, and returns that same menu.
// Each command's action is also filed in actions_, through which the setters below find it by
// command number.
QMenu* MainWindow::BuildMenu(QMenu* menu, const std::vector<MenuItem>& items)
{
    for (const MenuItem& node : items) {
        switch (node.kind) {
        case MenuItem::Kind::Separator:
            menu->addSeparator();
            break;
        case MenuItem::Kind::Popup: {
            QMenu* sub = menu->addMenu(ToQt(node.text));
            // Submenus report too, so opening one inside an open menu gives a second OnMenuOpened
            // before the first OnMenuClosed.
            TrackMenu(sub);
            BuildMenu(sub, node.items);
            break;
        }
        case MenuItem::Kind::Command: {
            QAction* action = menu->addAction(ToQt(node.text));
            // Copied because the lambda outlives this loop's reference to the item.
            const int command = node.command;
            action->setEnabled(!node.grayed);
            connect(action, &QAction::triggered, this, [this, command] {
                if (shell_ != nullptr) {
                    shell_->OnCommand(command);
                }
            });
            // A list, since one command may stand in both the bar and the context menu.
            actions_[command].push_back(action);
            break;
        }
        }
    }
    return menu;
}

void MainWindow::TrackMenu(QMenu* menu)
{
    // The slide show pauses while any menu is open.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        if (shell_ != nullptr) {
            shell_->OnMenuOpened();
        }
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        if (shell_ != nullptr) {
            shell_->OnMenuClosed();
        }
    });
}

void MainWindow::SetMenus(const std::vector<MenuItem>& bar, const std::vector<MenuItem>& context)
{
    menuBar()->clear();
    // Must come before the rebuild: the old context menu's actions die with it below, and the
    // setters would otherwise still reach them.
    actions_.clear();
    for (const MenuItem& node : bar) {
        if (node.kind == MenuItem::Kind::Popup) {
            QMenu* popup = menuBar()->addMenu(ToQt(node.text));
            TrackMenu(popup);
            BuildMenu(popup, node.items);
        } else if (node.kind == MenuItem::Kind::Command) {
            QAction* action = menuBar()->addAction(ToQt(node.text));
            action->setEnabled(!node.grayed);
            const int command = node.command;
            connect(action, &QAction::triggered, this, [this, command] {
                if (shell_ != nullptr) {
                    shell_->OnCommand(command);
                }
            });
            actions_[command].push_back(action);
        }
    }
    delete context_;
    context_ = new QMenu(this);
    TrackMenu(context_);
    BuildMenu(context_, context);
}

// Positions count the bar's entries from 0, commands included. SetMenus skips top-level
// separators, so in popup, separator, popup the second popup is 1. Other positions are ignored.
void MainWindow::SetMenuTitle(int position, const std::u16string& text)
{
    const QList<QAction*> titles = menuBar()->actions();
    if (position >= 0 && position < titles.size()) {
        titles[position]->setText(ToQt(text));
    }
}

void MainWindow::SetMenuItemText(int command, const std::u16string& text)
{
    // A command that is in no menu gives an empty list, so nothing happens.
    for (QAction* action : actions_[command]) {
        action->setText(ToQt(text));
    }
}

void MainWindow::EnableMenuItem(int command, bool enabled)
{
    for (QAction* action : actions_[command]) {
        action->setEnabled(enabled);
    }
}

void MainWindow::CheckMenuItem(int command, bool checked)
{
    for (QAction* action : actions_[command]) {
        // An action shows a mark only when checkable. From then on Qt also flips the mark itself
        // when the user picks the item, before OnCommand runs.
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

void MainWindow::ShowContextMenu(Point screen)
{
    if (context_ != nullptr) {
        // Takes screen coordinates and returns at once; the choice arrives later through
        // triggered.
        context_->popup(QPoint(screen.x, screen.y));
    }
}

} // namespace lumo
