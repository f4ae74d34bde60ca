// File-system operations whose safe form differs between Windows and POSIX.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

namespace morvane::platform {

// What an entry is in itself: a link is a link (a junction or any other reparse point on
// Windows), never what it leads to.
enum class EntryKind { Absent, File, Folder, Link, Other };
EntryKind entry_kind(const std::filesystem::path& path);

// What an entry is on its file system, whatever it is called: the same for one entry moved or
// renamed within its file system, different for any other entry. A file system hands a freed
// index to the next new entry, so the birth time (where the system keeps one) tells them apart.
struct EntryIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::int64_t born_ns = 0;  // 0 where the file system keeps no birth time
    friend bool operator==(const EntryIdentity&, const EntryIdentity&) = default;
};

// The identity of `path` where it is a folder itself: nullopt for a link (to a folder or not), a
// file or nothing.
std::optional<EntryIdentity> folder_identity(const std::filesystem::path& path);

// An entry of this name exists, of whatever kind (a dangling link too).
inline bool entry_present(const std::filesystem::path& path) {
    return entry_kind(path) != EntryKind::Absent;
}

// Makes one folder, never taking one that is already there (file_exists then); the system's
// reason where it cannot, and "name too long" where the last name is longer than a name may be.
std::error_code make_folder(const std::filesystem::path& path);

// Makes a folder and the folders above it that are missing; an existing folder is no error.
std::error_code make_folders(const std::filesystem::path& path);

// Renames in place and never replaces: an entry of the new name makes it fail with both left as
// they were. A change of case only, on a file system that ignores case, goes through.
std::error_code rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

// Deletes a folder with everything inside it, going on past every error. Links are removed as
// links and never followed; a `folder` that is itself a link is left alone. `entered`, when
// given, is told the depth of every folder the walk enters (the seam for moving a tree under the
// walk's feet).
void remove_tree_ignoring_errors(const std::filesystem::path& folder,
                                 const std::function<void(int depth)>& entered = {});

// Removes one file or link (never what it leads to, never a folder); on Windows a read-only file
// too, since the user asked for it to go.
std::error_code remove_file(const std::filesystem::path& path);

// Copies a regular file with its content, permission bits and access and modification times to
// `to`, which is created and must not exist yet. Anything but a regular file is refused unread,
// and a copy that fails half-way leaves nothing behind.
std::error_code copy_file_exclusive(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

// Copies a regular file as `copy_file_exclusive` does, but into a temporary name beside `to`
// that is never taken for a cave file, then moves it to `to` without replacing anything: a copy
// killed half-way never leaves a truncated file under the final name. `interrupted`, when given,
// is asked between the copy and the move; true stops there, as a kill would, leaving the
// temporary file. An entry that appeared under `to` meanwhile is kept, and the copy dropped.
std::error_code copy_file_whole(const std::filesystem::path& from, const std::filesystem::path& to,
                                const std::function<bool()>& interrupted = {});

// Puts a copy of the regular file `from` in the place of the file `to`, whole or not at all: the
// copy is made beside it under a temporary name, then takes the name in one step.
std::error_code replace_file_whole(const std::filesystem::path& from,
                                   const std::filesystem::path& to);

// Renames in place, replacing a file of the new name in one step.
std::error_code rename_replacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to);

// The temporary names `copy_file_whole` uses.
bool is_unfinished_copy_name(const std::filesystem::path& name);

// Copies a link as a link, with its own timestamps where the platform keeps them. On Windows the
// reparse point is copied as it is, so a junction stays a junction.
std::error_code copy_link(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the folder `to` the permission bits and timestamps of `from`; run after its content is
// in place, since adding entries moves a folder's modification time.
std::error_code copy_folder_metadata(const std::filesystem::path& from,
                                     const std::filesystem::path& to);

}  // namespace morvane::platform
