// The six command buttons under the bot list.
#pragma once

#include <functional>

class QWidget;

namespace morvane::bot_list {

struct CommandActions {
    std::function<void()> criar_bot;
    std::function<void()> excluir;
    std::function<void()> renomear;
    std::function<void()> abrir_pasta;
    std::function<void()> desinstalar;
    std::function<void()> abrir_gerenciar_caves;
};

// Creates the buttons in their order; the wide cave button, made last, covers the uninstall
// button on screen, which stays reachable by keyboard. Each click runs its action guarded.
void make_command_bar(QWidget& window, const CommandActions& actions);

}  // namespace morvane::bot_list
