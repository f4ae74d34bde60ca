#include "bots/template_compare.h"

#include <unordered_map>

#include "content_hash.h"
#include "merge/three_way_merge.h"
#include "platform/folder_cursor.h"
#include "platform/path_text.h"
#include "undo/undo_recording.h"

namespace morvane::bots {

namespace fs = std::filesystem;
using platform::FolderCursor;
using platform::InFile;
using platform::Result;

namespace {

std::unordered_map<NativeName, const SourceFile*> sources_by_path(const UpdateSources& sources) {
    std::unordered_map<NativeName, const SourceFile*> found;
    for (const SourceFile& file : sources.template_files) {
        found.emplace(file.relative, &file);
    }
    for (const std::vector<SourceFile>& category : sources.categories) {
        for (const SourceFile& file : category) {
            found.emplace(file.relative, &file);  // the template's own comes first
        }
    }
    return found;
}

std::optional<QByteArray> read_at(FolderCursor& cursor, const NativeName& relative) {
    const FolderCursor::Reached reached = cursor.reach(platform::parent_of(relative));
    if (reached.folder == nullptr) {
        return std::nullopt;
    }
    const Result<InFile> in = reached.folder->open_file(platform::name_of(relative));
    return in ? platform::read_content(*in) : std::nullopt;
}

std::optional<QByteArray> read_source(const UpdateSources& sources, const SourceFile& file) {
    const Result<platform::Folder> origin = platform::Folder::open(sources.origins[file.origin]);
    if (!origin) {
        return std::nullopt;
    }
    FolderCursor cursor(*origin);
    return read_at(cursor, file.inside);
}

}  // namespace

Comparison compare_bot(const platform::Folder& bot, const NativeName& name,
                       const fs::path& bot_path, std::shared_ptr<const UpdateSources> sources,
                       records::Ledger& ledger) {
    Comparison comparison{sources, name, bot.identity(), {}};
    const BotSummary summary = plan_bot_update(bot, name, bot_path, *sources, ledger);
    const records::FileTable record = ledger.bots.read(bot_path, comparison.identity);
    const auto by_path = sources_by_path(*sources);
    FolderCursor cursor(bot);
    for (const UpdateAction action :
         {UpdateAction::Conflict, UpdateAction::Merge, UpdateAction::Keep}) {
        for (const NamedFile* named : summary.with(action)) {
            const auto source = by_path.find(named->relative);
            if (source == by_path.end()) {
                continue;
            }
            ComparedFile file{action, source->second, {}, {}, {}, false};
            const std::optional<QByteArray> mine = read_at(cursor, named->relative);
            const std::optional<QByteArray> theirs = read_source(*sources, *source->second);
            if (!mine || !theirs) {
                continue;  // gone or unreadable since: nothing to compare
            }
            file.mine = *mine;
            file.theirs = *theirs;
            file.binary = merge::is_binary(file.mine) || merge::is_binary(file.theirs);
            const auto recorded = record.find(named->relative);
            const std::optional<QByteArray> ancestor =
                recorded != record.end() ? ledger.versions.read(recorded->second.sha256)
                                         : std::nullopt;
            if (action != UpdateAction::Keep && ancestor) {
                file.merged = merge::merge_three(*ancestor, file.mine, file.theirs).content;
            }
            comparison.files.push_back(std::move(file));
        }
    }
    return comparison;
}

std::vector<UpdateFailure> apply_decisions(writer::BotWriter& writer,
                                           const std::vector<Decided>& decisions,
                                           records::Ledger& ledger, records::ChangedBot* changes) {
    std::vector<UpdateFailure> failures;
    records::FileTable record = ledger.bots.read(writer.path(), writer.identity());
    bool changed = false;
    // What is written is written beside its place first, flushed, then put in place.
    std::vector<std::pair<const Decided*, writer::Staged>> staged;
    for (const Decided& decided : decisions) {
        const ComparedFile& file = *decided.file;
        const NativeName& relative = file.relative();
        const QByteArray mine = ContentHash::of(file.mine);
        if (decided.decision == Decision::Mine) {
            // Nothing written: the new version is what the next update merges the file from.
            const FolderCursor::Reached reached =
                writer.reach(platform::parent_of(relative), false);
            const platform::EntryState now =
                reached.folder != nullptr ? reached.folder->state(platform::name_of(relative))
                                          : platform::EntryState{};
            if (now.kind != platform::EntryKind::File) {
                failures.push_back({UpdateFailure::Kind::ChangedMeanwhile, relative, {}});
                continue;
            }
            record_as_users(record, relative, now.stamp, *file.source, file.theirs, ledger);
            changed = true;
            continue;
        }
        const QByteArray& content =
            decided.decision == Decision::Theirs ? file.theirs : decided.content;
        std::variant<writer::Staged, writer::FileWrite> written =
            stage_over_mine(writer, relative, content, mine, file.mine, ledger);
        if (const writer::FileWrite* stopped = std::get_if<writer::FileWrite>(&written)) {
            failures.push_back({failure_kind(stopped->outcome), stopped->at, stopped->error});
            continue;
        }
        staged.emplace_back(&decided, std::move(std::get<writer::Staged>(written)));
    }
    writer.flush();
    for (const auto& [decided, made] : staged) {
        const ComparedFile& file = *decided->file;
        const NativeName& relative = file.relative();
        const writer::FileWrite written = writer.place(made);
        if (!written.done()) {
            failures.push_back({failure_kind(written.outcome), written.at, written.error});
            continue;
        }
        changed = true;
        if (changes != nullptr) {
            changes->files.push_back(undo::changed_file(made, written, record));
        }
        if (decided->decision == Decision::Theirs && !written.hash.isEmpty() &&
            ContentHash::of(file.theirs) == file.source->version.sha256) {
            record[relative] = {written.stamp, written.hash};  // the tool's file again
        } else {
            record_as_users(record, relative, written.stamp, *file.source, file.theirs, ledger);
        }
    }
    if (changed) {
        save_written_record(writer.path(), writer.identity(), std::move(record), ledger,
                            "apply_decisions");
    }
    return failures;
}

}  // namespace morvane::bots
