// The bot list's context menu: the commands of the selection, with their keys.
#pragma once

#include <QList>
#include <QPoint>

class QAction;
class QWidget;

namespace morvane::bot_list {

// Shows the menu at `where` (global) for a selection of `selected` bots, one entry per command in
// order (a null one draws a separator), and triggers the chosen command once the menu is gone.
// An entry is off unless the selection is what its command needs.
void show_bot_menu(QWidget& parent, QPoint where, int selected, const QList<QAction*>& commands);

}  // namespace morvane::bot_list
