// The bot list's context menu: the commands of the selection, with their keys.
#pragma once

#include <QPoint>
#include <functional>

class QWidget;

namespace morvane::bot_list {

struct MenuCommands {
    std::function<void()> manage_caves;
    std::function<void()> open_folder;
    std::function<void()> rename;
    std::function<void()> duplicate;
    std::function<void()> update;
    std::function<void()> remove;
};

// Shows the menu at `where` (global) for a selection of `selected` bots and runs the chosen
// command once the menu is gone. Entries for one bot are off unless exactly one is selected,
// the others unless at least one is.
void show_bot_menu(QWidget& parent, QPoint where, int selected, const MenuCommands& commands);

}  // namespace morvane::bot_list
