#include "cave_manager/cave_counts.h"

#include <algorithm>
#include <unordered_set>

#include "platform/folder.h"
#include "platform/path_text.h"
#include "records/bot_records.h"

namespace morvane::cave_manager {

namespace fs = std::filesystem;

CaveCounts::CaveCounts(std::vector<CaveBot> bots, CaveSnapshot snapshot)
    : bots_(std::move(bots)), snapshot_(std::move(snapshot)) {
    for (CaveBot& bot : bots_) {
        if (!bot.identity) {
            bot.identity = records::bot_identity(bot.target.parent_path());
        }
    }
    for (const CaveCategory& category : snapshot_) {
        std::vector<platform::NativeName>& keys = file_keys_.emplace_back();
        for (const fs::path& file : category.files) {
            keys.push_back(platform::name_key(file.native()));
        }
    }
    missing_.assign(bots_.size(), std::vector<std::size_t>(snapshot_.size(), 0));
    counted_.assign(bots_.size(), platform::FileStamp{});
    for (std::size_t bot = 0; bot < bots_.size(); ++bot) {
        count(bot);
    }
}

BarCount CaveCounts::bar(std::size_t category) const {
    BarCount bar;
    bar.total = snapshot_[category].files.size();
    for (const std::vector<std::size_t>& bot : missing_) {
        bar.whole_bots += bot[category] == 0 ? 1 : 0;
    }
    bar.complete = bar.whole_bots == bots_.size();
    if (bots_.size() == 1) {
        bar.present = bar.total - missing_.front()[category];
    }
    return bar;
}

std::vector<std::size_t> CaveCounts::to_press(const QString& category) const {
    const CaveCategory* pressed = find_category(snapshot_, category);
    std::vector<bool> whole;
    for (std::size_t bot = 0; bot < bots_.size(); ++bot) {
        whole.push_back(lacks_nothing(bot, pressed));
    }
    const bool whole_everywhere = std::all_of(whole.begin(), whole.end(), [](bool b) { return b; });
    std::vector<std::size_t> bots;
    for (std::size_t bot = 0; bot < bots_.size(); ++bot) {
        if (whole_everywhere || !whole[bot]) {
            bots.push_back(bot);  // not where a toggle would clear it instead
        }
    }
    return bots;
}

void CaveCounts::count(std::size_t bot) {
    // The bot's cave folder listed once: a bot's share costs its own entries and a lookup per
    // category file, whatever the other bots hold.
    const platform::Result<platform::Folder> target = platform::Folder::open(bots_[bot].target);
    counted_[bot] = target ? target->own_state().stamp : platform::FileStamp{};
    std::unordered_set<platform::NativeName> present;
    if (target) {
        for (platform::FolderEntry& entry : target->list().entries) {
            present.insert(platform::name_key(std::move(entry.name)));
        }
    }
    for (std::size_t category = 0; category < file_keys_.size(); ++category) {
        std::size_t missing = 0;
        for (const platform::NativeName& key : file_keys_[category]) {
            missing += present.contains(key) ? 0 : 1;
        }
        missing_[bot][category] = missing;
    }
}

bool CaveCounts::as_counted(std::size_t bot) const {
    // The count stands while the folder's entries are as they were counted.
    const platform::Result<platform::Folder> target = platform::Folder::open(bots_[bot].target);
    return target && target->own_state().stamp == counted_[bot];
}

bool CaveCounts::lacks_nothing(std::size_t bot, const CaveCategory* category) const {
    if (category == nullptr) {
        return true;
    }
    if (as_counted(bot)) {
        return missing_[bot][static_cast<std::size_t>(category - snapshot_.data())] == 0;
    }
    return falta_para(bots_[bot].target, snapshot_, category->name).empty();
}

void CaveCounts::recount(const std::vector<fs::path>& folders) {
    for (std::size_t bot = 0; bot < bots_.size(); ++bot) {
        const bool named =
            std::find(folders.begin(), folders.end(), bots_[bot].target) != folders.end();
        // A press counts its own bots already, where nothing changed since.
        if (named && !as_counted(bot)) {
            count(bot);
        }
    }
}

void CaveCounts::recount_category(const QString& category) {
    const CaveCategory* in_snapshot = find_category(snapshot_, category);
    if (in_snapshot == nullptr) {
        return;
    }
    const auto index = static_cast<std::size_t>(in_snapshot - snapshot_.data());
    for (std::size_t bot = 0; bot < bots_.size(); ++bot) {
        missing_[bot][index] = falta_para(bots_[bot].target, snapshot_, category).size();
    }
}

void CaveCounts::read_record(const records::BotRecords& records) {
    if (bots_.size() == 1) {
        record_ = records.read(bots_.front().target.parent_path());
    }
}

std::size_t CaveCounts::newer_in_library(std::size_t category,
                                         records::SourceHashes& sources) const {
    if (bots_.size() != 1) {
        return 0;
    }
    return cave_manager::newer_in_library(bots_.front().target, snapshot_[category], record_,
                                          sources);
}

bool CaveCounts::lost_a_bot() const {
    // Gone, or another folder under its name: a bot that is itself a link is the folder it
    // leads to.
    return std::any_of(bots_.begin(), bots_.end(), [](const CaveBot& bot) {
        return records::bot_identity(bot.target.parent_path()) != bot.identity;
    });
}

std::optional<std::size_t> CaveCounts::follow_rename(const fs::path& old_target,
                                                     const QString& name, fs::path target) {
    for (std::size_t bot = 0; bot < bots_.size(); ++bot) {
        if (bots_[bot].target == old_target) {
            bots_[bot].name = name;
            bots_[bot].target = std::move(target);
            count(bot);
            return bot;
        }
    }
    return std::nullopt;
}

}  // namespace morvane::cave_manager
