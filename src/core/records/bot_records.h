// What the tool wrote into each bot, kept in the tool's own data folder, never inside a bot: a
// new bot stays an exact copy of its template. A record that is missing, damaged or about
// another folder (a bot renamed outside the tool, another folder under the old name) reads as
// none, and never stands in the way of a command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "records/record_file.h"
#include "records/version_store.h"

namespace morvane::records {

class BotRecords {
public:
    // An empty `folder` keeps no records: every bot reads as having none.
    explicit BotRecords(std::filesystem::path folder);

    // The files of the bot in `bot_folder` (the very folder `identity` names) as the tool wrote
    // them, by path inside the bot.
    FileTable read(const std::filesystem::path& bot_folder,
                   const platform::EntryIdentity& identity) const;
    // The same for the folder that is at `bot_folder` now.
    FileTable read(const std::filesystem::path& bot_folder) const;
    std::error_code write(const std::filesystem::path& bot_folder,
                          const platform::EntryIdentity& identity, FileTable files) const;

    // After the tool renamed the bot in `from` to `to`: its record goes with it.
    void move(const std::filesystem::path& from, const std::filesystem::path& to) const;
    // After the bot in `bot_folder` went for good.
    void forget(const std::filesystem::path& bot_folder) const;
    // Every hash a record names: the versions the bots still come from.
    Hashes referenced_hashes() const;
    // Drops the records of bots that are no longer there (but those of `keep`, bots the undo may
    // put back) and what writes cut short by a crash left beside them.
    void prune(const std::vector<std::filesystem::path>& keep = {}) const;

private:
    std::filesystem::path file_of(const std::filesystem::path& bot_folder) const;
    std::filesystem::path folder_;
    mutable std::mutex mutex_;  // a pruning in the background meets the commands' writes
};

// The identity of the folder a bot's path leads to now (a bot that is a link: the folder it
// leads to); nullopt where there is none.
std::optional<platform::EntryIdentity> bot_identity(const std::filesystem::path& bot_folder);

// The time a record keeps for a file whose stamp was too new to vouch for its content: no file
// has it, so the file is always read.
inline constexpr std::int64_t kUnsettled = INT64_MIN;

// A folder as records name it: absolute, with "." and ".." taken out.
std::filesystem::path record_key(const std::filesystem::path& folder);

}  // namespace morvane::records
