// The commands that bring bots up to the template: the update over the selected bots, and one
// bot compared with the template, file by file.
#pragma once

#include <filesystem>

#include "bots/bot_root.h"
#include "bots/bot_updates.h"
#include "commands/command_context.h"

namespace morvane::commands {

class UpdateCommands {
public:
    UpdateCommands(CommandContext context, const bots::BotRoot& root,
                   const bots::BotUpdates& updates);

    // Ctrl+U: the selected bots brought up to the template and the cave library, the user's
    // own changes kept.
    void atualizar_do_modelo();
    // The selected bot's kept, merged and conflicting files beside the template's new version,
    // each decided by the user.
    void comparar_com_o_modelo();

private:
    // The compare window over the bot `name`; false where there was nothing to compare.
    bool compare_with_template(const std::filesystem::path& name);

    CommandContext context_;
    const bots::BotRoot& root_;
    const bots::BotUpdates& updates_;
};

}  // namespace morvane::commands
