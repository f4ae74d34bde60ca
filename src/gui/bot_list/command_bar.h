// The six command buttons under the bot list.
#pragma once

class QAction;
class QWidget;

namespace morvane::bot_list {

// The window's commands the buttons trigger.
struct CommandActions {
    QAction* criar_bot;
    QAction* excluir;
    QAction* renomear;
    QAction* abrir_pasta;
    QAction* desinstalar;
    QAction* abrir_gerenciar_caves;
};

// Creates the buttons in their order; the wide cave button, made last, covers the uninstall
// button on screen, which stays reachable by keyboard. A click triggers the button's action, whose
// tooltip the button shows and tells assistive technologies.
void make_command_bar(QWidget& window, const CommandActions& actions);

}  // namespace morvane::bot_list
