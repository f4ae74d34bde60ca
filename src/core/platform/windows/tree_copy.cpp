#include "platform/tree_copy.h"

#include <utility>
#include <vector>

#include "platform/file_ops.h"
#include "platform/folder_listing.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

struct FolderPair {
    fs::path from;
    fs::path to;
    fs::path::string_type relative;  // inside the tree, ending in the separator below the top
};

// Copies one entry that is not a folder; false when it could not be copied.
bool copy_leaf(const FolderEntry& entry, const fs::path& from, const fs::path& to) {
    switch (entry.kind) {
        case EntryKind::Link:
            return !copy_link(from, to);
        case EntryKind::File:
            return !copy_file_exclusive(from, to);
        default:
            // Gone meanwhile, or a FIFO, socket or device: reading it could hang or never end.
            return false;
    }
}

}  // namespace

TreeCopyReport copy_tree(const fs::path& from, const fs::path& to, const CopiedFile& copied) {
    TreeCopyReport report;
    if (const EntryKind kind = entry_kind(from);
        kind == EntryKind::Absent || kind == EntryKind::File) {
        report.destination_error = std::make_error_code(std::errc::not_a_directory);
        return report;
    }
    make_folders(to.parent_path());
    // Exclusive: a folder that appeared meanwhile is never merged into.
    if (const std::error_code error = make_folder(to)) {
        report.destination_error = error;
        return report;
    }
    report.destination_created = true;

    // Each folder is listed whole before the walk goes on, so none stays open meanwhile.
    std::vector<FolderPair> pending = {{from, to, {}}};
    std::vector<FolderPair> made;
    while (!pending.empty()) {
        FolderPair folder = std::move(pending.back());
        pending.pop_back();
        const FolderListing listing = list_folder(folder.from, OnReadError::KeepWhatWasRead);
        if (listing.error) {
            ++report.entries_not_copied;  // the rest of an unreadable folder
        }
        for (const FolderEntry& entry : listing.entries) {
            const fs::path source = folder.from / entry.name;
            const fs::path target = folder.to / entry.name;
            if (entry.kind != EntryKind::Folder) {
                const bool done = copy_leaf(entry, source, target);
                report.entries_not_copied += done ? 0 : 1;
                if (done && copied && entry.kind == EntryKind::File) {
                    if (const std::optional<FileStamp> stamp = file_stamp(target)) {
                        copied(folder.relative + entry.name, *stamp);
                    }
                }
            } else if (!make_folder(target)) {
                pending.push_back(
                    {source, target, folder.relative + entry.name + fs::path::preferred_separator});
            } else {
                ++report.entries_not_copied;
            }
        }
        made.push_back(std::move(folder));
    }
    // Children before parents: filling a folder moves its times, and a read-only folder must be
    // filled before it becomes read-only.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        if (copy_folder_metadata(it->from, it->to)) {
            ++report.entries_not_copied;
        }
    }
    return report;
}

}  // namespace morvane::platform
