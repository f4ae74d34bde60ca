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

// The system's "name too long" where `name` is longer than one name may be there (255 bytes on
// POSIX, 255 UTF-16 units on NTFS); nothing where it fits.
std::error_code name_too_long(const std::filesystem::path::string_type& name);

// Makes one folder, never taking one that is already there (file_exists then); the system's
// reason where it cannot, and "name too long" where the last name is longer than a name may be.
std::error_code make_folder(const std::filesystem::path& path);

// Makes a folder and the folders above it that are missing; an existing folder is no error.
std::error_code make_folders(const std::filesystem::path& path);

// Renames in place and never replaces: an entry of the new name makes it fail with both left as
// they were. A change of case only, on a file system that ignores case, goes through.
std::error_code rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

// Renames the file `from` over `to` at once: a reader of `to` finds the old file or the new one,
// whole, never neither.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes a folder with everything inside it, going on past every error. Links are removed as
// links and never followed; a `folder` that is itself a link is left alone. `entered`, when
// given, is told the depth of every folder the walk enters (the seam for moving a tree under the
// walk's feet).
void remove_tree_ignoring_errors(const std::filesystem::path& folder,
                                 const std::function<void(int depth)>& entered = {});

// Removes one file or link (never what it leads to, never a folder); on Windows a read-only file
// too, since the user asked for it to go.
std::error_code remove_file(const std::filesystem::path& path);

}  // namespace morvane::platform
