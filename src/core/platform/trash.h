// The user's trash: deleted bots go there so that a deletion can be undone. The freedesktop trash
// on Linux and other Unix desktops, the Recycle Bin on Windows.
#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

#include "outcome.h"
#include "platform/file_ops.h"
#include "platform/folder.h"

namespace morvane::platform {

// One folder the tool put into the trash, as it was when it went.
struct TrashedEntry {
    std::filesystem::path original;  // where it was
    std::filesystem::path in_trash;  // where it is now
    EntryIdentity identity;          // what it is, whatever it is called: undo takes only this
    friend bool operator==(const TrashedEntry&, const TrashedEntry&) = default;
};

struct TrashMove {
    std::optional<TrashedEntry> entry;  // where it went
    std::error_code refusal;            // or why no trash could take it; it is then untouched
};

enum class RestoreOutcome {
    Restored,
    AlreadyBack,  // the very folder is at its old place again (put back by another program)
    NotInTrash,   // emptied, or something else in its place there: nothing of the trash is touched
    NameTaken,    // another entry holds the old name; the folder stays in the trash
    Failed,       // the system refused the move, with its reason
};
using RestoreResult = Outcome<RestoreOutcome>;

class Trash {
public:
    // The user's own trash; nullopt where none is known.
    static std::optional<Trash> for_user();

    // Moves the folder `entry` (never a link) into the trash that serves its file system: the
    // user's home trash where the folder lies on the home trash's file system, the trash at the
    // top of the folder's own file system elsewhere. A name too long for the trash is shortened
    // and a name already there is numbered; the record keeps the original path.
    TrashMove move_in(const std::filesystem::path& entry) const;

    // Moves the regular file `name` of the held folder `folder` into the trash as `move_in` does
    // a folder, its record naming `original`; never through a link.
    TrashMove move_file_in(const Folder& folder, const NativeName& name,
                           const std::filesystem::path& original) const;

    // Puts a trashed folder back at its old place, never replacing an entry there, and drops the
    // trash's record of it. Only the very folder the tool put there goes back.
    RestoreResult restore(const TrashedEntry& entry) const;

    // Moves `name` out of the trashed folder `entry` into `destination`, never replacing; only
    // while `entry` is still the tool's own folder.
    RestoreResult restore_child(const TrashedEntry& entry, const std::filesystem::path& name,
                                const std::filesystem::path& destination) const;

    // Moves a file that `move_file_in` trashed back into the held folder `to` as `name`, never
    // replacing and never through a link; only the very file the tool put there.
    RestoreResult restore_file(const TrashedEntry& entry, const Folder& to,
                               const NativeName& name) const;

    // A trashed folder whose entries have all been put back elsewhere goes, with its record.
    void drop_emptied(const TrashedEntry& entry) const;

    // The trash's records of entries that were under `folder` and that name nothing in the trash
    // (a move, or an undo, that a run cut short between its record and its move) go: a viewer of
    // the trash would show them, and restoring them fails. A record of the last minute may be a
    // move under way and stays; nothing else is touched. Windows' Recycle Bin keeps its records
    // in step: there only the empty folders that wine's bin is probed with go.
    void sweep_records(const std::filesystem::path& folder) const;

private:
    explicit Trash(std::filesystem::path home) : home_(std::move(home)) {}
    std::filesystem::path home_;  // the freedesktop home trash; unused by the Recycle Bin
};

}  // namespace morvane::platform
