// Bots out of the root and into it: the named bots into one zip, and archives and folders from
// anywhere as new bots.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <vector>

#include "archive/archive_export.h"
#include "archive/archive_import.h"
#include "bots/new_bot.h"
#include "progress.h"
#include "records/ledger.h"

namespace morvane::bots {

class BotSharing {
public:
    // `template_folder` tells what a bot looks like (see bot_markers).
    BotSharing(std::filesystem::path root, std::filesystem::path template_folder,
               std::shared_ptr<records::Ledger> ledger);

    // What tells that a folder of an archive is a bot: a cave folder, or one of the template's
    // own entries.
    QStringList bot_markers() const;
    // The bots a folder from anywhere holds, read as an archive's layout is: the folder itself,
    // the bot inside a folder around it, or each bot of a folder of bots (in name order). None
    // where it holds no bot, with what its top held in `seen`; `error` where it is no folder.
    struct FolderBots {
        std::vector<std::filesystem::path> bots;
        QStringList seen;
        std::error_code error;
    };
    FolderBots folder_bots(const std::filesystem::path& from) const;
    // Whether `folder` is the bot root or holds it: such a folder is never imported.
    bool holds_the_root(const std::filesystem::path& folder) const;
    // What the rules for anything that comes in refuse in the folder `from` (see
    // archive::check_folder); asked before `import_folder`. TemplateMissing-like: an error where
    // `from` is no folder.
    archive::ImportFailure check_import_folder(const std::filesystem::path& from,
                                               Progress* progress = nullptr) const;
    // Copies the folder `from` (from anywhere) into a new bot of the typed name, as a duplicate
    // copies, without a record: to the next update its files are the user's own. TemplateMissing:
    // `from` is no folder.
    CreateResult import_folder(const std::filesystem::path& from, const QString& typed_name,
                               Progress* progress = nullptr) const;
    // Unpacks an archive into the root's hidden import folder (see archive::unpack).
    archive::UnpackResult unpack(const std::filesystem::path& archive,
                                 const archive::ImportLimits& limits = {},
                                 Progress* progress = nullptr) const;
    // The unpacked bot `bot` becomes the bot of the typed name, never over an entry; its files
    // get no record.
    CreateResult place(archive::Unpacked& unpacked, std::size_t bot,
                       const QString& typed_name) const;
    // The bots an import just made, as one command for the undo (an import of many bots places
    // them one by one).
    void keep_imported_for_undo(const std::vector<std::filesystem::path>& names) const;
    // The named bots into one zip at `target` (see archive::export_bots). `with_records`: to
    // move them to another PC, with what the tool wrote into each (its record, and the versions
    // it names), so that there an update merges a user's change as it would have here.
    archive::ExportResult export_bots(const std::vector<std::filesystem::path>& names,
                                      const std::filesystem::path& target,
                                      Progress* progress = nullptr,
                                      bool with_records = false) const;

private:
    // The named bots' records and their versions, as files of the zip's tool folder.
    std::vector<archive::ToolFile> travelling_files(
        const std::vector<std::filesystem::path>& names) const;
    std::filesystem::path folder_of(const std::filesystem::path& name) const {
        return root_ / name;
    }

    std::filesystem::path root_;
    std::filesystem::path template_;
    std::shared_ptr<records::Ledger> ledger_;
};

}  // namespace morvane::bots
