#include "platform/tree_copy.h"

#include "platform/tree_walk.h"

namespace morvane::platform {

namespace {

// Both sides in step: [0] the source, [1] the copy.
using Level = WalkLevel<2>;

class CopyVisitor {
public:
    CopyVisitor(const TreeCopyHooks& hooks, TreeCopyReport& report)
        : hooks_(hooks), report_(report) {}

    // Copies the level's entries that are not folders and makes its sub-folders (empty and
    // private until they are filled).
    bool enter(Level& level) {
        if (report_.failed_at) {
            return false;
        }
        const FolderListing listing = level.folders[0].list();
        if (listing.error) {
            return fail(level.relative, listing.error);  // the rest of an unreadable folder
        }
        for (const FolderEntry& entry : listing.entries) {
            if (hooks_.progress != nullptr && hooks_.progress->stopped()) {
                report_.stopped = true;
                return false;
            }
            if (hooks_.skip && hooks_.skip(entry.name)) {
                continue;
            }
            std::error_code error;
            switch (entry.kind) {
                case EntryKind::Folder: {
                    Result<Folder> made = level.folders[1].make_folder(entry.name, 0700);
                    if (made) {
                        level.pending.push_back(entry.name);
                    }
                    error = made.error;
                    break;
                }
                case EntryKind::File:
                    error = copy_file(level, entry.name);
                    if (hooks_.progress != nullptr) {
                        hooks_.progress->advance();
                    }
                    break;
                case EntryKind::Link:
                    error = level.folders[0].copy_link(entry.name, level.folders[1]);
                    break;
                default:
                    // A FIFO, socket or device is never read; an entry gone meanwhile is no
                    // longer the tree's.
                    if (level.folders[0].state(entry.name).kind != EntryKind::Absent) {
                        error = std::make_error_code(std::errc::operation_not_supported);
                    }
                    break;
            }
            if (error) {
                return fail(level.relative + entry.name, error);
            }
        }
        return true;
    }

    bool open(Level& parent, const NativeName& name, Level& child) {
        if (report_.failed_at) {
            return false;  // the copy ends: what is left is only wound up
        }
        Result<Folder> from = parent.folders[0].open_folder(name);
        Result<Folder> to = parent.folders[1].open_folder(name);
        if (!from || !to) {
            fail(parent.relative + name, from ? to.error : from.error);
            return false;
        }
        child.folders = {std::move(*from), std::move(*to)};
        return true;
    }

    // A folder's permission bits and times once everything is inside it.
    void leave(Level& finished, Level*) {
        if (report_.failed_at) {
            return;
        }
        if (const std::error_code error = finished.folders[1].take_metadata(finished.states[0])) {
            fail(finished.relative, error);
        }
    }

private:
    bool fail(const NativeName& relative, std::error_code error) {
        if (!report_.failed_at) {
            report_.failed_at = relative;
            report_.error = error;
        }
        return false;
    }

    std::error_code copy_file(const Level& level, const NativeName& name) {
        Result<InFile> source = level.folders[0].open_file(name);
        if (!source) {
            return source.error;
        }
        Result<OutFile> copy = write_copy(*source, level.folders[1], name);
        if (!copy) {
            return copy.error;
        }
        if (hooks_.copied) {
            hooks_.copied(level.relative + name, std::move(*source), std::move(*copy));
        }
        return {};
    }

    const TreeCopyHooks& hooks_;
    TreeCopyReport& report_;
};

// Walks one side only and reports no errors: folders that cannot be listed or opened just leave
// the total lower.
class CountVisitor {
public:
    std::size_t files = 0;

    bool enter(WalkLevel<1>& level) {
        for (const FolderEntry& entry : level.folders[0].list().entries) {
            if (entry.kind == EntryKind::Folder) {
                level.pending.push_back(entry.name);
            } else if (entry.kind == EntryKind::File) {
                ++files;
            }
        }
        return true;
    }
    bool open(WalkLevel<1>& parent, const NativeName& name, WalkLevel<1>& child) {
        Result<Folder> folder = parent.folders[0].open_folder(name);
        if (folder) {
            child.folders[0] = std::move(*folder);
        }
        return static_cast<bool>(folder);
    }
    void leave(WalkLevel<1>&, WalkLevel<1>*) {}
};

}  // namespace

// Returns 0 both for a tree without files and when the top cannot be duplicated, so 0 does not
// prove the tree empty.
std::size_t count_files(const Folder& top) {
    Result<Folder> again = top.duplicate();
    if (!again) {
        return 0;
    }
    WalkLevel<1> level;
    level.folders[0] = std::move(*again);
    CountVisitor visitor;
    walk_tree(std::move(level), visitor);
    return visitor.files;
}

Result<OutFile> write_copy(const InFile& source, const Folder& to, const NativeName& name) {
    Result<OutFile> out = to.create_file(name);
    if (!out) {
        return out;
    }
    std::error_code error = copy_content(source, *out);
    if (!error) {
        error = out->take_metadata(source.state());
    }
    if (!error && kFlushEachFile) {
        error = out->flush();  // on the disk before the bot it is in takes its name
    }
    if (error) {
        // A half-written copy would pass for the source's file.
        to.remove_file(name);
        return error;
    }
    return out;
}

TreeCopyReport copy_tree(const Folder& from, const Folder& to, const TreeCopyHooks& hooks) {
    TreeCopyReport report;
    CopyVisitor visitor(hooks, report);
    // The walk owns its levels; the top's folders are the caller's, so it walks copies of them.
    Result<Folder> from_again = from.duplicate();
    Result<Folder> to_again = to.duplicate();
    if (!from_again || !to_again) {
        report.failed_at = NativeName();
        report.error = from_again ? to_again.error : from_again.error;
        return report;
    }
    Level top;
    top.folders = {std::move(*from_again), std::move(*to_again)};
    if (!walk_tree(std::move(top), visitor)) {
        report.stopped = true;
    }
    return report;
}

}  // namespace morvane::platform
