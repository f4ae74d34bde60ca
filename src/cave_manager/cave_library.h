// The cave library (one folder per category of .cfg files) and a bot's state against it.
#pragma once

#include <QString>
#include <QStringList>
#include <compare>
#include <filesystem>
#include <system_error>
#include <vector>

namespace morvane::caves {

struct CaveCategory {
    QString name;
    std::filesystem::path folder;
    QStringList files;  // the *.cfg entries, matched without regard to case, in name order
};

// Read once when a cave window opens; presence in the bot is read from the disk every time.
using CaveSnapshot = std::vector<CaveCategory>;

// "essenciais" first, names holding "5 ao 140" next, then the rest, each case-blind.
struct CategoryKey {
    int tier;
    std::vector<char32_t> lowered_name;
    auto operator<=>(const CategoryKey&) const = default;
};
CategoryKey sort_key(const QString& category);

// The categories in key order. A missing root has none; a category that cannot be read has no
// files.
CaveSnapshot take_snapshot(const std::filesystem::path& library_root);

// The folder of a bot where the game client's bot reads its cave files.
std::filesystem::path target_folder(const std::filesystem::path& bot_folder);

// The category's files of which no entry of the same name is in the target, in snapshot order.
// A category not in the snapshot lacks nothing.
QStringList falta_para(const std::filesystem::path& target, const CaveSnapshot& snapshot,
                       const QString& category);

bool is_complete(const std::filesystem::path& target, const CaveSnapshot& snapshot,
                 const QString& category);

struct ToggleResult {
    QString failed_file;  // where the toggle stopped; the files before it stay handled
    std::error_code error;

    bool ok() const { return !error; }
};

// Completes an incomplete category (copying only what is missing, never overwriting) or removes
// every file of a complete one from the target.
ToggleResult toggle_category(const std::filesystem::path& target, const CaveSnapshot& snapshot,
                             const QString& category);

}  // namespace morvane::caves
