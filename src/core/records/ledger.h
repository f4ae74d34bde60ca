// Everything the tool keeps about what it wrote into bots, in its own per-user data folder.
#pragma once

#include <filesystem>

#include "records/bot_records.h"
#include "records/source_hashes.h"
#include "records/version_store.h"
#include "records/work_folders.h"

namespace morvane::records {

struct Ledger {
    // Keeps nothing on disk; for tools and tests that have no data folder.
    Ledger() : bots({}), versions({}), work({}) {}
    explicit Ledger(const std::filesystem::path& folder)
        : bots(folder / "bots"),
          sources(folder / "source-hashes.record"),
          versions(folder / "versions"),
          work(folder / "work") {}

    // Removes the versions no bot's record refers to any more (of those older than
    // `keep_younger_than`: see VersionStore::remove_all_but).
    void prune_versions(std::chrono::seconds keep_younger_than = std::chrono::minutes(10)) const {
        versions.remove_all_but(bots.referenced_hashes(), keep_younger_than);
    }

    BotRecords bots;
    SourceHashes sources;
    VersionStore versions;
    WorkFolders work;
};

}  // namespace morvane::records
