// A bot's life in the root: made from the template or from another bot, renamed, opened, deleted
// into the trash and put back from it. Each command names its bots by their folders' names (see
// BotRoot) and refuses a name that is not one plain entry of the root.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "bots/new_bot.h"
#include "outcome.h"
#include "platform/trash.h"
#include "progress.h"
#include "records/ledger.h"

namespace morvane::bots {

// One bot of a deletion, as its undo needs it.
using DeletedBot = records::TrashedBot;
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

enum class RenameOutcome { Done, InvalidName, NameTaken, Failed };

using RenameResult = Outcome<RenameOutcome>;  // with the system's reason when Failed

class BotLifecycle {
public:
    using FolderOpener = std::function<void(const std::filesystem::path&)>;

    // `template_folder` is usually relative, so it is found in the working directory of the
    // moment it is used. With a `trash`, deleted bots go there where it can take them; without
    // one, every deletion is one for good. The `ledger` keeps what is written into bots; rename,
    // duplicate and deletion carry a bot's record.
    BotLifecycle(std::filesystem::path root, std::filesystem::path template_folder,
                 FolderOpener open_folder, std::optional<platform::Trash> trash,
                 std::shared_ptr<records::Ledger> ledger);

    // The typed name is judged first, then taken before the template's absence. The progress
    // counts the template's files; a creation stopped there, or one that fails part-way, leaves
    // no bot (Cancelled, Failed): the bot is built under a hidden name and takes its own whole.
    CreateResult create(const QString& typed_name, Progress* progress = nullptr) const;

    // Copies the bot `name` (its own folder, as creation copies the template: contents, modes,
    // times, links as links) to a new bot of the typed name; never into an existing entry. A copy
    // that fails part-way is removed: Failed then has the reason where the folder itself could
    // not be made, none where entries could not be copied. TemplateMissing: `name` is gone.
    CreateResult duplicate(const std::filesystem::path& name, const QString& typed_name,
                           Progress* progress = nullptr) const;

    // Renames in place; never replaces an entry of the new name. The same name is done.
    RenameResult rename(const std::filesystem::path& old_name, const QString& new_name) const;

    // Opens the bot's folder in the file browser; a missing folder does nothing.
    void open(const std::filesystem::path& name) const;

    // Deletes the named bots, last to first, into the trash; those no trash can take go for
    // good only when `for_good` says so. Links are never followed: a bot that is a link stays.
    // The progress counts bots; stopped, each bot is either in the trash (and in `deleted`) or
    // where it was, and nothing is deleted for good.
    Removal remove(const std::vector<std::filesystem::path>& names_in_list_order,
                   const ConfirmDeletionForGood& for_good, Progress* progress = nullptr) const;
    // Deletes the whole root as `remove` does; the next listing makes it again, empty. What is
    // left are the entries still in the root afterwards.
    Removal remove_all(const ConfirmDeletionForGood& for_good, Progress* progress = nullptr) const;
    // Puts a deletion back from the trash, bot by bot; a name taken meanwhile keeps its bot in
    // the trash, and what the tool did not put there is never touched.
    UndoReport restore(const Deletion& deletion, Progress* progress = nullptr) const;

    // Puts right, before any command of this run, what a run cut short anywhere left inside bots
    // (see writer::recover).
    void recover() const;
    // Moves to the trash what a run cut short left in the root's hidden folders (what no trash
    // takes stays, and is said on standard error), drops the trash's records of bots that name
    // nothing there, and the records of bots that are gone (see BotRecords::prune) with what a
    // record's write cut short left: at start only, since a bot in the trash keeps its record for
    // the undo while the run lasts.
    void tidy_leftovers() const;

private:
    std::filesystem::path folder_of(const std::filesystem::path& name) const {
        return root_ / name;
    }
    // Into the trash; nullopt when no trash took it.
    std::optional<platform::TrashedEntry> to_trash(const std::filesystem::path& folder) const;
    // What a command changed in the root (names, the trash there) and in the records, on the disk.
    void flush_root() const;
    void restore_root(const DeletedBot& root, UndoReport& report) const;

    std::filesystem::path root_;
    std::filesystem::path template_;
    FolderOpener open_folder_;
    std::optional<platform::Trash> trash_;
    std::shared_ptr<records::Ledger> ledger_;
};

}  // namespace morvane::bots
