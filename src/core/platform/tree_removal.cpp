// Deleting a tree: down the held folders, never through a link, at any depth with few of them
// open, going on past every error.
#include "platform/file_ops.h"
#include "platform/path_text.h"
#include "platform/tree_walk.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

class RemoveVisitor {
public:
    explicit RemoveVisitor(const std::function<void(int)>& entered) : entered_(entered) {}

    bool enter(WalkLevel<1>& level) {
        const Folder& folder = level.folders[0];
        // The user asked for the folder to go; one of their own that they cannot write (as
        // `cp -a` copies a 0555 folder) is made writable first.
        folder.let_owner_write();
        if (entered_ && level.depth > 0) {
            entered_(level.depth);
        }
        for (const FolderEntry& entry : folder.list().entries) {
            if (entry.kind == EntryKind::Folder) {
                level.pending.push_back(entry.name);
            } else {
                folder.remove_file(entry.name);  // a link goes as a link
            }
        }
        return true;
    }

    bool open(WalkLevel<1>& parent, const NativeName& name, WalkLevel<1>& child) {
        Result<Folder> folder = parent.folders[0].open_folder(name);
        if (!folder) {
            parent.folders[0].remove_file(name);  // swapped for a link meanwhile: only the link
            return false;
        }
        child.folders[0] = std::move(*folder);
        return true;
    }

    void leave(WalkLevel<1>& finished, WalkLevel<1>* parent) {
        if (parent != nullptr) {
            parent->folders[0].remove_folder(finished.name);
        }
    }

private:
    const std::function<void(int)>& entered_;
};

}  // namespace

void remove_tree_ignoring_errors(const fs::path& folder, const std::function<void(int)>& entered) {
    const fs::path absolute = fs::absolute(folder).lexically_normal();
    const Result<Folder> parent = Folder::open(absolute.parent_path());
    if (!parent) {
        return;
    }
    const NativeName name = absolute.filename().native();
    if (!is_plain_entry_name(fs::path(name))) {
        return;  // "" or ".." would be the folder above, or more
    }
    Result<Folder> top = parent->open_folder(name);  // a folder that is a link is left alone
    if (!top) {
        return;
    }
    WalkLevel<1> level;
    level.folders[0] = std::move(*top);
    RemoveVisitor visitor(entered);
    if (walk_tree(std::move(level), visitor)) {
        parent->remove_folder(name);
    }
}

}  // namespace morvane::platform
