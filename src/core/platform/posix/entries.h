// What the POSIX files of the platform layer share: entries asked about relative to an open
// folder, a file's content copied between open files, and errno as an error code.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/file_stamp.h"

namespace morvane::platform::posix {

inline std::error_code last_error() {
    return {errno, std::generic_category()};
}

inline FileStamp stamp_of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// What `name` inside the open folder `dir_fd` (or relative to AT_FDCWD) is in itself.
EntryKind entry_kind_at(int dir_fd, const char* name);

// The content of the open regular file `in` (described by `info`) into the open, empty `out`,
// holes kept as holes, then its permission bits and access and modification times.
std::error_code copy_contents(int in, const struct stat& info, int out);

}  // namespace morvane::platform::posix
