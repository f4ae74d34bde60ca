#include "bot_list/bot_menu.h"

#include <QMenu>

#include "widgets/owner_window.h"

namespace morvane::bot_list {

namespace {

// The key after a tab, as menus show it; the key itself is bound by the window, once.
void add_entry(QMenu& menu, const QString& label, const char* key, bool enabled,
               const std::function<void()>& command, std::function<void()>& chosen) {
    const QString text = key != nullptr ? label + QLatin1Char('\t') + QLatin1String(key) : label;
    QAction* action = menu.addAction(text);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, &menu, [&chosen, command] { chosen = command; });
}

}  // namespace

void show_bot_menu(QWidget& parent, QPoint where, int selected, const MenuCommands& commands) {
    QMenu menu(widgets::owner_window(&parent));
    menu.setObjectName(QStringLiteral("bot_menu"));
    menu.setWindowFlag(Qt::BypassGraphicsProxyWidget);
    const bool one = selected == 1;
    const bool any = selected > 0;
    std::function<void()> chosen;
    add_entry(menu, QStringLiteral("Gerenciar Caves"), "Enter", any, commands.manage_caves, chosen);
    add_entry(menu, QStringLiteral("Abrir Pasta"), nullptr, one, commands.open_folder, chosen);
    add_entry(menu, QStringLiteral("Renomear"), "F2", one, commands.rename, chosen);
    add_entry(menu, QStringLiteral("Duplicar"), "Ctrl+D", one, commands.duplicate, chosen);
    add_entry(menu, QStringLiteral("Atualizar do modelo"), "Ctrl+U", any, commands.update, chosen);
    menu.addSeparator();
    add_entry(menu, QStringLiteral("Excluir"), "Del", any, commands.remove, chosen);
    menu.exec(where);
    // After the menu is gone: what it starts may open dialogs of its own.
    if (chosen) {
        chosen();
    }
}

}  // namespace morvane::bot_list
