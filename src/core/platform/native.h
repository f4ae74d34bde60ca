// Internal to the platform layer: what each system's half gives the shared half.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include "platform/folder.h"
#include "platform/folder_listing.h"
#include "platform/trash.h"

namespace morvane::platform {

// Every entry of `folder` as the system lists it, into `sink`; the error that ended the reading
// early.
std::error_code read_folder_entries(const std::filesystem::path& folder, EntrySink& sink);

// An environment variable as the system keeps it (bytes on POSIX, UTF-16 on Windows), so that a
// folder name that is no valid text still names that folder. An empty value names no folder.
std::optional<std::filesystem::path> environment_path(const char* name);

// Where the per-user folder is when APPDATA is not set: nowhere on Windows, where it always is;
// the XDG data home elsewhere.
std::optional<std::filesystem::path> app_data_fallback();

// The state of the regular file `name` of `folder` before it goes to the trash: a link is refused
// as a link, anything else that is no file as such.
std::error_code file_for_trash(const Folder& folder, const NativeName& name, EntryState& state);

// Drops what the trash keeps about an entry that has left it (its .trashinfo, its $I file).
void drop_trash_record(const TrashedEntry& entry);

// Whether the trash's record beside the entry still names the entry's own old place; another
// program's entry of the same name, after the trash was emptied, has a record of its own.
bool trash_record_is_ours(const TrashedEntry& entry);

}  // namespace morvane::platform
