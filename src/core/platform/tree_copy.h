// Copies a folder tree as `cp -a` would, counting what it could not copy.
#pragma once

#include <QByteArray>
#include <functional>
#include <optional>

#include "platform/folder.h"
#include "progress.h"

namespace morvane::platform {

struct TreeCopyReport {
    int entries_not_copied = 0;
    bool stopped = false;  // the walk ended early: cancelled, or a folder moved away meanwhile

    bool complete() const { return entries_not_copied == 0 && !stopped; }
};

struct TreeCopyHooks {
    // Told every regular file copied whole: its path inside the tree (as the system's string,
    // with its separator), its source still open (its state as it was before the copy), the
    // copy's state, and the content's hash where `known` vouched for the source as it was. The
    // copy itself hashes nothing: whoever needs the hash of the rest reads the source again.
    std::function<void(const NativeName& relative, InFile&& source, const EntryState& copy,
                       std::optional<QByteArray> known)>
        copied;
    // The hash of a source file in that state, where it is known already.
    std::function<std::optional<QByteArray>(const NativeName& relative, const EntryState& source)>
        known;
    // Told every file copied, and asked between files whether to stop there.
    Progress* progress = nullptr;
};

// How many regular files the tree holds, at any depth (for a progress's total).
std::size_t count_files(const Folder& top);

// Copies every entry of `from` into the empty folder `to` with content, permission bits and
// timestamps (a file's holes stay holes, `to` takes the times of `from` last). Links stay links
// and are never followed, on either side. A FIFO, socket or device is never read: it is skipped
// and counted like any entry that cannot be copied, and the copy goes on with the rest. No depth
// exhausts the descriptors or the length of a path.
TreeCopyReport copy_tree(const Folder& from, const Folder& to, const TreeCopyHooks& hooks = {});

// Copies one regular file of `from` as `name` into `to`, never over an entry. Half a copy is
// removed again.
std::error_code copy_file_into(const InFile& source, const Folder& to, const NativeName& name,
                               EntryState* copy = nullptr);

}  // namespace morvane::platform
