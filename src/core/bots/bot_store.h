// The bots on disk: one folder per bot in the bot root. No state of its own; nothing is cached.
// A bot is named by its folder's exact native name, as the listing gives it.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "archive/archive_export.h"
#include "archive/archive_import.h"
#include "bots/template_compare.h"
#include "bots/template_update.h"
#include "outcome.h"
#include "platform/trash.h"
#include "progress.h"
#include "records/copy_recording.h"
#include "records/ledger.h"

namespace morvane::bots {

struct BotEntry {
    QString label;                            // what the list shows: "<position> - <name>"
    std::filesystem::path::string_type name;  // the folder's own name, exactly as on disk
};

struct BotListing {
    std::vector<BotEntry> bots;
    std::error_code error;  // why the root could not be made or read; then there are no bots
};

// The bots of `root` in the order and with the labels of `BotStore::list`, without making the
// root: it changes nothing on disk, so it may run before anything else at start. It touches no
// Qt global state (only QString's own text functions), so it may run on a thread while the
// application object is being built; keep it so. The entries named in `hidden` (the tool's own
// folders) are no bots and take no place in the numbering.
BotListing read_bot_root(const std::filesystem::path& root,
                         const std::set<std::filesystem::path::string_type>& hidden = {});

// One bot of a deletion, as its undo needs it.
struct DeletedBot {
    std::filesystem::path name;  // its folder's name (the root's own name for the whole root)
    std::optional<platform::TrashedEntry> in_trash;  // where it went; none: deleted for good
    bool whole_root = false;                         // the bot root itself, by removal of all
};
using Deletion = std::vector<DeletedBot>;

struct Removal {
    std::vector<std::filesystem::path> left;  // names still there afterwards, in list order
    Deletion deleted;                         // what went, for the undo
};

// Asked once, with the names that no trash can take, before anything of them is deleted: true
// deletes them for good, false leaves them as they are.
using ConfirmDeletionForGood = std::function<bool(const std::vector<std::filesystem::path>&)>;

// What an undo did, bot by bot.
struct UndoReport {
    std::vector<std::filesystem::path> restored;
    std::vector<std::filesystem::path> already_back;  // put back by another program meanwhile
    std::vector<std::filesystem::path> name_taken;    // left in the trash
    std::vector<std::filesystem::path> not_in_trash;  // emptied, or replaced there
    std::vector<std::filesystem::path> deleted_for_good;
    std::vector<std::pair<std::filesystem::path, std::error_code>> failed;
    std::size_t handled = 0;  // of the deletion's bots, from the first: fewer where it stopped
};

enum class CreateOutcome { Created, InvalidName, NameTaken, TemplateMissing, Failed, Cancelled };

struct CreateResult {
    CreateResult(CreateOutcome outcome_ = CreateOutcome::Failed, std::error_code error_ = {},
                 platform::NativeName at_ = {})
        : outcome(outcome_), error(error_), at(std::move(at_)) {}

    CreateOutcome outcome;
    std::error_code error;  // Failed: the system's reason
    // Failed: the entry of the source that could not be copied (its path inside the source, with
    // the system's separator), where the copy ended there; empty where the bot folder itself
    // could not be made or placed. A failed copy leaves nothing either way.
    platform::NativeName at;
};

enum class RenameOutcome { Done, InvalidName, NameTaken, Failed };

using RenameResult = Outcome<RenameOutcome>;  // with the system's reason when Failed

// What an update from the template would do to each bot, before anything changes.
struct UpdatePlan {
    bool template_missing = false;
    std::shared_ptr<const UpdateSources> sources;
    std::vector<BotSummary> bots;    // in the order asked for; bots that are gone are left out
    std::size_t names_left_out = 0;  // past the names a question can hold: counted only
    bool cancelled = false;          // stopped before every bot was read: no question to ask
};

// The most file names one update's question holds, over all its bots.
inline constexpr std::size_t kMostNamesAsked = 1000;

// What could not be written, bot by bot (only bots with failures).
using UpdateFailures = std::vector<std::pair<std::filesystem::path, std::vector<UpdateFailure>>>;

// The writer's seam (see writer::BotWriter::seam), told the bot too.
using WriterSeam = std::function<bool(const std::filesystem::path& bot, writer::Moment moment,
                                      const NativeName& relative)>;

class BotStore {
public:
    using FolderOpener = std::function<void(const std::filesystem::path&)>;

    // `template_folder` is usually relative, so it is found in the working directory of the
    // moment it is used. With a `trash`, deleted bots go there where it can take them; without
    // one, every deletion is one for good. The `ledger` keeps what the store writes into bots
    // (by default nowhere but in memory); rename, duplicate and deletion carry a bot's record.
    BotStore(std::filesystem::path root, std::filesystem::path template_folder,
             FolderOpener open_folder, std::optional<platform::Trash> trash = std::nullopt,
             std::shared_ptr<records::Ledger> ledger = std::make_shared<records::Ledger>());

    // Every bot in case-blind order, numbered over all entries of the root (plain files too).
    // Creates the root first; a root that cannot be read lists nothing, with the reason.
    BotListing list() const;
    // The root's entries that are the tool's own hidden folders (bots being made, or left by a run
    // cut short): never bots.
    std::set<platform::NativeName> work_folders() const;
    // Moves to the trash what a run cut short left in the root's hidden folders (what no trash
    // takes stays, and is said on standard error), drops the trash's records of bots that name
    // nothing there, and the records of bots that are gone (see BotRecords::prune) with what a
    // record's write cut short left: at start only, since a bot in the trash keeps its record for
    // the undo while the run lasts.
    void tidy_leftovers() const;
    // Puts right, before any command of this run, what a run cut short anywhere left inside bots
    // (see writer::recover).
    void recover() const;

    // The typed name is judged first, then taken before the template's absence. The progress
    // counts the template's files; a creation stopped there, or one that fails part-way, leaves
    // no bot (Cancelled, Failed): the bot is built under a hidden name and takes its own whole.
    CreateResult create(const QString& typed_name, Progress* progress = nullptr) const;

    // Deletes the named bots, last to first, into the trash; those no trash can take go for
    // good only when `for_good` says so. Links are never followed: a bot that is a link stays.
    // The progress counts bots; stopped, each bot is either in the trash (and in `deleted`) or
    // where it was, and nothing is deleted for good.
    Removal remove(const std::vector<std::filesystem::path>& names_in_list_order,
                   const ConfirmDeletionForGood& for_good, Progress* progress = nullptr) const;

    // Copies the bot `name` (its own folder, as creation copies the template: contents, modes,
    // times, links as links) to a new bot of the typed name; never into an existing entry. A copy
    // that fails part-way is removed: Failed then has the reason where the folder itself could
    // not be made, none where entries could not be copied. TemplateMissing: `name` is gone.
    CreateResult duplicate(const std::filesystem::path& name, const QString& typed_name,
                           Progress* progress = nullptr) const;

    // The name the copy of `name` is offered under: "<name> (cópia)", then " (cópia 2)", ...,
    // the first that no entry of the root has.
    QString copy_name(const std::filesystem::path& name) const;

    // The name offered for a bot that comes from outside: `base` where no entry of the root has
    // it, else "<base> (2)", " (3)", ...
    QString free_name(const QString& base) const;
    // What tells that a folder of an archive is a bot: a cave folder, or one of the template's
    // own entries.
    QStringList bot_markers() const;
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
    // The named bots into one zip at `target` (see archive::export_bots).
    archive::ExportResult export_bots(const std::vector<std::filesystem::path>& names,
                                      const std::filesystem::path& target,
                                      Progress* progress = nullptr) const;

    // Renames in place; never replaces an entry of the new name. The same name is done.
    RenameResult rename(const std::filesystem::path& old_name, const QString& new_name) const;

    // Opens the bot's folder in the file browser; a missing folder does nothing.
    void open(const std::filesystem::path& name) const;

    // Deletes the whole root as `remove` does; the next listing makes it again, empty. What is
    // left are the entries still in the root afterwards.
    Removal remove_all(const ConfirmDeletionForGood& for_good, Progress* progress = nullptr) const;

    // Puts a deletion back from the trash, bot by bot; a name taken meanwhile keeps its bot in
    // the trash, and what the tool did not put there is never touched.
    UndoReport restore(const Deletion& deletion, Progress* progress = nullptr) const;

    // Reads the named bots against the template and the categories of `caves` each holds files
    // of; changes nothing.
    // The progress counts bots.
    UpdatePlan plan_update(const std::vector<std::filesystem::path>& names,
                           const cave_manager::CaveSnapshot& caves,
                           Progress* progress = nullptr) const;
    // Writes each bot through its writer, only into the very folder planned: a bot that another
    // took the name of meanwhile is left alone and named (NotTheBot), one that went is left.
    // The progress counts files; stopped, each file is old or new and every record true.
    UpdateFailures apply_update(const UpdatePlan& plan, const WriterSeam& seam = {},
                                Progress* progress = nullptr) const;

    // The files of the bot `name` that the update keeps, merges or leaves as conflicts, with
    // their contents; nullopt where the bot or the template is gone.
    std::optional<Comparison> compare(const std::filesystem::path& name,
                                      const cave_manager::CaveSnapshot& caves) const;
    // Writes the user's decisions into the very bot compared (NotTheBot where another took its
    // name), each file only while it is still what was compared.
    std::vector<UpdateFailure> decide(const NativeName& name,
                                      const platform::EntryIdentity& identity,
                                      const std::vector<Decided>& decisions) const;

    // The bot's folder. Every operation above refuses a name that is not one plain entry of the
    // root (empty, ".", "..", a separator), whatever called it.
    std::filesystem::path folder_of(const std::filesystem::path& name) const;
    const std::filesystem::path& root() const { return root_; }

private:
    // Into the trash; nullopt when no trash took it.
    std::optional<platform::TrashedEntry> to_trash(const std::filesystem::path& folder) const;
    // What a command changed in the root (names, the trash there) and in the records, on the disk.
    void flush_root() const;
    void restore_root(const DeletedBot& root, UndoReport& report) const;
    // The files an update would write into the bot that another program holds, as failures.
    std::vector<UpdateFailure> held_files_of(const BotSummary& bot) const;
    // Copies `from` into the new bot `name` through its writer, and records what it wrote;
    // `known` tells the contents known already, `learnt` is told those read on the way.
    // Without a record (an import), the copy's files are the user's own to the next update.
    using Learnt = std::function<void(const NativeName& relative,
                                      const platform::EntryState& source, const QByteArray& hash)>;
    enum class Recording { Written, None };
    // With `vouched` (a duplicate: the original's record), the copy's record says what that one
    // said and no more: a file the user changed or the tool never wrote stays the user's.
    CreateResult copy_into_new_bot(const platform::Folder& from, const NativeName& name,
                                   const records::CopyRecording::Known& known, const Learnt& learnt,
                                   Progress* progress, Recording recording = Recording::Written,
                                   const records::FileTable* vouched = nullptr) const;

    std::filesystem::path root_;
    std::filesystem::path template_;
    FolderOpener open_folder_;
    std::optional<platform::Trash> trash_;
    std::shared_ptr<records::Ledger> ledger_;
};

}  // namespace morvane::bots
