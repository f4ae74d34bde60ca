#include "cave_manager/cave_library.h"

#include <algorithm>

#include "name_order.h"
#include "platform/file_ops.h"
#include "platform/folder_handle.h"
#include "platform/folder_listing.h"
#include "platform/path_text.h"

namespace morvane::cave_manager {

namespace fs = std::filesystem;

namespace {

bool is_cave_file_name(const QString& name) {
    return name.endsWith(QStringLiteral(".cfg"), Qt::CaseInsensitive);
}

// The category's .cfg entries by their native names, in name order; none when the folder cannot
// be read.
std::vector<fs::path> cave_files_in(const fs::path& category_folder) {
    std::vector<fs::path> files;
    for (NamedEntry& named : in_name_order(
             platform::list_folder(category_folder, platform::OnReadError::ListNothing).entries)) {
        if (is_cave_file_name(named.text)) {
            files.emplace_back(std::move(named.entry.name));
        }
    }
    return files;
}

// "essenciais" first, names holding "5 ao 140" next, then the rest.
int sort_key(const QString& category) {
    if (is_essentials(category)) {
        return 0;
    }
    return category.toLower().contains(QStringLiteral("5 ao 140")) ? 1 : 2;
}

// Makes the cave folder inside a bot folder that is there; never the bot's own folder, which
// would bring back a bot that was deleted or renamed meanwhile.
std::error_code ensure_folder(const fs::path& folder) {
    if (platform::entry_kind(folder.parent_path()) != platform::EntryKind::Folder) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    std::error_code error = platform::make_folder(folder);
    if (platform::entry_kind(folder) == platform::EntryKind::Folder) {
        return {};  // made now, or there already
    }
    return error ? error : std::make_error_code(std::errc::not_a_directory);
}

// What a killed copy left in the target: its temporary files, never a cave file.
void clear_unfinished_copies(const fs::path& target) {
    for (const platform::FolderEntry& entry :
         platform::list_folder(target, platform::OnReadError::KeepWhatWasRead).entries) {
        if (entry.kind == platform::EntryKind::File &&
            platform::is_unfinished_copy_name(entry.name)) {
            platform::remove_file(target / entry.name);
        }
    }
}

ToggleResult failure(const fs::path& file, std::error_code error) {
    return {platform::to_qstring(file), error};
}

// A cave file's path inside its bot.
fs::path in_bot(const fs::path& target, const fs::path& name) {
    return target.filename() / name;
}

// Keeps the copies made as files the tool wrote: a copy has its source's size and time, so
// another stamp is an entry that appeared under the name meanwhile, not the tool's.
void record_copies(records::Ledger& ledger, const fs::path& target, const CaveCategory& category,
                   const std::vector<fs::path>& copied) {
    const fs::path bot_folder = target.parent_path();
    const fs::path library_folder = records::record_key(category.folder);
    records::FileTable record = ledger.bots.read(bot_folder);
    for (const fs::path& name : copied) {
        const fs::path source_file = library_folder / name;
        const std::optional<platform::FileStamp> source = platform::file_stamp(source_file);
        if (!source || platform::file_stamp(target / name) != source) {
            continue;
        }
        if (std::optional<QByteArray> hash =
                ledger.sources.hash_at(source_file.native(), *source)) {
            record[in_bot(target, name).native()] = {*source, std::move(*hash)};
        }
    }
    ledger.bots.write(bot_folder, std::move(record));
    ledger.sources.save();
}

void forget_removed(records::Ledger& ledger, const fs::path& target,
                    const std::vector<fs::path>& removed) {
    const fs::path bot_folder = target.parent_path();
    records::FileTable record = ledger.bots.read(bot_folder);
    std::size_t forgotten = 0;
    for (const fs::path& name : removed) {
        forgotten += record.erase(in_bot(target, name).native());
    }
    if (forgotten > 0) {
        ledger.bots.write(bot_folder, std::move(record));
    }
}

ToggleResult complete_category(const fs::path& target, const CaveCategory& category,
                               const std::vector<fs::path>& missing, records::Ledger* ledger,
                               const std::function<bool()>& interrupted) {
    if (std::error_code error = ensure_folder(target)) {
        return failure(target.filename(), error);
    }
    ToggleResult result;
    std::vector<fs::path> copied;
    for (const fs::path& name : missing) {
        // Never over an entry: one that appeared since the check above is left as it is.
        if (std::error_code error =
                platform::copy_file_whole(category.folder / name, target / name, interrupted)) {
            result = failure(name, error);
            break;
        }
        copied.push_back(name);
    }
    if (ledger != nullptr && !copied.empty()) {
        record_copies(*ledger, target, category, copied);
    }
    return result;
}

ToggleResult clear_category(const fs::path& target, const CaveCategory& category,
                            records::Ledger* ledger) {
    ToggleResult result;
    std::vector<fs::path> removed;  // or not there: gone all the same
    {
        const platform::FolderHandle folder(target);
        for (const fs::path& name : category.files) {
            // Removes a link itself, never what it leads to; one not there is gone all the
            // same. A folder of that name counts as present but is not removed: the toggle
            // stops at it.
            if (std::error_code error = folder.remove_file(name);
                error && error != std::errc::no_such_file_or_directory) {
                result = failure(name, error);
                break;
            }
            removed.push_back(name);
        }
    }
    if (ledger != nullptr) {
        forget_removed(*ledger, target, removed);
    }
    return result;
}

}  // namespace

bool is_essentials(const QString& category) {
    return category.toLower() == QStringLiteral("essenciais");
}

const CaveCategory* find_category(const CaveSnapshot& snapshot, const QString& name) {
    const auto found = std::find_if(snapshot.begin(), snapshot.end(),
                                    [&](const CaveCategory& c) { return c.name == name; });
    return found == snapshot.end() ? nullptr : &*found;
}

CaveSnapshot take_snapshot(const fs::path& library_root) {
    CaveSnapshot snapshot;
    for (NamedEntry& named : in_name_order(
             platform::list_folder(library_root, platform::OnReadError::KeepWhatWasRead).entries,
             sort_key)) {
        if (named.entry.leads_to_folder) {
            const fs::path folder = library_root / named.entry.name;
            snapshot.push_back({std::move(named.text), folder, cave_files_in(folder)});
        }
    }
    return snapshot;
}

fs::path target_folder(const fs::path& bot_folder) {
    return bot_folder / "cavebot_configs";
}

bool has_target_folder(const fs::path& bot_folder) {
    return platform::entry_present(target_folder(bot_folder));
}

std::vector<fs::path> falta_para(const fs::path& target, const CaveSnapshot& snapshot,
                                 const QString& category) {
    std::vector<fs::path> missing;
    if (const CaveCategory* found = find_category(snapshot, category)) {
        const platform::FolderHandle folder(target);
        for (const fs::path& file : found->files) {
            if (folder.kind_of(file) == platform::EntryKind::Absent) {
                missing.push_back(file);
            }
        }
    }
    return missing;
}

bool is_complete(const fs::path& target, const CaveSnapshot& snapshot, const QString& category) {
    return falta_para(target, snapshot, category).empty();
}

ToggleResult toggle_category(const fs::path& target, const CaveSnapshot& snapshot,
                             const QString& category, records::Ledger* ledger,
                             const std::function<bool()>& interrupted) {
    const CaveCategory* found = find_category(snapshot, category);
    if (found == nullptr) {
        return {};
    }
    clear_unfinished_copies(target);
    const std::vector<fs::path> missing = falta_para(target, snapshot, category);
    return missing.empty() ? clear_category(target, *found, ledger)
                           : complete_category(target, *found, missing, ledger, interrupted);
}

std::size_t newer_in_library(const fs::path& target, const CaveCategory& category,
                             const records::FileTable& record, records::SourceHashes& hashes) {
    std::size_t newer = 0;
    const fs::path library_folder = records::record_key(category.folder);
    for (const fs::path& name : category.files) {
        const auto recorded = record.find(in_bot(target, name).native());
        if (recorded == record.end() || !platform::entry_present(target / name)) {
            continue;
        }
        const std::optional<records::RecordedFile> now = hashes.current(library_folder / name);
        newer += now && now->sha256 != recorded->second.sha256 ? 1 : 0;
    }
    return newer;
}

}  // namespace morvane::cave_manager
