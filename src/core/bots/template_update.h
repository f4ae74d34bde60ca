// Bringing bots up to the template and the cave library as they are now, the way package managers
// treat configuration files: a file is replaced only where the bot still holds exactly what the
// tool wrote there; a file the user changed is kept and named.
#pragma once

#include <QByteArray>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cave_manager/cave_library.h"
#include "records/ledger.h"

namespace morvane::bots {

enum class UpdateAction {
    Add,         // absent in the bot: copied in
    Replace,     // as the tool wrote it, and the new version differs
    Keep,        // changed by the user, or unknown and different: left as it is, and named
    Current,     // changed by the user, and the source has nothing new since: left unnamed
    RecordOnly,  // the same as the new version
    Unreadable,  // the new version cannot be read
};

struct PlannedFile {
    std::filesystem::path relative;  // inside the bot
    std::filesystem::path source;    // the new version
    UpdateAction action = UpdateAction::Keep;
    records::RecordedFile new_version;
    records::RecordedFile in_bot;  // as the bot holds it, where it holds a file
};

struct BotUpdate {
    std::filesystem::path name;  // the bot's folder name
    std::filesystem::path folder;
    std::vector<PlannedFile> files;
    std::vector<std::filesystem::path> dropped;  // the tool wrote them; no source has them now
    records::FileTable record;                   // as it was read

    std::size_t count(UpdateAction action) const;
    std::vector<std::filesystem::path> kept() const;
};

// The new versions: the template's files, read once for every bot of an update, and the
// categories of the library, of which each bot gets those it holds any file of (in its cave
// folder).
struct UpdateSources {
    std::vector<PlannedFile> template_files;
    const cave_manager::CaveSnapshot& caves;
};

// `template_folder` must exist; `caves` must outlive the result.
UpdateSources read_sources(const std::filesystem::path& template_folder,
                           const cave_manager::CaveSnapshot& caves, records::Ledger& ledger);

// Reads the bot and decides file by file; changes nothing in it.
BotUpdate plan_update(const std::filesystem::path& name, const std::filesystem::path& folder,
                      const UpdateSources& sources, records::Ledger& ledger);

struct UpdateFailure {
    std::filesystem::path file;  // inside the bot
    std::error_code error;
    bool changed_meanwhile = false;  // the user changed it after the plan: kept
};

// Carries out the plan, re-checking each file it replaces first, and records what it wrote. A bot
// whose folder is gone meanwhile is left alone.
std::vector<UpdateFailure> apply_update(const BotUpdate& update, records::Ledger& ledger);

}  // namespace morvane::bots
