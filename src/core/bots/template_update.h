// Bringing bots up to the template and the cave library as they are now, the way package managers
// treat configuration files: a file is replaced only where the bot still holds exactly what the
// tool wrote there; a file the user changed is kept and named.
#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "cave_manager/cave_library.h"
#include "platform/folder.h"
#include "progress.h"
#include "records/ledger.h"
#include "writer/bot_writer.h"

namespace morvane::bots {

using platform::NativeName;

enum class UpdateAction {
    Add,         // absent in the bot: copied in
    Replace,     // as the tool wrote it, and the new version differs
    Keep,        // changed by the user: left as it is, and named
    Unknown,     // never written by the tool (no record of it) and different: left, and named
    ReadOnly,    // made read-only by the user where the new version is not: left, and named
    Blocked,     // a link, or no folder, where a folder or the file must be: nothing written
    Unreadable,  // the new version cannot be read
    Current,     // changed by the user, and the source has nothing new since: left unnamed
    RecordOnly,  // the same as the new version
    Merge,       // changed by the user, and the changes merge with the new version's: merged
    Conflict,    // changed by the user where the new version changed too: left until decided
};

// One new version: a file of the template, or of a category of the cave library.
struct SourceFile {
    NativeName relative;     // where it goes inside a bot
    std::size_t origin = 0;  // the folder it comes from: 0 the template, i + 1 category i
    NativeName inside;       // its path inside that folder
    records::RecordedFile version;
    bool read_only = false;
    std::error_code error;  // why it cannot be read, where it cannot
};

// The new versions, read once for every bot of an update.
struct UpdateSources {
    std::vector<std::filesystem::path> origins;  // absolute: the template, then each category
    std::vector<SourceFile> template_files;
    std::vector<std::vector<SourceFile>> categories;  // in the snapshot's order
    // Folders of the template that could not be read to their end, with the reason.
    std::vector<std::pair<NativeName, std::error_code>> unread;
};

// Reads the template at any depth, and the library; changes nothing. `template_folder` must be
// a folder.
std::shared_ptr<const UpdateSources> read_sources(const std::filesystem::path& template_folder,
                                                  const cave_manager::CaveSnapshot& caves,
                                                  records::Ledger& ledger);

inline constexpr std::size_t kUpdateActions = 11;

// One file of a bot's plan, while the bot is read.
struct PlannedFile {
    const SourceFile* source = nullptr;  // in the shared sources; none for a cave folder blocked
    UpdateAction action = UpdateAction::Keep;
    records::RecordedFile in_bot;  // as the bot holds it, where it holds a file
    NativeName blocked_at;         // Blocked: the entry that stands in the way
    std::error_code error;         // Blocked or Unreadable: the system's reason, where it gave one
    QByteArray ancestor;           // Keep: the hash of what the tool wrote there
    bool read_only = false;        // the user made the bot's file read-only

    const NativeName& relative() const;  // inside the bot
};

// A file the question names, with why.
struct NamedFile {
    UpdateAction action = UpdateAction::Keep;
    NativeName relative;
    NativeName blocked_at;
    std::error_code error;
};

// A file the user changed that merges with its new version: merged again at "Sim", only while the
// bot's file and the version the tool wrote are still these.
struct Merging {
    const SourceFile* source = nullptr;
    QByteArray mine;      // the hash of the user's file
    QByteArray ancestor;  // the hash of the version the tool wrote, kept in the ledger's versions
};

// What the question says of one bot, and what "Sim" writes there: all that is kept of a bot
// between the question and the answer, so that an update of many bots keeps little per bot.
struct BotSummary {
    NativeName name;                   // the bot's folder name
    platform::EntryIdentity identity;  // the very folder planned
    std::array<std::size_t, kUpdateActions> counts{};
    std::vector<NamedFile> named;     // kept, without a record, not writable: in the list's order
    std::vector<NativeName> dropped;  // the tool wrote them; no source has them now
    std::vector<const SourceFile*> to_write;  // new, or replacing what the tool wrote
    std::vector<Merging> to_merge;

    std::size_t count(UpdateAction action) const {
        return counts[static_cast<std::size_t>(action)];
    }
    // Files the compare window shows: kept, merged or in conflict.
    bool has_files_to_compare() const {
        return count(UpdateAction::Keep) + count(UpdateAction::Merge) +
                   count(UpdateAction::Conflict) >
               0;
    }
    std::vector<const NamedFile*> with(UpdateAction action) const;
};

// Reads the bot held as `bot` (whose path is `bot_path`) against the sources and sums it up; the
// bot is not changed. What the reading learnt is kept in the bot's record: files that hold what
// the record says, under their stamp of now, and files that hold the new version already.
// `name_room` is how many more names the question may hold; the rest are only counted.
// For the tests: told of every bot read against the sources, on the thread that reads it.
void on_each_plan(std::function<void()> seen);

BotSummary plan_bot_update(const platform::Folder& bot, const NativeName& name,
                           const std::filesystem::path& bot_path, const UpdateSources& sources,
                           records::Ledger& ledger, std::size_t name_room = SIZE_MAX);

struct UpdateFailure {
    enum class Kind {
        Failed,
        ChangedMeanwhile,
        Blocked,
        ReadOnly,
        Unreadable,
        NotTheBot,
        NotMerged,  // the versions no longer merge as the question said: kept as it is
        InUse,      // another program holds it: nothing of the bot was written
    };
    Kind kind = Kind::Failed;
    NativeName file;  // inside the bot: the file, or the entry that stood in the way
    std::error_code error;
};

struct StagedMerge {
    const Merging* merging = nullptr;
    writer::Staged staged;
};

// One bot's update with every new version written beside its place, waiting for the flush that
// puts them all on the disk before any takes its place.
struct StagedUpdate {
    std::vector<std::pair<const SourceFile*, writer::Staged>> files;
    std::vector<StagedMerge> merges;
    std::vector<UpdateFailure> failures;  // what went no further than its checks
    bool stopped = false;  // the progress asked for a stop: what was staged before it stays
};

// The first half of an update through the bot's writer: a file absent is to be added, a file
// replaced only while it holds what the record says the tool wrote, a file to merge only while it
// holds what the question merged; anything else is named. The versions written are kept in the
// ledger's versions. The progress counts files.
StagedUpdate stage_update(writer::BotWriter& writer, const BotSummary& update,
                          const UpdateSources& sources, records::Ledger& ledger,
                          Progress* progress = nullptr);
// The second half, once flushed, through the very bot's writer opened again: each file takes its
// place, never over what the user saved meanwhile, and the record says what was written. A merged
// file is recorded as the user's, with the new version as what the tool wrote: the next update
// merges from there.
// With `changes`, each file placed is told there for the undo.
std::vector<UpdateFailure> place_update(writer::BotWriter& writer, const StagedUpdate& staged,
                                        records::Ledger& ledger,
                                        records::ChangedBot* changes = nullptr);
// Saves the record of what a command wrote into the bot held as `identity`, only while that bot is
// still at `bot_path`; a failure is written to standard error under `command`.
void save_written_record(const std::filesystem::path& bot_path,
                         const platform::EntryIdentity& identity, records::FileTable record,
                         const records::Ledger& ledger, const char* command);

// What a write that did not go through means for the update.
UpdateFailure::Kind failure_kind(writer::Written written);

// Stages `content` over the user's file at `relative`, only while it still holds `mine` (the
// hash of `mine_content`): both are kept in the ledger's versions first (the user's for the
// undo), and the content copied from there, whole.
std::variant<writer::Staged, writer::FileWrite> stage_over_mine(
    writer::BotWriter& writer, const NativeName& relative, const QByteArray& content,
    const QByteArray& mine, const QByteArray& mine_content, const records::Ledger& ledger);

// Records a file the tool wrote as the user's (a merge, or the user's own kept on purpose), with
// `theirs`, the new version of `source`, as what the tool wrote (kept in the versions, where it is
// given): the next update merges from it.
void record_as_users(records::FileTable& record, const NativeName& relative,
                     platform::FileStamp stamp, const SourceFile& source, const QByteArray& theirs,
                     const records::Ledger& ledger);

}  // namespace morvane::bots
