// Copies a template folder tree as `cp -a` would, counting what it could not copy.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/file_stamp.h"

namespace morvane::platform {

struct TreeCopyReport {
    bool destination_created = false;
    std::error_code destination_error;  // why `to` itself could not be made
    int entries_not_copied = 0;

    bool complete() const { return destination_created && entries_not_copied == 0; }
};

// Creates `to` exclusively (with its missing parents), so that a folder that appeared meanwhile
// is never merged into, and copies every entry of `from` with content, permission bits and
// timestamps (a file's holes stay holes). Links stay links and are never followed. A FIFO, socket
// or device is never read: it is skipped and counted like any entry that cannot be copied, and
// the copy goes on with the rest. No depth exhausts the descriptors or the length of a path.
// `copied`, when given, is told every regular file copied whole: its path inside the tree (as the
// system's string, with its separator) and its stamp, which the copy has too.
using CopiedFile =
    std::function<void(const std::filesystem::path::string_type& relative, const FileStamp&)>;
TreeCopyReport copy_tree(const std::filesystem::path& from, const std::filesystem::path& to,
                         const CopiedFile& copied = {});

}  // namespace morvane::platform
