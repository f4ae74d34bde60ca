#include "bot_list/bot_menu.h"

#include <QMenu>
#include <QPointer>

#include "widgets/command_action.h"
#include "widgets/owner_window.h"

namespace morvane::bot_list {

namespace {

bool selection_fits(widgets::Needs needs, int selected) {
    switch (needs) {
        case widgets::Needs::ExactlyOne:
            return selected == 1;
        case widgets::Needs::Any:
            return selected > 0;
        case widgets::Needs::Nothing:
            break;
    }
    return true;
}

// The key after a tab, as menus show it; the key itself is the command's, bound once by it.
QString entry_text(const QAction& command) {
    const QString key = widgets::key_text(command);
    return key.isEmpty() ? command.text() : command.text() + QLatin1Char('\t') + key;
}

}  // namespace

void show_bot_menu(QWidget& parent, QPoint where, int selected, const QList<QAction*>& commands) {
    QPointer<QAction> chosen;
    {
        QMenu menu(widgets::owner_window(&parent));
        menu.setObjectName(QStringLiteral("bot_menu"));
        menu.setWindowFlag(Qt::BypassGraphicsProxyWidget);
        for (QAction* command : commands) {
            if (command == nullptr) {
                menu.addSeparator();
                continue;
            }
            // An entry of its own: the command's enabled state belongs to its buttons and keys
            // too (a command can also be off for what the selection holds).
            QAction* entry = menu.addAction(entry_text(*command));
            entry->setEnabled(selection_fits(widgets::needs_of(*command), selected) &&
                              command->isEnabled());
            QObject::connect(entry, &QAction::triggered, &menu,
                             [&chosen, command] { chosen = command; });
        }
        menu.exec(where);
    }
    // After the menu is gone, not only hidden: what it starts may open windows of its own, which
    // must become the active ones.
    if (chosen) {
        chosen->trigger();
    }
}

}  // namespace morvane::bot_list
