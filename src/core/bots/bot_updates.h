// Bringing bots up to the template and the cave library: what an update would do to each bot,
// asked before anything changes; the update itself; and one bot's files compared with the
// template's, each decided by the user. The rules for one bot are in template_update.h.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bots/template_compare.h"
#include "bots/template_update.h"
#include "cave_manager/cave_library.h"
#include "progress.h"
#include "records/ledger.h"

namespace morvane::bots {

// What an update from the template would do to each bot, before anything changes.
struct UpdatePlan {
    bool template_missing = false;
    std::shared_ptr<const UpdateSources> sources;
    std::vector<BotSummary> bots;    // in the order asked for; bots that are gone are left out
    std::size_t names_left_out = 0;  // past the names a question can hold: counted only
    bool cancelled = false;          // stopped before every bot was read: no question to ask
};

// The most file names one update's question holds, over all its bots.
inline constexpr std::size_t kMostNamesAsked = 1000;

// What could not be written, bot by bot (only bots with failures).
using UpdateFailures = std::vector<std::pair<std::filesystem::path, std::vector<UpdateFailure>>>;

// The writer's seam (see writer::BotWriter::seam), told the bot too.
using WriterSeam = std::function<bool(const std::filesystem::path& bot, writer::Moment moment,
                                      const NativeName& relative)>;

class BotUpdates {
public:
    // `template_folder` is usually relative, so it is found in the working directory of the
    // moment it is used.
    BotUpdates(std::filesystem::path root, std::filesystem::path template_folder,
               std::shared_ptr<records::Ledger> ledger);

    // Reads the named bots against the template and the categories of `caves` each holds files
    // of; changes nothing. The progress counts bots.
    UpdatePlan plan(const std::vector<std::filesystem::path>& names,
                    const cave_manager::CaveSnapshot& caves, Progress* progress = nullptr) const;
    // Writes each bot through its writer, only into the very folder planned: a bot that another
    // took the name of meanwhile is left alone and named (NotTheBot), one that went is left.
    // The progress counts files; stopped, each file is old or new and every record true.
    UpdateFailures apply(const UpdatePlan& plan, const WriterSeam& seam = {},
                         Progress* progress = nullptr) const;

    // The files of the bot `name` that the update keeps, merges or leaves as conflicts, with
    // their contents; nullopt where the bot or the template is gone.
    std::optional<Comparison> compare(const std::filesystem::path& name,
                                      const cave_manager::CaveSnapshot& caves) const;
    // Writes the user's decisions into the very bot compared (NotTheBot where another took its
    // name), each file only while it is still what was compared.
    std::vector<UpdateFailure> decide(const NativeName& name,
                                      const platform::EntryIdentity& identity,
                                      const std::vector<Decided>& decisions) const;

private:
    // The files an update would write into the bot that another program holds, as failures.
    std::vector<UpdateFailure> held_files_of(const BotSummary& bot) const;

    std::filesystem::path root_;
    std::filesystem::path template_;
    std::shared_ptr<records::Ledger> ledger_;
};

}  // namespace morvane::bots
