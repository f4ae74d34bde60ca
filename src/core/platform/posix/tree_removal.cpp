// Deleting a tree on POSIX: iterative, relative to open folders and bounded in descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/posix/descriptor.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

using posix::Descriptor;

std::vector<std::string> entry_names(int dir_fd) {
    std::vector<std::string> names;
    Descriptor listed(::dup(dir_fd));
    if (!listed.valid()) {
        return names;
    }
    DIR* dir = ::fdopendir(listed.get());
    if (dir == nullptr) {
        return names;
    }
    listed.release();  // the stream owns it now
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

// The walk holds at most this many folders open, however deep the tree.
constexpr std::size_t kMaxOpenFolders = 16;

// One folder on the walk's path from the top: its descriptor (closed when the walk is deep), its
// identity to check it is the same folder when it is opened again through "..", its name in its
// parent, and the names of its entries still to remove.
struct Level {
    Descriptor fd;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    std::vector<std::string> pending;
};

// The user asked for the folder to go; a folder of their own that they cannot write (as `cp -a`
// copies a 0555 folder) is made writable first, through its descriptor.
void make_owner_writable(int fd, const struct stat& info) {
    if (info.st_uid == ::geteuid() && !(info.st_mode & S_IWUSR)) {
        ::fchmod(fd, (info.st_mode & 07777) | S_IWUSR);
    }
}

bool open_level(int parent_fd, const std::string& name, Level& level) {
    Descriptor fd(
        ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
        return false;
    }
    make_owner_writable(fd.get(), info);
    std::vector<std::string> pending = entry_names(fd.get());
    level = {std::move(fd), info.st_dev, info.st_ino, name, std::move(pending)};
    return true;
}

// Opens a closed level again through ".." of the level below it, which cannot be a link; a folder
// that is not the one left (moved meanwhile) ends the walk rather than delete elsewhere.
bool reopen_parent(const Level& child, Level& parent) {
    Descriptor fd(::openat(child.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || info.st_dev != parent.device ||
        info.st_ino != parent.inode) {
        return false;
    }
    parent.fd = std::move(fd);
    return true;
}

// Keeps the number of open folders bounded: the one furthest up is closed first.
void close_far_levels(std::vector<Level>& levels) {
    std::size_t open = 0;
    for (const Level& level : levels) {
        open += level.fd.valid() ? 1 : 0;
    }
    for (Level& level : levels) {
        if (open < kMaxOpenFolders) {
            return;
        }
        if (level.fd.valid()) {
            level.fd.reset();
            --open;
        }
    }
}

// A folder swapped for a link while the walk runs is never entered (O_NOFOLLOW refuses it,
// unlinkat removes it as a link), and no depth exhausts the descriptors or the stack.
void remove_contents(std::vector<Level>& levels, const std::function<void(int)>& entered) {
    while (!levels.empty()) {
        Level& top = levels.back();
        if (top.pending.empty()) {
            Level finished = std::move(top);
            levels.pop_back();
            if (levels.empty()) {
                return;
            }
            Level& parent = levels.back();
            if (!parent.fd.valid() && !reopen_parent(finished, parent)) {
                levels.clear();
                return;
            }
            ::unlinkat(parent.fd.get(), finished.name.c_str(), AT_REMOVEDIR);
            continue;
        }
        const std::string name = std::move(top.pending.back());
        top.pending.pop_back();
        if (::unlinkat(top.fd.get(), name.c_str(), 0) == 0) {
            continue;
        }
        Level child;
        if (!open_level(top.fd.get(), name, child)) {
            continue;
        }
        levels.push_back(std::move(child));
        close_far_levels(levels);
        if (entered) {
            entered(static_cast<int>(levels.size()) - 1);
        }
    }
}

}  // namespace

void remove_tree_ignoring_errors(const fs::path& folder, const std::function<void(int)>& entered) {
    std::vector<Level> levels(1);
    if (!open_level(AT_FDCWD, folder.string(), levels.front())) {
        return;
    }
    remove_contents(levels, entered);
    ::rmdir(folder.c_str());
}

}  // namespace morvane::platform
