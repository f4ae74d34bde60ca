// The commands on bots themselves: create, duplicate, rename, open, delete, uninstall, and the
// undo of deletions.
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
    // Ctrl+Z: puts the bots of the last deletion not yet undone back from the trash.
    void desfazer_exclusao();

private:
    // After a deletion: keeps it for the undo, reloads the list and names what is left.
    void after_deletion(bots::Removal removal);

    CommandContext context_;
    const bots::BotRoot& root_;
    const bots::BotLifecycle& lifecycle_;
    // Every deletion of this run that can still be undone, the last one last.
    std::vector<bots::Deletion> deletions_;
};

}  // namespace morvane::commands
