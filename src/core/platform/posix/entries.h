// What the POSIX files of the platform layer share: entries asked about relative to an open
// folder, and errno as an error code.
#pragma once

#include <cerrno>
#include <system_error>

#include "platform/file_ops.h"

namespace morvane::platform::posix {

inline std::error_code last_error() {
    return {errno, std::generic_category()};
}

// What `name` inside the open folder `dir_fd` (or relative to AT_FDCWD) is in itself.
EntryKind entry_kind_at(int dir_fd, const char* name);

}  // namespace morvane::platform::posix
