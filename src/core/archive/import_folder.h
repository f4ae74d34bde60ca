// The hidden folder of the bot root an archive is unpacked into before its bots take their
// names: never listed as a bot, and one left by a crash is removed at the next start.
#pragma once

#include <filesystem>

#include "platform/folder_listing.h"

namespace morvane::archive {

using platform::NativeName;

NativeName import_folder_name();
bool is_import_folder_name(const NativeName& name);

// Removes what another run that ended part-way through an import left in `root`.
void remove_import_leftovers(const std::filesystem::path& root);

}  // namespace morvane::archive
