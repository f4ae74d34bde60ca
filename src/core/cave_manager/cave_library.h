// The cave library (one folder per category of .cfg files) and a bot's state against it.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/trash.h"
#include "progress.h"
#include "records/ledger.h"
#include "writer/bot_writer.h"

namespace morvane::cave_manager {

struct CaveCategory {
    QString name;
    std::filesystem::path folder;
    // The *.cfg entries by their exact native names, matched without regard to case, in name
    // order.
    std::vector<std::filesystem::path> files;
};

// Read once when a cave window opens; presence in the bot is read from the disk every time.
using CaveSnapshot = std::vector<CaveCategory>;

// The category that comes first and is set apart by a line: "essenciais", in any case.
bool is_essentials(const QString& category);

// The categories in their order: "essenciais" first, names holding "5 ao 140" next, then the
// rest, each case-blind. A missing root has none; a category that cannot be read has no files.
CaveSnapshot take_snapshot(const std::filesystem::path& library_root);

// The category of that name in the snapshot, or nullptr.
const CaveCategory* find_category(const CaveSnapshot& snapshot, const QString& name);

// The folder of a bot where the game client's bot reads its cave files.
std::filesystem::path target_folder(const std::filesystem::path& bot_folder);

// The bot has an entry named cavebot_configs (a plain file of that name counts: the window opens
// and its toggles fail).
bool has_target_folder(const std::filesystem::path& bot_folder);

// The category's files of which no entry of the same name is in the target, in snapshot order.
// A category not in the snapshot lacks nothing.
std::vector<std::filesystem::path> falta_para(const std::filesystem::path& target,
                                              const CaveSnapshot& snapshot,
                                              const QString& category);

struct ToggleResult {
    QString failed_file;  // where the toggle stopped; the files before it stay handled
    std::error_code error;
    // Switched off, files the user had changed: moved to the trash, or kept where no trash
    // could take them; the category leaves the bot all the same, and nothing they wrote is lost.
    std::vector<std::filesystem::path> trashed;
    std::vector<std::filesystem::path> kept;
    // The files copied in or removed (trashed ones too): where it stopped, what did change.
    std::vector<std::filesystem::path> changed;

    bool ok() const { return !error; }
};

struct ToggleOptions {
    // The bot's folder as it was seen (a window's bot, when it opened): another folder under its
    // name is left alone.
    std::optional<platform::EntryIdentity> bot;
    const platform::Trash* trash = nullptr;  // where the user's changed files go; none: kept
    // The writer's seam (see writer::BotWriter::seam).
    std::function<bool(writer::Moment moment, const platform::NativeName& relative)> seam;
};

// Completes an incomplete category (copying only what is missing, never overwriting) or removes
// every file of a complete one from the target (none while another program holds any of them:
// the first is named, in_use_error): the files exactly as the tool wrote them (or as
// the library has them), a file the user changed into the trash. Every write goes through the
// bot's writer: a cave folder that is a link is refused, and the bot's own folder is never made.
// Clears first what a killed copy left there. The `ledger`, when given, keeps the files copied as
// written by the tool, and forgets those removed.
ToggleResult toggle_category(const std::filesystem::path& target, const CaveSnapshot& snapshot,
                             const QString& category, records::Ledger* ledger = nullptr,
                             const ToggleOptions& options = {});

// One bot of a press: its target folder, and the bot's folder as it was seen.
struct BotTarget {
    std::filesystem::path target;
    std::optional<platform::EntryIdentity> identity;
};

// The same toggle in each bot (options.bot aside: each bot's own identity counts), durable at its
// end: every file copied in, in every bot, is written beside its place first, and one flush puts
// them all on the disk before any takes a name the game reads. The progress counts bots; a stop
// leaves the bots after it as they were (the results end there).
std::vector<ToggleResult> toggle_in_bots(const std::vector<BotTarget>& bots,
                                         const CaveSnapshot& snapshot, const QString& category,
                                         records::Ledger* ledger, const ToggleOptions& options,
                                         Progress* progress = nullptr);

// How many of the category's files the bot holds as the tool copied them from an older version
// of the library (by the bot's `record`).
std::size_t newer_in_library(const std::filesystem::path& target, const CaveCategory& category,
                             const records::FileTable& record, records::SourceHashes& hashes);

}  // namespace morvane::cave_manager
