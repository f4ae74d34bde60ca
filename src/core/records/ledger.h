// Everything the tool keeps about what it wrote into bots, in its own per-user data folder.
#pragma once

#include <filesystem>

#include "records/bot_records.h"
#include "records/source_hashes.h"
#include "records/undo_log.h"
#include "records/version_store.h"
#include "records/work_folders.h"

namespace morvane::records {

struct Ledger {
    // Keeps nothing on disk; for tools and tests that have no data folder.
    Ledger() : bots({}), versions({}), work({}), undo({}) {}
    // `undo_entries`: how many commands the undo keeps (none: nothing is recorded for it).
    explicit Ledger(const std::filesystem::path& data_folder,
                    std::size_t undo_entries = kMostUndoEntries)
        : folder(data_folder),
          journals(data_folder / "journal"),
          bots(data_folder / "bots"),
          sources(data_folder / "source-hashes.record"),
          versions(data_folder / "versions"),
          work(data_folder / "work"),
          undo(data_folder / "undo", undo_entries) {}

    // Removes the versions no bot's record nor the undo refers to any more (of those older than
    // `keep_younger_than`: see VersionStore::remove_all_but).
    void prune_versions(std::chrono::seconds keep_younger_than = std::chrono::minutes(10)) const {
        Hashes referenced = bots.referenced_hashes();
        referenced.merge(undo.hashes());
        versions.remove_all_but(referenced, keep_younger_than);
    }

    std::filesystem::path folder;    // empty: nothing kept on disk
    std::filesystem::path journals;  // the writer's journals (see writer::Journal)
    BotRecords bots;
    SourceHashes sources;
    VersionStore versions;
    WorkFolders work;
    UndoLog undo;
};

}  // namespace morvane::records
