// The bots on disk, by family of commands: the root and its names, a bot's life (create,
// duplicate, rename, delete), its update from the template, its sharing, and the undo of any of
// them. Each service holds only what it needs; none keeps state of its own, so copies of them
// act on the same bots.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "bots/bot_lifecycle.h"
#include "bots/bot_root.h"
#include "bots/bot_sharing.h"
#include "bots/bot_undo.h"
#include "bots/bot_updates.h"
#include "platform/trash.h"
#include "records/ledger.h"

namespace morvane::bots {

struct BotStore {
    // `template_folder` is usually relative, so it is found in the working directory of the
    // moment it is used. With a `trash`, deleted bots go there where it can take them; without
    // one, every deletion is one for good. The `ledger` keeps what the store writes into bots
    // (by default nowhere but in memory).
    BotStore(std::filesystem::path root_folder, std::filesystem::path template_folder,
             BotLifecycle::FolderOpener open_folder,
             std::optional<platform::Trash> trash = std::nullopt,
             std::shared_ptr<records::Ledger> ledger = std::make_shared<records::Ledger>())
        : root(root_folder, ledger),
          lifecycle(root_folder, template_folder, std::move(open_folder), trash, ledger),
          updates(root_folder, template_folder, ledger),
          sharing(root_folder, template_folder, ledger),
          undo(root_folder, std::move(trash), ledger, lifecycle) {}

    BotRoot root;
    BotLifecycle lifecycle;
    BotUpdates updates;
    BotSharing sharing;
    BotUndo undo;
};

}  // namespace morvane::bots
