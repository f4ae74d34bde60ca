#include "bots/template_update.h"

#include <QString>
#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "content_hash.h"
#include "diagnostics.h"
#include "merge/three_way_merge.h"
#include "name_order.h"
#include "platform/error_text.h"
#include "platform/folder_cursor.h"
#include "platform/path_text.h"
#include "platform/tree_walk.h"
#include "undo/undo_recording.h"

namespace morvane::bots {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::EntryState;
using platform::Folder;
using platform::FolderCursor;
using platform::InFile;
using platform::kSeparator;
using platform::Result;

namespace {

const NativeName kCaveFolder = cave_manager::target_folder(fs::path()).native();

// The paths a plan has, as views into the shared sources: no copy per file per bot.
using Paths = std::unordered_set<std::basic_string_view<NativeName::value_type>>;

bool is_named(UpdateAction action) {
    switch (action) {
        case UpdateAction::Keep:
        case UpdateAction::Unknown:
        case UpdateAction::ReadOnly:
        case UpdateAction::Blocked:
        case UpdateAction::Unreadable:
        case UpdateAction::Merge:
        case UpdateAction::Conflict:
            return true;
        default:
            return false;
    }
}

NativeName key_of(const fs::path& origin, const NativeName& inside) {
    return origin.native() + kSeparator + inside;
}

// The new version of one file of `folder`, its hash known or read now.
SourceFile read_source(const Folder& folder, const NativeName& name, SourceFile file,
                       const fs::path& origin, records::Ledger& ledger) {
    Result<InFile> in = folder.open_file(name);
    if (!in) {
        file.error = in.error;
        return file;
    }
    file.read_only = in->state().read_only;
    if (std::optional<QByteArray> hash =
            ledger.sources.hash_of(key_of(origin, file.inside), *in, &file.error)) {
        file.version = {in->state().stamp, std::move(*hash)};
        file.error.clear();
    }
    return file;
}

// Every regular file of the template, at any depth; links are not followed.
class TemplateReader {
public:
    TemplateReader(UpdateSources& sources, records::Ledger& ledger)
        : sources_(sources), ledger_(ledger) {}

    bool enter(platform::WalkLevel<1>& level) {
        const platform::FolderListing listing = level.folders[0].list();
        if (listing.error) {
            sources_.unread.emplace_back(level.relative, listing.error);
        }
        for (const platform::FolderEntry& entry : listing.entries) {
            if (entry.kind == EntryKind::Folder) {
                level.pending.push_back(entry.name);
            } else if (entry.kind == EntryKind::File) {
                const NativeName relative = level.relative + entry.name;
                sources_.template_files.push_back(read_source(
                    level.folders[0], entry.name, {relative, 0, relative, {}, false, {}},
                    sources_.origins[0], ledger_));
            }
        }
        return true;
    }

    bool open(platform::WalkLevel<1>& parent, const NativeName& name,
              platform::WalkLevel<1>& child) {
        Result<Folder> folder = parent.folders[0].open_folder(name);
        if (!folder) {
            sources_.unread.emplace_back(parent.relative + name, folder.error);
            return false;
        }
        child.folders[0] = std::move(*folder);
        return true;
    }

    void leave(platform::WalkLevel<1>&, platform::WalkLevel<1>*) {}

private:
    UpdateSources& sources_;
    records::Ledger& ledger_;
};

void read_template(const fs::path& template_folder, UpdateSources& sources,
                   records::Ledger& ledger) {
    Result<Folder> top = Folder::open(template_folder);
    if (!top) {
        sources.unread.emplace_back(NativeName(), top.error);
        return;
    }
    platform::WalkLevel<1> level;
    level.folders[0] = std::move(*top);
    TemplateReader reader(sources, ledger);
    if (!platform::walk_tree(std::move(level), reader)) {
        sources.unread.emplace_back(
            NativeName(), std::make_error_code(std::errc::resource_unavailable_try_again));
    }
}

void read_categories(const cave_manager::CaveSnapshot& caves, UpdateSources& sources,
                     records::Ledger& ledger) {
    for (const cave_manager::CaveCategory& category : caves) {
        const std::size_t origin = sources.origins.size();
        sources.origins.push_back(records::record_key(category.folder));
        std::vector<SourceFile>& files = sources.categories.emplace_back();
        const Result<Folder> folder = Folder::open(category.folder);
        for (const fs::path& name : category.files) {
            SourceFile file{
                kCaveFolder + kSeparator + name.native(), origin, name.native(), {}, false, {}};
            if (!folder) {
                file.error = folder.error;
                files.push_back(std::move(file));
            } else {
                files.push_back(read_source(*folder, name.native(), std::move(file),
                                            sources.origins[origin], ledger));
            }
        }
    }
}

// What the bot holds under the name, compared with the new version and the record.
void judge(PlannedFile& planned, const Folder& folder, const NativeName& name,
           const records::FileTable& record) {
    const EntryState now = folder.state(name);
    switch (now.kind) {
        case EntryKind::Absent:
            planned.action = UpdateAction::Add;
            return;
        case EntryKind::File:
            break;
        default:
            // A link, a folder or such under a file's name: nothing is written over it.
            planned.action = UpdateAction::Blocked;
            planned.blocked_at = planned.relative();
            planned.error = now.kind == EntryKind::Link
                                ? platform::link_refused()
                                : std::make_error_code(std::errc::is_a_directory);
            return;
    }
    planned.read_only = now.read_only;
    const auto recorded = record.find(planned.relative());
    const bool known = recorded != record.end();
    // Where the stamp is as recorded, the content is: only files of another state are read.
    if (known && recorded->second.stamp == now.stamp) {
        planned.in_bot = recorded->second;
    } else {
        Result<InFile> in = folder.open_file(name);
        std::error_code error;
        const std::optional<QByteArray> hash =
            in ? platform::hash_content(*in, &error) : std::nullopt;
        if (!hash || in->now().stamp != in->state().stamp) {
            // Being written as it is read: the user's, at work.
            planned.action = UpdateAction::Keep;
            planned.error = in ? error : in.error;
            return;
        }
        planned.in_bot = {in->state().stamp, *hash};
    }
    const QByteArray& new_hash = planned.source->version.sha256;
    if (planned.in_bot.sha256 == new_hash) {
        planned.action = UpdateAction::RecordOnly;
    } else if (!known) {
        planned.action = UpdateAction::Unknown;
    } else if (recorded->second.sha256 == planned.in_bot.sha256) {
        planned.action = now.read_only && !planned.source->read_only ? UpdateAction::ReadOnly
                                                                     : UpdateAction::Replace;
    } else if (recorded->second.sha256 == new_hash) {
        // As configuration files are treated: the user's version stays, and with nothing new
        // to merge into it there is nothing to say about it.
        planned.action = UpdateAction::Current;
    } else {
        planned.action = UpdateAction::Keep;
        planned.ancestor = recorded->second.sha256;
    }
}

void plan_file(PlannedFile& planned, FolderCursor& cursor, const records::FileTable& record) {
    if (planned.source->error) {
        planned.action = UpdateAction::Unreadable;
        planned.error = planned.source->error;
        return;
    }
    const FolderCursor::Reached reached = cursor.reach(platform::parent_of(planned.relative()));
    if (reached.folder != nullptr) {
        judge(planned, *reached.folder, platform::name_of(planned.relative()), record);
    } else if (reached.error == std::errc::no_such_file_or_directory) {
        planned.action = UpdateAction::Add;  // its folders are made too
    } else {
        planned.action = UpdateAction::Blocked;
        planned.blocked_at = reached.blocked_at;
        planned.error = reached.error;
    }
}

// The categories the bot holds any file of, where it reads them; a cave folder that is a link
// is named once, and nothing goes through it.
void plan_caves(std::vector<PlannedFile>& planned, FolderCursor& cursor,
                const UpdateSources& sources, Paths& planned_paths) {
    const FolderCursor::Reached caves = cursor.reach(kCaveFolder);
    if (caves.folder == nullptr) {
        const bool library_has_files =
            std::any_of(sources.categories.begin(), sources.categories.end(),
                        [](const std::vector<SourceFile>& files) { return !files.empty(); });
        if (caves.error != std::errc::no_such_file_or_directory && library_has_files) {
            planned.push_back(
                {nullptr, UpdateAction::Blocked, {}, caves.blocked_at, caves.error, {}});
        }
        return;
    }
    const Folder& target = *caves.folder;
    std::vector<const SourceFile*> held;
    for (const std::vector<SourceFile>& files : sources.categories) {
        if (std::any_of(files.begin(), files.end(), [&](const SourceFile& file) {
                return target.state(file.inside).kind != EntryKind::Absent;
            })) {
            for (const SourceFile& file : files) {
                // The template's own file of a name comes first.
                if (planned_paths.insert(file.relative).second) {
                    held.push_back(&file);
                }
            }
        }
    }
    for (const SourceFile* file : held) {
        planned.push_back({file, UpdateAction::Keep, {}, {}, {}, {}});
    }
}

// The folders new versions come from, each opened once and walked with a cursor of its own.
class Origins {
public:
    explicit Origins(const UpdateSources& sources) : sources_(sources) {
        opened_.resize(sources.origins.size());
    }

    Result<InFile> open(const SourceFile& file) {
        std::unique_ptr<Opened>& opened = opened_[file.origin];
        if (!opened) {
            Result<Folder> folder = Folder::open(sources_.origins[file.origin]);
            if (!folder) {
                return folder.error;
            }
            opened = std::make_unique<Opened>(std::move(*folder));
        }
        const FolderCursor::Reached reached =
            opened->cursor.reach(platform::parent_of(file.inside));
        if (reached.folder == nullptr) {
            return reached.error;
        }
        return reached.folder->open_file(platform::name_of(file.inside));
    }

private:
    struct Opened {
        explicit Opened(Folder held) : folder(std::move(held)), cursor(folder) {}
        Folder folder;
        FolderCursor cursor;
    };
    const UpdateSources& sources_;
    std::vector<std::unique_ptr<Opened>> opened_;
};

// A file's bytes, only where they are what `sha256` says.
std::optional<QByteArray> content_if(const Result<InFile>& in, const QByteArray& sha256) {
    if (!in) {
        return std::nullopt;
    }
    std::optional<QByteArray> content = platform::read_content(*in);
    if (!content || ContentHash::of(*content) != sha256) {
        return std::nullopt;
    }
    return content;
}

// The three versions of a file the user changed: the tool's (kept in the ledger), the user's
// and the new one, each only as the plan saw it.
struct ThreeVersions {
    QByteArray ancestor;
    QByteArray mine;
    QByteArray theirs;
};

std::optional<ThreeVersions> read_three(const Folder& folder, const NativeName& name,
                                        const SourceFile& source, const QByteArray& mine,
                                        const QByteArray& ancestor, Origins& origins,
                                        const records::Ledger& ledger) {
    std::optional<QByteArray> base = ledger.versions.read(ancestor);
    if (!base) {
        return std::nullopt;  // no ancestor kept: kept as it is, as before there were versions
    }
    std::optional<QByteArray> own = content_if(folder.open_file(name), mine);
    std::optional<QByteArray> other =
        own ? content_if(origins.open(source), source.version.sha256) : std::nullopt;
    if (!other) {
        return std::nullopt;
    }
    return ThreeVersions{std::move(*base), std::move(*own), std::move(*other)};
}

// A file the user changed whose ancestor is kept: merged for the question, nothing written.
void plan_merge(PlannedFile& planned, FolderCursor& cursor, Origins& origins,
                const records::Ledger& ledger) {
    const FolderCursor::Reached reached = cursor.reach(platform::parent_of(planned.relative()));
    if (reached.folder == nullptr) {
        return;
    }
    const std::optional<ThreeVersions> versions =
        read_three(*reached.folder, platform::name_of(planned.relative()), *planned.source,
                   planned.in_bot.sha256, planned.ancestor, origins, ledger);
    if (!versions) {
        return;
    }
    switch (merge::merge_three(versions->ancestor, versions->mine, versions->theirs).outcome) {
        case merge::MergeOutcome::Merged:
            // A file the user made read-only is never written: no merge is promised for it.
            planned.action = planned.read_only && !planned.source->read_only
                                 ? UpdateAction::ReadOnly
                                 : UpdateAction::Merge;
            break;
        case merge::MergeOutcome::Conflict:
            planned.action = UpdateAction::Conflict;
            break;
        default:
            break;  // binary: kept
    }
}

// The merge the question promised, written beside the user's file while it is still the one
// merged. The new version becomes what the tool wrote, so that the next update merges from it.
std::optional<UpdateFailure> stage_merge(writer::BotWriter& writer, const Merging& merging,
                                         Origins& origins, records::Ledger& ledger,
                                         std::vector<StagedMerge>& staged) {
    const NativeName& relative = merging.source->relative;
    const FolderCursor::Reached reached = writer.reach(platform::parent_of(relative), false);
    if (reached.folder == nullptr) {
        return UpdateFailure{UpdateFailure::Kind::Blocked, reached.blocked_at, reached.error};
    }
    const std::optional<ThreeVersions> versions =
        read_three(*reached.folder, platform::name_of(relative), *merging.source, merging.mine,
                   merging.ancestor, origins, ledger);
    if (!versions) {
        return UpdateFailure{UpdateFailure::Kind::ChangedMeanwhile, relative, {}};
    }
    const merge::MergeResult merged =
        merge::merge_three(versions->ancestor, versions->mine, versions->theirs);
    if (merged.outcome != merge::MergeOutcome::Merged) {
        return UpdateFailure{UpdateFailure::Kind::NotMerged, relative, {}};
    }
    std::variant<writer::Staged, writer::FileWrite> written =
        stage_over_mine(writer, relative, merged.content, merging.mine, versions->mine, ledger);
    if (const writer::FileWrite* stopped = std::get_if<writer::FileWrite>(&written)) {
        return UpdateFailure{failure_kind(stopped->outcome), stopped->at, stopped->error};
    }
    ledger.versions.keep(versions->theirs);  // the ancestor of the next update's merge
    staged.push_back({&merging, std::move(std::get<writer::Staged>(written))});
    return std::nullopt;
}

}  // namespace

UpdateFailure::Kind failure_kind(writer::Written written) {
    switch (written) {
        case writer::Written::Blocked:
            return UpdateFailure::Kind::Blocked;
        case writer::Written::Present:
        case writer::Written::ChangedMeanwhile:
            return UpdateFailure::Kind::ChangedMeanwhile;
        case writer::Written::ReadOnly:
            return UpdateFailure::Kind::ReadOnly;
        default:
            return UpdateFailure::Kind::Failed;
    }
}

void save_written_record(const fs::path& bot_path, const platform::EntryIdentity& identity,
                         records::FileTable record, const records::Ledger& ledger,
                         const char* command) {
    // Only while the bot is still at its place: a record under its old name would be another's.
    if (records::bot_identity(bot_path) != identity) {
        return;
    }
    if (std::error_code error = ledger.bots.write(bot_path, identity, std::move(record))) {
        diagnostics::failure(command, platform::to_qstring(bot_path) + QStringLiteral(": ") +
                                          platform::error_text(error));
    }
}

std::variant<writer::Staged, writer::FileWrite> stage_over_mine(
    writer::BotWriter& writer, const NativeName& relative, const QByteArray& content,
    const QByteArray& mine, const QByteArray& mine_content, const records::Ledger& ledger) {
    // The user's file is what the undo puts back: kept first, so that nothing is written over
    // it that the undo could not take back.
    if (!ledger.versions.has(mine) && ledger.versions.keep(mine_content) != mine) {
        return writer::FileWrite{
            writer::Written::Failed, std::make_error_code(std::errc::io_error), relative, {}, {}};
    }
    const std::optional<QByteArray> hash = ledger.versions.keep(content);
    Result<InFile> kept = hash ? ledger.versions.open(*hash)
                               : Result<InFile>(std::make_error_code(std::errc::io_error));
    if (!kept) {
        return writer::FileWrite{writer::Written::Failed, kept.error, relative, {}, {}};
    }
    return writer.stage_replace(relative, *kept, {std::nullopt, {mine}}, hash);
}

void record_as_users(records::FileTable& record, const NativeName& relative,
                     platform::FileStamp stamp, const SourceFile& source, const QByteArray& theirs,
                     const records::Ledger& ledger) {
    // Its stamp vouches for nothing, so that the file is always read: it is the user's.
    stamp.modified = records::kUnsettled;
    record[relative] = {stamp, source.version.sha256};
    if (!theirs.isEmpty()) {
        ledger.versions.keep(theirs);
    }
}

std::shared_ptr<const UpdateSources> read_sources(const fs::path& template_folder,
                                                  const cave_manager::CaveSnapshot& caves,
                                                  records::Ledger& ledger) {
    auto sources = std::make_shared<UpdateSources>();
    sources->origins.push_back(records::record_key(template_folder));
    read_template(template_folder, *sources, ledger);
    read_categories(caves, *sources, ledger);
    ledger.sources.save();
    return sources;
}

const NativeName& PlannedFile::relative() const {
    return source != nullptr ? source->relative : kCaveFolder;
}

std::vector<const NamedFile*> BotSummary::with(UpdateAction action) const {
    std::vector<const NamedFile*> found;
    std::vector<QString> names;
    for (const NamedFile& file : named) {
        if (file.action == action) {
            found.push_back(&file);
            names.push_back(platform::name_text(file.relative));
        }
    }
    std::vector<const NamedFile*> ordered;
    for (const std::size_t index : order_by_name(names)) {
        ordered.push_back(found[index]);
    }
    return ordered;
}

namespace {

std::function<void()>& plan_seam() {
    static std::function<void()> seam;
    return seam;
}

}  // namespace

void on_each_plan(std::function<void()> seen) {
    plan_seam() = std::move(seen);
}

BotSummary plan_bot_update(const Folder& bot, const NativeName& name, const fs::path& bot_path,
                           const UpdateSources& sources, records::Ledger& ledger,
                           std::size_t name_room) {
    if (plan_seam()) {
        plan_seam()();
    }
    BotSummary summary;
    summary.name = name;
    summary.identity = bot.identity();
    records::FileTable record = ledger.bots.read(bot_path, summary.identity);
    Paths planned_paths;
    std::vector<PlannedFile> files;
    files.reserve(sources.template_files.size());
    for (const SourceFile& file : sources.template_files) {
        planned_paths.insert(file.relative);
        files.push_back({&file, UpdateAction::Keep, {}, {}, {}, {}});
    }
    FolderCursor cursor(bot);
    plan_caves(files, cursor, sources, planned_paths);
    Origins origins(sources);
    bool learnt = false;
    for (PlannedFile& planned : files) {
        if (planned.source != nullptr) {
            plan_file(planned, cursor, record);
            if (planned.action == UpdateAction::Keep && !planned.ancestor.isEmpty()) {
                plan_merge(planned, cursor, origins, ledger);
            }
        }
        ++summary.counts[static_cast<std::size_t>(planned.action)];
        const NativeName& relative = planned.relative();
        switch (planned.action) {
            case UpdateAction::RecordOnly: {
                // The new version already: the tool's from now on, whatever the answer.
                auto [entry, added] = record.try_emplace(relative, planned.in_bot);
                if (!added && entry->second != planned.in_bot) {
                    entry->second = planned.in_bot;
                    added = true;
                }
                learnt = learnt || added;
                break;
            }
            case UpdateAction::Replace: {
                // Still what the tool wrote, under the stamp of now.
                records::RecordedFile& entry = record.at(relative);
                if (entry.stamp != planned.in_bot.stamp) {
                    entry.stamp = planned.in_bot.stamp;
                    learnt = true;
                }
                summary.to_write.push_back(planned.source);
                break;
            }
            case UpdateAction::Add:
                summary.to_write.push_back(planned.source);
                break;
            case UpdateAction::Merge:
                summary.to_merge.push_back(
                    {planned.source, planned.in_bot.sha256, planned.ancestor});
                [[fallthrough]];
            default:
                if (is_named(planned.action) && summary.named.size() < name_room) {
                    summary.named.push_back(
                        {planned.action, relative, planned.blocked_at, planned.error});
                }
                break;
        }
    }
    std::vector<QString> dropped;
    for (const auto& [path, recorded] : record) {
        if (planned_paths.contains(path)) {
            continue;
        }
        const FolderCursor::Reached reached = cursor.reach(platform::parent_of(path));
        if (reached.folder != nullptr &&
            reached.folder->state(platform::name_of(path)).kind == EntryKind::File) {
            summary.dropped.push_back(path);
            dropped.push_back(platform::name_text(path));
        }
    }
    std::vector<NativeName> in_order;
    for (const std::size_t index : order_by_name(dropped)) {
        in_order.push_back(std::move(summary.dropped[index]));
    }
    summary.dropped = std::move(in_order);
    if (learnt && records::bot_identity(bot_path) == summary.identity) {
        ledger.bots.write(bot_path, summary.identity, std::move(record));
    }
    return summary;
}

namespace {

// Keeps the bot's file `name` in `folder` under `sha256`, what it holds as the writer will check.
void keep_from_bot(const platform::Folder& folder, const NativeName& name, const QByteArray& sha256,
                   const records::Ledger& ledger) {
    if (const Result<InFile> in = folder.open_file(name)) {
        ledger.versions.keep(sha256, *in);
    }
}

}  // namespace

StagedUpdate stage_update(writer::BotWriter& writer, const BotSummary& update,
                          const UpdateSources& sources, records::Ledger& ledger,
                          Progress* progress) {
    StagedUpdate staged;
    const records::FileTable record = ledger.bots.read(writer.path(), writer.identity());
    Origins origins(sources);
    for (const SourceFile* file : update.to_write) {
        // Between files: a stop leaves each one as it was.
        if (progress != nullptr) {
            if (progress->stopped()) {
                staged.stopped = true;
                return staged;
            }
            progress->advance();
        }
        Result<InFile> in = origins.open(*file);
        if (!in) {
            staged.failures.push_back({UpdateFailure::Kind::Unreadable, file->relative, in.error});
            continue;
        }
        // The content read for the question vouches for the copy only where its stamp does.
        const std::optional<QByteArray> known =
            in->state().stamp == file->version.stamp && platform::is_settled(file->version.stamp)
                ? std::optional<QByteArray>(file->version.sha256)
                : std::nullopt;
        const FolderCursor::Reached reached =
            writer.reach(platform::parent_of(file->relative), false);
        if (reached.folder == nullptr && reached.error != std::errc::no_such_file_or_directory) {
            staged.failures.push_back(
                {UpdateFailure::Kind::Blocked, reached.blocked_at, reached.error});
            continue;
        }
        const bool absent =
            reached.folder == nullptr ||
            reached.folder->state(platform::name_of(file->relative)).kind == EntryKind::Absent;
        const auto recorded = record.find(file->relative);
        std::variant<writer::Staged, writer::FileWrite> written;
        if (absent) {
            written = writer.stage_add(file->relative, *in, known);
        } else if (recorded != record.end()) {
            // The undo puts back what the tool wrote, from the versions: kept there already,
            // unless a tidying lost it.
            if (!ledger.versions.has(recorded->second.sha256)) {
                keep_from_bot(*reached.folder, platform::name_of(file->relative),
                              recorded->second.sha256, ledger);
            }
            // Only while it still holds what the tool wrote.
            written = writer.stage_replace(
                file->relative, *in, {recorded->second.stamp, {recorded->second.sha256}}, known);
        } else {
            written =
                writer::FileWrite{writer::Written::ChangedMeanwhile, {}, file->relative, {}, {}};
        }
        if (const writer::FileWrite* stopped = std::get_if<writer::FileWrite>(&written)) {
            staged.failures.push_back(
                {failure_kind(stopped->outcome), stopped->at, stopped->error});
            continue;
        }
        writer::Staged& made = std::get<writer::Staged>(written);
        if (!made.hash.isEmpty()) {
            ledger.versions.keep(made.hash, *in);
        }
        staged.files.push_back({file, std::move(made)});
    }
    for (const Merging& merging : update.to_merge) {
        if (progress != nullptr) {
            if (progress->stopped()) {
                staged.stopped = true;
                return staged;
            }
            progress->advance();
        }
        if (std::optional<UpdateFailure> failed =
                stage_merge(writer, merging, origins, ledger, staged.merges)) {
            staged.failures.push_back(std::move(*failed));
        }
    }
    return staged;
}

std::vector<UpdateFailure> place_update(writer::BotWriter& writer, const StagedUpdate& staged,
                                        records::Ledger& ledger, records::ChangedBot* changes) {
    std::vector<UpdateFailure> failures = staged.failures;
    records::FileTable record = ledger.bots.read(writer.path(), writer.identity());
    bool changed = false;
    const auto placed = [&](const writer::Staged& made, const writer::FileWrite& written) {
        if (changes != nullptr) {
            changes->files.push_back(undo::changed_file(made, written, record));
        }
        changed = true;
    };
    for (const auto& [file, made] : staged.files) {
        const writer::FileWrite written = writer.place(made);
        if (!written.done()) {
            failures.push_back({failure_kind(written.outcome), written.at, written.error});
            continue;
        }
        placed(made, written);
        if (written.hash.isEmpty()) {
            record.erase(file->relative);  // written to again at once: nothing vouches for it
        } else {
            record[file->relative] = {written.stamp, written.hash};
        }
    }
    for (const StagedMerge& merge : staged.merges) {
        const writer::FileWrite written = writer.place(merge.staged);
        if (!written.done()) {
            failures.push_back({failure_kind(written.outcome), written.at, written.error});
            continue;
        }
        placed(merge.staged, written);
        record_as_users(record, merge.merging->source->relative, written.stamp,
                        *merge.merging->source, {}, ledger);
    }
    if (changed) {
        save_written_record(writer.path(), writer.identity(), std::move(record), ledger,
                            "apply_update");
    }
    return failures;
}

}  // namespace morvane::bots
