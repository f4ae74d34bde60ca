// The commands that open the cave manager: over the one selected bot (the button), or over every
// selected bot at once (the menu, Enter).
#pragma once

#include <memory>
#include <optional>

#include "bots/bot_root.h"
#include "cave_window/cave_window.h"
#include "commands/command_context.h"
#include "platform/trash.h"
#include "records/ledger.h"

namespace morvane::commands {

class CaveCommands {
public:
    // The cave windows write into bots through `ledger`, and send what the user changed to
    // `trash` when they clear it.
    CaveCommands(CommandContext context, const bots::BotRoot& root,
                 std::shared_ptr<records::Ledger> ledger, std::optional<platform::Trash> trash);

    void abrir_gerenciar_caves();
    // The menu's "Gerenciar Caves": one cave window over every selected bot.
    void gerenciar_caves_da_selecao();

private:
    cave_window::CaveWindow::Assets cave_assets() const;
    // The categories switched off in it leave versions no bot comes from any more.
    void watch_cave_window(cave_window::CaveWindow* window);

    CommandContext context_;
    const bots::BotRoot& root_;
    std::shared_ptr<records::Ledger> ledger_;
    std::optional<platform::Trash> trash_;
};

}  // namespace morvane::commands
