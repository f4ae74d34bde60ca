/*
 * Copies a folder tree entry by entry and counts what could not be copied instead of stopping
 * there. The top call makes the destination, then two functions call each other down the tree: one
 * goes through a folder, the other copies a single entry according to its kind. They share one
 * report, which the caller reads to tell a whole copy from a partial one.
 */
#include "bots/tree_copy.h"

#include "platform/file_ops.h"

namespace morvane::bots {

namespace fs = std::filesystem;

namespace {

void copy_folder_contents(const fs::path& from, const fs::path& to, TreeCopyReport& report);

void copy_entry(const fs::path& from, const fs::path& to, TreeCopyReport& report) {
    std::error_code error;
    switch (platform::entry_kind(from)) {
        case platform::EntryKind::Link:
            error = platform::copy_link(from, to);
            break;
        case platform::EntryKind::Folder:
            // create_directory also returns false, without an error, when the folder exists
            // already. Returning here keeps the copy from merging into it, and the whole subtree
            // counts as one entry not copied.
            if (!fs::create_directory(to, error)) {
                ++report.entries_not_copied;
                return;
            }
            copy_folder_contents(from, to, report);
            // Taken after the contents, because making entries in a folder moves its modification
            // time.
            error = platform::copy_folder_metadata(from, to);
            break;
        case platform::EntryKind::File:
            error = platform::copy_file_exclusive(from, to);
            break;
        case platform::EntryKind::Absent:
        case platform::EntryKind::Other:
            // Gone meanwhile, or a FIFO, socket or device: reading it could hang or never end.
            error = std::make_error_code(std::errc::not_supported);
            break;
    }
    if (error) {
        ++report.entries_not_copied;
    }
}

void copy_folder_contents(const fs::path& from, const fs::path& to, TreeCopyReport& report) {
    std::error_code error;
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        copy_entry(it->path(), to / it->path().filename(), report);
    }
    if (error) {
        // The rest of an unreadable folder is not copied; the count only has to show that.
        ++report.entries_not_copied;
    }
}

}  // namespace

TreeCopyReport copy_tree(const fs::path& from, const fs::path& to) {
    TreeCopyReport report;
    std::error_code error;
    // Follows a link, so a source that is itself a link to a folder is copied as that folder,
    // while links inside the tree are copied as links.
    if (!fs::is_directory(from, error)) {
        return report;
    }
    // An error here is not looked at: without the parent, the create_directory that follows fails
    // and reports it.
    fs::create_directories(to.parent_path(), error);
    if (!fs::create_directory(to, error)) {
        return report;
    }
    report.destination_created = true;
    copy_folder_contents(from, to, report);
    if (platform::copy_folder_metadata(from, to)) {
        ++report.entries_not_copied;
    }
    return report;
}

}  // namespace morvane::bots
