// Everything the tool keeps about what it wrote into bots, in its own per-user data folder.
#pragma once

#include <filesystem>

#include "records/bot_records.h"
#include "records/source_hashes.h"

namespace morvane::records {

struct Ledger {
    // Keeps nothing on disk; for tools and tests that have no data folder.
    Ledger() : bots({}) {}
    explicit Ledger(const std::filesystem::path& folder)
        : bots(folder / "bots"), sources(folder / "source-hashes.record") {}

    BotRecords bots;
    SourceHashes sources;
};

}  // namespace morvane::records
