// What the tool wrote into each bot, kept in the tool's own data folder, never inside a bot: a
// new bot stays an exact copy of its template. A record that is missing, damaged or about
// another folder (a bot renamed outside the tool, another folder under the old name) reads as
// none, and never stands in the way of a command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "records/record_file.h"

namespace morvane::records {

class BotRecords {
public:
    // An empty `folder` keeps no records: every bot reads as having none.
    explicit BotRecords(std::filesystem::path folder);

    // The files of the bot in `bot_folder` as the tool wrote them, by path inside the bot.
    FileTable read(const std::filesystem::path& bot_folder) const;
    std::error_code write(const std::filesystem::path& bot_folder, FileTable files) const;

    // After the tool renamed the bot in `from` to `to`: its record goes with it.
    void move(const std::filesystem::path& from, const std::filesystem::path& to) const;
    // After the tool copied the bot in `from` to `to`, times and all: the copy's files are as
    // the tool wrote them exactly where the original's are.
    void copy(const std::filesystem::path& from, const std::filesystem::path& to) const;
    void forget(const std::filesystem::path& bot_folder) const;

private:
    std::filesystem::path file_of(const std::filesystem::path& bot_folder) const;
    std::filesystem::path folder_;
};

// The time a record keeps for a file whose stamp was too new to vouch for its content: no file
// has it, so the file is always read.
inline constexpr std::int64_t kUnsettled = INT64_MIN;

// A folder as records name it: absolute, with "." and ".." taken out.
std::filesystem::path record_key(const std::filesystem::path& folder);

}  // namespace morvane::records
