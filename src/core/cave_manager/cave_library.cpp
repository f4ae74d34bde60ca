#include "cave_manager/cave_library.h"

#include <algorithm>
#include <unordered_set>

#include "name_order.h"
#include "platform/file_ops.h"
#include "platform/folder_cursor.h"
#include "platform/folder_listing.h"
#include "platform/in_use.h"
#include "platform/path_text.h"
#include "undo/undo_recording.h"
#include "writer/bot_writer.h"
#include "writer/journal.h"

namespace morvane::cave_manager {

namespace fs = std::filesystem;
using platform::NativeName;

namespace {

bool is_cave_file_name(const QString& name) {
    return name.endsWith(QStringLiteral(".cfg"), Qt::CaseInsensitive);
}

// The category's .cfg entries by their native names, in name order; none when the folder cannot
// be read.
std::vector<fs::path> cave_files_in(const fs::path& category_folder) {
    // An unreadable category ends up with an empty list, which the toggle treats as nothing to
    // switch.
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
    // Lower values come first: "Essenciais" gives 0, "Caves 5 AO 140" gives 1 and "Outros" gives
    // 2. Both tests ignore case.
    if (is_essentials(category)) {
        return 0;
    }
    return category.toLower().contains(QStringLiteral("5 ao 140")) ? 1 : 2;
}

ToggleResult failure(const fs::path& file, std::error_code error) {
    return {platform::to_qstring(file), error, {}, {}, {}};
}

// Joining to an empty path leaves the bare relative name, so paths given to the writer and keys of
// the record are relative to the bot, while target_folder stays the one place that spells the
// name.
const NativeName kCaveFolder = target_folder(fs::path()).native();

// A cave file's path inside its bot.
NativeName in_bot(const fs::path& name) {
    return kCaveFolder + platform::kSeparator + name.native();
}

// A library file's key among the source hashes, under its category's key (record_key, made
// once per category: it is a path walk of its own).
NativeName library_key(const fs::path& category_key, const fs::path& name) {
    return (category_key / name).native();
}

// The category's files absent from `folder` (all of them where there is no folder).
std::vector<fs::path> missing_in(const platform::Folder* folder, const CaveCategory& category) {
    std::vector<fs::path> missing;
    for (const fs::path& file : category.files) {
        // Presence goes by name alone: a link, a folder or a file with other content counts as
        // present, so it is never listed for copying.
        if (folder == nullptr || folder->state(file.native()).kind == platform::EntryKind::Absent) {
            missing.push_back(file);
        }
    }
    return missing;
}

// What a killed copy left in the target goes (its temporary files, never a cave file), and the
// category's files absent from the rest are named: one listing for both.
std::vector<fs::path> tidy_and_find_missing(const platform::Folder& target,
                                            const CaveCategory& category) {
    platform::FolderListing listing = target.list();
    std::unordered_set<NativeName> present;
    for (platform::FolderEntry& entry : listing.entries) {
        if (entry.kind == platform::EntryKind::File && writer::is_temporary_name(entry.name)) {
            target.remove_file(entry.name);
        } else {
            present.insert(platform::name_key(std::move(entry.name)));
        }
    }
    if (listing.error) {
        return missing_in(&target, category);  // what the listing missed is asked name by name
    }
    std::vector<fs::path> missing;
    for (const fs::path& file : category.files) {
        if (!present.contains(platform::name_key(file.native()))) {
            missing.push_back(file);
        }
    }
    return missing;
}

// The toggle's side of one bot: its writer, its record and the cave folder in it.
struct Toggle {
    writer::BotWriter& writer;
    const fs::path& bot_folder;
    records::Ledger* ledger;
    records::FileTable record;
    bool record_changed = false;
    records::ChangedBot changes{};  // for the undo

    void changed(records::ChangedFile file) {
        if (ledger != nullptr) {
            changes.files.push_back(std::move(file));
        }
    }

    // Moves the record out, so it is called once, after the last change. An unchanged record is
    // not written again.
    void save() {
        if (ledger != nullptr && record_changed) {
            ledger->bots.write(bot_folder, writer.identity(), std::move(record));
        }
    }
};

// A file of the category staged in a bot, and what its record learns once it is in place.
struct StagedCave {
    fs::path name;
    writer::Staged staged;
};

// One bot's completion, its files written beside their places.
struct StagedBot {
    std::size_t index = 0;  // of the bot in the press
    // The very folder staged into, and its record as read then: what places the files there
    // needs no second read of it.
    platform::EntryIdentity identity;
    records::FileTable record;
    std::vector<StagedCave> files;
    ToggleResult stopped;  // where staging stopped, if it did: the files before it are placed
};

// The first half of completing the category in one bot: each missing file written beside its
// place (never over an entry: one that appeared meanwhile is present, and kept).
void stage_category(Toggle& toggle, const CaveCategory& category,
                    const std::vector<fs::path>& missing, StagedBot& staged) {
    const platform::FolderCursor::Reached target = toggle.writer.reach(kCaveFolder, true);
    if (target.folder == nullptr) {
        staged.stopped = failure(fs::path(kCaveFolder), target.error);
        return;
    }
    const platform::Result<platform::Folder> library = platform::Folder::open(category.folder);
    if (!library) {
        staged.stopped = failure(missing.front(), library.error);
        return;
    }
    const fs::path category_key = records::record_key(category.folder);
    for (const fs::path& name : missing) {
        platform::Result<platform::InFile> source = library->open_file(name.native());
        if (!source) {
            staged.stopped = failure(name, source.error);
            return;
        }
        const NativeName key = library_key(category_key, name);
        std::optional<QByteArray> known =
            toggle.ledger != nullptr ? toggle.ledger->sources.known(key, source->state().stamp)
                                     : std::nullopt;
        std::variant<writer::Staged, writer::FileWrite> written =
            toggle.writer.stage_add(in_bot(name), *source, known);
        if (const writer::FileWrite* stopped = std::get_if<writer::FileWrite>(&written)) {
            if (stopped->outcome == writer::Written::Present) {
                continue;  // one appeared meanwhile: present is present, and it is kept
            }
            staged.stopped = failure(stopped->outcome == writer::Written::Blocked
                                         ? fs::path(stopped->at).filename()
                                         : name,
                                     stopped->error ? stopped->error : platform::link_refused());
            return;
        }
        writer::Staged& made = std::get<writer::Staged>(written);
        // What was read of the library is known of it too, and the version is kept.
        if (!made.hash.isEmpty() && toggle.ledger != nullptr) {
            toggle.ledger->versions.keep(made.hash, *source);
            if (!known) {
                toggle.ledger->sources.learn(key, source->state().stamp, made.hash);
            }
        }
        staged.files.push_back({name, std::move(made)});
    }
}

// The second half, once flushed: each file takes its place, and the record keeps it as the
// tool's.
ToggleResult place_category(Toggle& toggle, const StagedBot& staged) {
    ToggleResult result;
    for (const StagedCave& file : staged.files) {
        if (!result.ok()) {
            toggle.writer.drop(file.staged);  // stopped at an earlier file: this one stays out
            continue;
        }
        const writer::FileWrite written = toggle.writer.place(file.staged);
        if (written.outcome == writer::Written::Present) {
            continue;
        }
        if (!written.done()) {
            const std::vector<fs::path> changed = std::move(result.changed);
            result = failure(written.outcome == writer::Written::Blocked
                                 ? fs::path(written.at).filename()
                                 : file.name,
                             written.error ? written.error : platform::link_refused());
            result.changed = changed;
            continue;
        }
        result.changed.push_back(file.name);
        toggle.changed(undo::changed_file(file.staged, written, toggle.record));
        if (!written.hash.isEmpty() && toggle.ledger != nullptr) {
            toggle.record[in_bot(file.name)] = {written.stamp, written.hash};
            toggle.record_changed = true;
        }
    }
    // Staging stopped after these: where they are in, the stop is what is said.
    if (result.ok() && !staged.stopped.ok()) {
        std::vector<fs::path> changed = std::move(result.changed);
        result = staged.stopped;
        result.changed = std::move(changed);
    }
    return result;
}

// What the file may hold to go for good: what the tool wrote there, or the library's own
// version; anything else is the user's.
writer::Expected removable(const Toggle& toggle, const fs::path& category_key,
                           const platform::Folder* library, const fs::path& name) {
    writer::Expected expected;
    if (const auto recorded = toggle.record.find(in_bot(name)); recorded != toggle.record.end()) {
        expected.stamp = recorded->second.stamp;
        expected.contents.push_back(recorded->second.sha256);
    }
    if (library == nullptr) {
        return expected;
    }
    const NativeName key = library_key(category_key, name);
    if (toggle.ledger != nullptr) {
        // Known for the library file as it stands, it is not opened at all.
        const platform::EntryState seen = library->state(name.native());
        if (seen.kind == platform::EntryKind::File) {
            if (std::optional<QByteArray> hash = toggle.ledger->sources.known(key, seen.stamp)) {
                expected.contents.push_back(*hash);
                return expected;
            }
        }
    }
    if (platform::Result<platform::InFile> source = library->open_file(name.native())) {
        const std::optional<QByteArray> hash = toggle.ledger != nullptr
                                                   ? toggle.ledger->sources.hash_of(key, *source)
                                                   : platform::hash_content(*source);
        if (hash) {
            expected.contents.push_back(*hash);
        }
    }
    return expected;
}

// The first of the category's files in the bot that another program holds (Windows): a switch-off
// that stopped at it would leave half the category, so nothing is removed while one is held.
std::optional<fs::path> first_held(const Toggle& toggle, const CaveCategory& category) {
    std::vector<fs::path> present;
    const fs::path folder = toggle.bot_folder / kCaveFolder;
    for (const fs::path& name : category.files) {
        present.push_back(folder / name);
    }
    const std::vector<fs::path> held = platform::held_files(present);
    return held.empty() ? std::nullopt : std::optional<fs::path>(held.front().filename());
}

// A file the switch-off took away, for the undo: its version, or where it went in the trash.
records::ChangedFile removed_file(const Toggle& toggle, const fs::path& name,
                                  std::optional<records::KeptVersion> before,
                                  std::optional<platform::TrashedEntry> in_trash) {
    records::ChangedFile file{in_bot(name), std::move(before), std::nullopt, std::nullopt,
                              std::move(in_trash)};
    if (const auto found = toggle.record.find(file.relative); found != toggle.record.end()) {
        file.record_before = found->second;
    }
    return file;
}

// The undo puts back a file removed as the library's version from the versions: kept there
// already (and marked as named again), unless the bot got it from elsewhere.
void keep_library_version(const Toggle& toggle, const platform::Folder* library,
                          const fs::path& name, const QByteArray& sha256) {
    if (toggle.ledger == nullptr || library == nullptr ||
        toggle.ledger->versions.still_has(sha256)) {
        return;
    }
    if (const platform::Result<platform::InFile> source = library->open_file(name.native())) {
        toggle.ledger->versions.keep(sha256, *source);
    }
}

ToggleResult clear_category(Toggle& toggle, const CaveCategory& category,
                            const platform::Trash* trash) {
    if (const std::optional<fs::path> held = first_held(toggle, category)) {
        return failure(*held, platform::in_use_error());
    }
    ToggleResult result;
    const platform::Result<platform::Folder> library = platform::Folder::open(category.folder);
    const fs::path category_key = records::record_key(category.folder);
    for (const fs::path& name : category.files) {
        const writer::Expected expected =
            removable(toggle, category_key, library ? &*library : nullptr, name);
        const writer::FileWrite removed = toggle.writer.remove(in_bot(name), expected);
        if (removed.outcome == writer::Written::ChangedMeanwhile) {
            // The user's own version leaves the bot for the trash, never for good.
            const platform::FolderCursor::Reached target = toggle.writer.reach(kCaveFolder, false);
            std::optional<platform::TrashedEntry> in_trash =
                trash != nullptr && target.folder != nullptr
                    ? trash
                          ->move_file_in(*target.folder, name.native(),
                                         toggle.bot_folder / kCaveFolder / name)
                          .entry
                    : std::nullopt;
            const bool trashed = in_trash.has_value();
            (trashed ? result.trashed : result.kept).push_back(name);
            if (trashed) {
                result.changed.push_back(name);
                toggle.changed(removed_file(toggle, name, {}, std::move(in_trash)));
            }
        } else if (!removed.done()) {
            const ToggleResult stopped = failure(
                removed.outcome == writer::Written::Blocked ? fs::path(removed.at).filename()
                                                            : name,
                removed.error ? removed.error : platform::link_refused());
            result.failed_file = stopped.failed_file;
            result.error = stopped.error;
            break;
        } else if (removed.outcome == writer::Written::Done) {
            result.changed.push_back(name);
            if (removed.removed.kind == platform::EntryKind::File && !removed.hash.isEmpty()) {
                keep_library_version(toggle, library ? &*library : nullptr, name, removed.hash);
                const platform::EntryState& was = removed.removed;
                toggle.changed(removed_file(
                    toggle, name,
                    records::KeptVersion{removed.hash, was.mode, was.accessed, was.stamp.modified},
                    std::nullopt));
            }
        }
        if (toggle.record.erase(in_bot(name)) > 0) {
            toggle.record_changed = true;
        }
    }
    return result;
}

}  // namespace

bool is_essentials(const QString& category) {
    return category.toLower() == QStringLiteral("essenciais");
}

// The name must match exactly, case included. The pointer leads into `snapshot` and is good only
// while that snapshot lives unchanged.
const CaveCategory* find_category(const CaveSnapshot& snapshot, const QString& name) {
    const auto found = std::find_if(snapshot.begin(), snapshot.end(),
                                    [&](const CaveCategory& c) { return c.name == name; });
    return found == snapshot.end() ? nullptr : &*found;
}

CaveSnapshot take_snapshot(const fs::path& library_root) {
    CaveSnapshot snapshot;
    // If the root can't be read to its end, the categories already read are still offered. A
    // category's own listing is stricter and gives no files in that case.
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

// An empty answer means the category is complete, has no files or isn't in the snapshot. If
// `target` can't be opened, all its files are missing.
std::vector<fs::path> falta_para(const fs::path& target, const CaveSnapshot& snapshot,
                                 const QString& category) {
    const CaveCategory* found = find_category(snapshot, category);
    if (found == nullptr) {
        return {};
    }
    const platform::Result<platform::Folder> folder = platform::Folder::open(target);
    return missing_in(folder ? &*folder : nullptr, *found);
}

namespace {

// The bot's writer, for a press: by what the bot was seen to be, writing down in the journal.
platform::Result<writer::BotWriter> open_bot(const BotTarget& bot, writer::Journal& journal,
                                             const ToggleOptions& options) {
    const fs::path bot_folder = bot.target.parent_path();
    platform::Result<writer::BotWriter> writer = writer::BotWriter::open(
        bot_folder.parent_path(), bot_folder.filename().native(), bot.identity);
    if (writer) {
        writer->keep_journal(journal);
        writer->seam = options.seam;
    }
    return writer;
}

}  // namespace

std::vector<ToggleResult> toggle_in_bots(const std::vector<BotTarget>& bots,
                                         const CaveSnapshot& snapshot, const QString& category,
                                         records::Ledger* ledger, const ToggleOptions& options,
                                         Progress* progress) {
    std::vector<ToggleResult> results(bots.size());
    const CaveCategory* found = find_category(snapshot, category);
    if (found == nullptr || found->files.empty()) {
        return results;  // nothing to switch
    }
    writer::Journal journal(ledger != nullptr ? ledger->journals : fs::path());
    platform::Flushes flushes;
    if (ledger != nullptr) {
        flushes.add(ledger->folder);
    }
    // Every file copied in, in every bot, is written beside its place first: one flush puts them
    // all on the disk before any takes a name the game reads. Switched off, a file simply goes.
    std::vector<StagedBot> staged;
    records::UndoEntry undone{records::UndoneCommand::CaveOff};
    undone.category = category.toUtf8();
    const auto keep_changes = [&undone](Toggle& toggle) {
        toggle.save();
        if (!toggle.changes.files.empty()) {
            toggle.changes.name = toggle.bot_folder.filename().native();
            toggle.changes.identity = toggle.writer.identity();
            undone.changed.push_back(std::move(toggle.changes));
        }
    };
    for (std::size_t i = 0; i < bots.size(); ++i) {
        if (progress != nullptr) {
            if (progress->stopped()) {
                results.resize(i);
                break;
            }
            progress->advance();
        }
        const fs::path bot_folder = bots[i].target.parent_path();
        platform::Result<writer::BotWriter> writer = open_bot(bots[i], journal, options);
        if (!writer) {
            results[i] = failure(bot_folder.filename(), writer.error);
            continue;
        }
        flushes.add(writer->folder());
        Toggle toggle{*writer, bot_folder, ledger, {}};
        if (ledger != nullptr) {
            toggle.record = ledger->bots.read(bot_folder, writer->identity());
        }
        const platform::FolderCursor::Reached cave_folder = writer->reach(kCaveFolder, false);
        if (cave_folder.folder == nullptr &&
            cave_folder.error != std::errc::no_such_file_or_directory) {
            // A link, or no folder: nothing is written through it, or over it.
            results[i] = failure(fs::path(kCaveFolder), cave_folder.error);
            continue;
        }
        // Counted in the folder the writer holds, not found again by its path.
        const std::vector<fs::path> missing =
            cave_folder.folder != nullptr ? tidy_and_find_missing(*cave_folder.folder, *found)
                                          : found->files;
        if (missing.empty()) {
            results[i] = clear_category(toggle, *found, options.trash);
            keep_changes(toggle);
            continue;
        }
        StagedBot bot;
        bot.index = i;
        bot.identity = writer->identity();
        stage_category(toggle, *found, missing, bot);
        bot.record = std::move(toggle.record);
        staged.push_back(std::move(bot));
    }
    flushes.flush();
    for (StagedBot& bot : staged) {
        const BotTarget staged_into{bots[bot.index].target, bot.identity};
        platform::Result<writer::BotWriter> writer = open_bot(staged_into, journal, options);
        if (!writer) {
            results[bot.index] =
                failure(bots[bot.index].target.parent_path().filename(), writer.error);
            continue;  // its temporaries are the journal's to take
        }
        const fs::path bot_folder = bots[bot.index].target.parent_path();
        Toggle toggle{*writer, bot_folder, ledger, std::move(bot.record)};
        results[bot.index] = place_category(toggle, bot);
        undone.command = records::UndoneCommand::CaveOn;
        keep_changes(toggle);
    }
    if (ledger != nullptr) {
        ledger->sources.save();
        undo::keep_for_undo(*ledger, std::move(undone), "gerenciar_caves",
                            records::UndoFlush::WithTheCommand);
    }
    flushes.flush();
    return results;
}

ToggleResult toggle_category(const fs::path& target, const CaveSnapshot& snapshot,
                             const QString& category, records::Ledger* ledger,
                             const ToggleOptions& options) {
    return toggle_in_bots({{target, options.bot}}, snapshot, category, ledger, options).front();
}

std::size_t newer_in_library(const fs::path& target, const CaveCategory& category,
                             const records::FileTable& record, records::SourceHashes& hashes) {
    std::size_t newer = 0;
    const platform::Result<platform::Folder> library = platform::Folder::open(category.folder);
    const fs::path category_key = records::record_key(category.folder);
    for (const fs::path& name : category.files) {
        const auto recorded = record.find(in_bot(name));
        if (!library || recorded == record.end() || !platform::entry_present(target / name)) {
            continue;
        }
        const platform::Result<platform::InFile> now = library->open_file(name.native());
        const std::optional<QByteArray> hash =
            now ? hashes.hash_of(library_key(category_key, name), *now) : std::nullopt;
        newer += hash && *hash != recorded->second.sha256 ? 1 : 0;
    }
    hashes.save();
    return newer;
}

}  // namespace morvane::cave_manager
