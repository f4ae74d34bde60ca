// Ctrl+Z: the newest command that changed bots, whatever it was, taken back; and the name of what
// it would take back, for the menus.
#pragma once

#include <QString>

#include "bots/bot_undo.h"
#include "commands/command_context.h"

namespace morvane::commands {

class UndoCommands {
public:
    UndoCommands(CommandContext context, const bots::BotUndo& undo);

    void desfazer();
    // "Desfazer: Atualizar do modelo (3 bots)", or "Desfazer" where nothing is left to undo.
    QString next_text() const;
    // Once after a command whose undo could not be kept, or that dropped the oldest entries for
    // the bound of space.
    void say_what_was_not_kept() const;

private:
    CommandContext context_;
    const bots::BotUndo& undo_;
};

}  // namespace morvane::commands
