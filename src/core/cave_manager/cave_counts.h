// What a cave manager shows, counted from the disk: for each of its bots and each category of the
// library, how many of the category's files the bot's cave folder lacks. A bot's folder is listed
// once per count, and counted again only where its entries changed since.
#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "cave_manager/cave_library.h"
#include "platform/file_stamp.h"
#include "records/ledger.h"

namespace morvane::cave_manager {

// One bot a cave manager switches caves in: its name and its cave folder. It is known by what its
// folder was when the manager opened.
struct CaveBot {
    QString name;
    std::filesystem::path target;
    std::optional<platform::EntryIdentity> identity = {};
};

// A category's bar: green where every bot holds it whole.
struct BarCount {
    bool complete = false;
    std::size_t whole_bots = 0;  // the bots that hold every file of it
    std::size_t present = 0;     // with one bot: the files of it that bot holds
    std::size_t total = 0;       // the category's files
};

class CaveCounts {
public:
    // Counts every bot; a bot given without its identity is known by its folder's of now.
    CaveCounts(std::vector<CaveBot> bots, CaveSnapshot snapshot);

    const CaveSnapshot& snapshot() const { return snapshot_; }
    const std::vector<CaveBot>& bots() const { return bots_; }
    BarCount bar(std::size_t category) const;

    // The bots a press on `category` switches, all in one direction: the category is completed
    // where it is not whole, unless it is whole everywhere, and then cleared from every bot.
    std::vector<std::size_t> to_press(const QString& category) const;

    // The bot counted again from the disk.
    void count(std::size_t bot);
    // The bots whose cave folder is one of `folders` counted again, where it changed since.
    void recount(const std::vector<std::filesystem::path>& folders);
    // Every bot counted again for the one category.
    void recount_category(const QString& category);

    // With one bot, its record read again, for `newer_in_library`.
    void read_record(const records::BotRecords& records);
    // With one bot, how many of the category's files it holds as the tool wrote them where the
    // library now has another version.
    std::size_t newer_in_library(std::size_t category, records::SourceHashes& sources) const;

    // Whether one of the bots' folders is gone, or another stands under its name.
    bool lost_a_bot() const;
    // After the tool renamed a bot: the bot whose cave folder was `old_target` under its new name
    // and folder, counted again; nullopt where none of the bots is that one.
    std::optional<std::size_t> follow_rename(const std::filesystem::path& old_target,
                                             const QString& name, std::filesystem::path target);

private:
    // Whether the bot's cave folder is as it was when its share was counted.
    bool as_counted(std::size_t bot) const;
    // Whether the bot holds every file of `category` (none: nothing to lack), from its count
    // where its folder is as counted.
    bool lacks_nothing(std::size_t bot, const CaveCategory* category) const;

    std::vector<CaveBot> bots_;
    CaveSnapshot snapshot_;
    std::vector<std::vector<platform::NativeName>> file_keys_;  // of each category's files
    std::vector<std::vector<std::size_t>> missing_;  // [bot][category]: files the bot lacks
    std::vector<platform::FileStamp> counted_;       // each bot's cave folder when it was counted
    records::FileTable record_;  // of a manager's one bot, as the disk last said
};

}  // namespace morvane::cave_manager
