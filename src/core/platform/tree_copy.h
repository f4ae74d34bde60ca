// Copies a folder tree as `cp -a` would, counting what it could not copy.
#pragma once

#include <functional>
#include <optional>
#include <system_error>

#include "platform/folder.h"
#include "progress.h"

namespace morvane::platform {

struct TreeCopyReport {
    bool stopped = false;  // the walk ended early: cancelled, or a folder moved away meanwhile
    // The entry that could not be copied (its path inside the tree, empty for the top), and the
    // system's reason; the copy ends there.
    std::optional<NativeName> failed_at;
    std::error_code error;

    bool complete() const { return !failed_at && !stopped; }
};

struct TreeCopyHooks {
    // Told every regular file copied whole: its path inside the tree (as the system's string,
    // with its separator), its source still open (its state as it was before the copy), and the
    // copy still open, its content and metadata written. The copy itself hashes nothing, nor
    // looks at its copy again: whoever takes them does, off the copy's own thread.
    std::function<void(const NativeName& relative, InFile&& source, OutFile&& copy)> copied;
    // Told every file copied, and asked between files whether to stop there.
    Progress* progress = nullptr;
    // Entries of any kind that are not copied, by their name (what the tool leaves in a bot for a
    // moment, which is no part of it).
    std::function<bool(const NativeName& name)> skip;
};

// How many regular files the tree holds, at any depth (for a progress's total).
std::size_t count_files(const Folder& top);

// Copies every entry of `from` into the empty folder `to` with content, permission bits and
// timestamps (a file's holes stay holes, `to` takes the times of `from` last). Links stay links
// and are never followed, on either side. A FIFO, socket or device is never read: like any entry
// that cannot be copied, it ends the copy, named in the report (a copy is of use whole only). No
// depth exhausts the descriptors or the length of a path.
TreeCopyReport copy_tree(const Folder& from, const Folder& to, const TreeCopyHooks& hooks = {});

// Copies one regular file of `from` as `name` into `to`, never over an entry, and hands the copy
// back open. Half a copy is removed again.
Result<OutFile> write_copy(const InFile& source, const Folder& to, const NativeName& name);

}  // namespace morvane::platform
