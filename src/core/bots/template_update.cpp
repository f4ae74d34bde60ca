#include "bots/template_update.h"

#include <algorithm>
#include <set>

#include "diagnostics.h"
#include "platform/error_text.h"
#include "platform/folder_listing.h"
#include "platform/path_text.h"

namespace morvane::bots {

namespace fs = std::filesystem;

namespace {

struct SourceFile {
    fs::path relative;
    fs::path absolute;
};

// Every regular file under `root`, by its path inside it. Links are not followed.
std::vector<SourceFile> files_under(const fs::path& root) {
    std::vector<SourceFile> files;
    std::vector<fs::path> pending = {fs::path()};
    while (!pending.empty()) {
        const fs::path relative = std::move(pending.back());
        pending.pop_back();
        for (const platform::FolderEntry& entry :
             platform::list_folder(root / relative, platform::OnReadError::KeepWhatWasRead)
                 .entries) {
            if (entry.kind == platform::EntryKind::Folder) {
                pending.push_back(relative / entry.name);
            } else if (entry.kind == platform::EntryKind::File) {
                files.push_back({relative / entry.name, root / relative / entry.name});
            }
        }
    }
    return files;
}

// The library's files of each category the bot holds any file of, where the bot reads them.
std::vector<SourceFile> held_cave_files(const fs::path& bot_folder,
                                        const cave_manager::CaveSnapshot& caves) {
    const fs::path target = cave_manager::target_folder(bot_folder);
    std::vector<SourceFile> files;
    for (const cave_manager::CaveCategory& category : caves) {
        const bool held = std::any_of(
            category.files.begin(), category.files.end(),
            [&](const fs::path& file) { return platform::entry_present(target / file); });
        if (held) {
            const fs::path library_folder = records::record_key(category.folder);
            for (const fs::path& file : category.files) {
                files.push_back({target.filename() / file, library_folder / file});
            }
        }
    }
    return files;
}

PlannedFile new_version_of(SourceFile source, records::Ledger& ledger) {
    PlannedFile planned{
        std::move(source.relative), std::move(source.absolute), UpdateAction::Keep, {}, {}};
    if (std::optional<records::RecordedFile> now = ledger.sources.current(planned.source)) {
        planned.new_version = std::move(*now);
    } else {
        planned.action = UpdateAction::Unreadable;
    }
    return planned;
}

// What the bot holds under the name, compared with the new version and the record.
void judge(PlannedFile& planned, const fs::path& in_bot, const records::FileTable& record) {
    const std::optional<platform::FileStamp> stamp = platform::file_stamp(in_bot);
    if (!stamp) {
        // Nothing there, or a folder, a link or such under a file's name.
        planned.action = platform::entry_kind(in_bot) == platform::EntryKind::Absent
                             ? UpdateAction::Add
                             : UpdateAction::Keep;
        return;
    }
    const auto recorded = record.find(planned.relative.native());
    const bool known = recorded != record.end();
    // Where size and time are as recorded, the content is: only files of unknown state are read.
    if (known && recorded->second.stamp == *stamp) {
        planned.in_bot = recorded->second;
    } else if (const std::optional<platform::FileDigest> digest = platform::file_digest(in_bot)) {
        planned.in_bot = {digest->stamp, digest->sha256};
    } else {
        planned.action = UpdateAction::Keep;
        return;
    }
    if (planned.in_bot.sha256 == planned.new_version.sha256) {
        planned.action = UpdateAction::RecordOnly;
    } else if (known && recorded->second.sha256 == planned.in_bot.sha256) {
        planned.action = UpdateAction::Replace;
    } else if (known && recorded->second.sha256 == planned.new_version.sha256) {
        // As configuration files are treated: the user's version stays, and with nothing new
        // to merge into it there is nothing to say about it.
        planned.action = UpdateAction::Current;
    } else {
        planned.action = UpdateAction::Keep;
    }
}

// Copies the new version in: beside a file of the name that the tool may replace, else where
// nothing is, never over anything.
std::error_code write_new_version(const PlannedFile& file, const fs::path& in_bot) {
    if (file.action == UpdateAction::Add) {
        if (std::error_code error = platform::make_folders(in_bot.parent_path())) {
            return error;
        }
        return platform::copy_file_whole(file.source, in_bot);
    }
    return platform::replace_file_whole(file.source, in_bot);
}

}  // namespace

std::size_t BotUpdate::count(UpdateAction action) const {
    return static_cast<std::size_t>(std::count_if(
        files.begin(), files.end(), [action](const PlannedFile& f) { return f.action == action; }));
}

std::vector<fs::path> BotUpdate::kept() const {
    std::vector<fs::path> kept;
    for (const PlannedFile& file : files) {
        if (file.action == UpdateAction::Keep) {
            kept.push_back(file.relative);
        }
    }
    return kept;
}

UpdateSources read_sources(const fs::path& template_folder, const cave_manager::CaveSnapshot& caves,
                           records::Ledger& ledger) {
    UpdateSources sources{{}, caves};
    for (SourceFile& file : files_under(records::record_key(template_folder))) {
        sources.template_files.push_back(new_version_of(std::move(file), ledger));
    }
    return sources;
}

BotUpdate plan_update(const fs::path& name, const fs::path& folder, const UpdateSources& sources,
                      records::Ledger& ledger) {
    BotUpdate update{name, folder, sources.template_files, {}, ledger.bots.read(folder)};
    std::set<fs::path::string_type> planned_paths;
    for (const PlannedFile& file : update.files) {
        planned_paths.insert(file.relative.native());
    }
    // The template's own file of a name comes first.
    for (SourceFile& cave : held_cave_files(folder, sources.caves)) {
        if (planned_paths.insert(cave.relative.native()).second) {
            update.files.push_back(new_version_of(std::move(cave), ledger));
        }
    }
    for (PlannedFile& planned : update.files) {
        if (planned.action != UpdateAction::Unreadable) {
            judge(planned, folder / planned.relative, update.record);
        }
    }
    for (const auto& [path, recorded] : update.record) {
        if (!planned_paths.contains(path) &&
            platform::entry_kind(folder / path) == platform::EntryKind::File) {
            update.dropped.emplace_back(path);
        }
    }
    std::sort(update.dropped.begin(), update.dropped.end());
    return update;
}

std::vector<UpdateFailure> apply_update(const BotUpdate& update, records::Ledger& ledger) {
    std::vector<UpdateFailure> failures;
    if (platform::entry_kind(update.folder) != platform::EntryKind::Folder) {
        return failures;  // deleted or renamed since the question: nothing of it is made again
    }
    records::FileTable record = update.record;
    for (const PlannedFile& file : update.files) {
        const fs::path in_bot = update.folder / file.relative;
        switch (file.action) {
            case UpdateAction::Keep:
            case UpdateAction::Current:
                continue;
            case UpdateAction::Unreadable:
                failures.push_back({file.relative, std::make_error_code(std::errc::io_error)});
                continue;
            case UpdateAction::RecordOnly:
                record[file.relative.native()] = file.in_bot;
                continue;
            case UpdateAction::Replace: {
                // Only what is still exactly what the tool wrote is replaced.
                const std::optional<platform::FileDigest> now = platform::file_digest(in_bot);
                if (!now || now->sha256 != file.in_bot.sha256) {
                    failures.push_back({file.relative, {}, true});
                    continue;
                }
                break;
            }
            case UpdateAction::Add:
                break;
        }
        if (std::error_code error = write_new_version(file, in_bot)) {
            failures.push_back({file.relative, error});
            continue;
        }
        // The copy keeps the source's size and time; any other stamp is not the planned version
        // (changed meanwhile, or somebody else's file that appeared under the name).
        if (platform::file_stamp(in_bot) == file.new_version.stamp) {
            record[file.relative.native()] = file.new_version;
        }
    }
    if (std::error_code error = ledger.bots.write(update.folder, std::move(record))) {
        diagnostics::failure("apply_update", platform::to_qstring(update.folder) +
                                                 QStringLiteral(": ") +
                                                 platform::error_text(error));
    }
    return failures;
}

}  // namespace morvane::bots
