// The commands on bots themselves: create, duplicate, rename, open, delete, uninstall.
#pragma once

#include <vector>

#include "bots/bot_lifecycle.h"
#include "bots/bot_root.h"
#include "commands/command_context.h"

namespace morvane::commands {

class BotCommands {
public:
    BotCommands(CommandContext context, const bots::BotRoot& root,
                const bots::BotLifecycle& lifecycle);

    void criar_bot();
    // Ctrl+D: a new bot that is a copy of the selected one.
    void duplicar();
    void renomear();
    void abrir_pasta();
    void excluir();
    void desinstalar();

private:
    // After a deletion: reloads the list and names what is left.
    void after_deletion(const bots::Removal& removal);

    CommandContext context_;
    const bots::BotRoot& root_;
    const bots::BotLifecycle& lifecycle_;
};

}  // namespace morvane::commands
