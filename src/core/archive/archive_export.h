// Writes bots into one zip, each bot its own top folder: content, modification times and
// permission bits kept, links stored as links and never followed, names in UTF-8 marked so. The
// zip is written beside its target and takes the target's name only once whole.
#pragma once

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "progress.h"

namespace morvane::archive {

enum class ExportOutcome { Written, Failed, Cancelled };

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::Failed;
    QString entry;  // the bot's entry that could not be read ("bot/x.cfg"); empty: the zip itself
    std::error_code error;
    QString detail;  // libarchive's own words, where it refused
};

// A file of the tool's own in the zip's tool folder (see bot_layout.h): its name there ("a/b"),
// and its content, read as it is written (nullopt: left out).
struct ToolFile {
    QString name;
    std::function<std::optional<QByteArray>()> content;
};

// The bots `names` of `root`, in that order, then `tool_files`. The progress counts files; a stop,
// like a failure, leaves no zip (and the target as it was). The zip is written beside the target
// under a name written down in a journal in `journals` first, so that a run cut short leaves
// nothing there past the next start.
ExportResult export_bots(const std::filesystem::path& root,
                         const std::vector<std::filesystem::path>& names,
                         const std::filesystem::path& target, const std::filesystem::path& journals,
                         Progress* progress = nullptr,
                         const std::vector<ToolFile>& tool_files = {});

}  // namespace morvane::archive
