// Copying a tree on POSIX: relative to open folders, so that no depth runs into the length of a
// path, with a bounded number of them open, so that no depth runs out of descriptors.
#include "platform/tree_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "platform/posix/descriptor.h"
#include "platform/posix/entries.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

using posix::Descriptor;

// The walk holds at most this many levels open (two descriptors each), however deep the tree.
constexpr std::size_t kMaxOpenLevels = 16;

// One folder on the walk's path from the top, on both sides: the descriptors (closed when the
// walk is deep), the identities to check a folder opened again through ".." is the one left,
// its name in its parent, the source's own facts for the end, and its sub-folders still to copy.
struct Level {
    Descriptor from;
    Descriptor to;
    struct stat from_info {};
    struct stat to_info {};
    std::string name;
    std::string relative;  // inside the tree, ending in "/" below the top; kept only for a listener
    std::vector<std::string> pending;
};

bool same_folder(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct Listed {
    std::string name;
    unsigned char type;
};

// The entries of an open folder; false when it could not be read to its end.
bool list_entries(int dir_fd, std::vector<Listed>& entries) {
    Descriptor listed(::dup(dir_fd));
    DIR* dir = listed.valid() ? ::fdopendir(listed.get()) : nullptr;
    if (dir == nullptr) {
        return false;
    }
    listed.release();  // the stream owns it now
    ::rewinddir(dir);
    bool whole = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            whole = errno == 0;
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            entries.push_back({name, entry->d_type});
        }
    }
    ::closedir(dir);
    return whole;
}

// O_NONBLOCK keeps a FIFO from blocking the open; only a regular file is read.
bool copy_file_at(int from_dir, int to_dir, const char* name, struct stat& info) {
    const Descriptor in(::openat(from_dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid() || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    Descriptor out(
        ::openat(to_dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) {
        return false;
    }
    const bool copied = !posix::copy_contents(in.get(), info, out.get());
    if (::close(out.release()) != 0 || !copied) {
        ::unlinkat(to_dir, name, 0);  // a half-written copy would pass for the template's file
        return false;
    }
    return true;
}

bool copy_link_at(int from_dir, int to_dir, const char* name) {
    struct stat info {};
    if (::fstatat(from_dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) {
        return false;
    }
    std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t length = ::readlinkat(from_dir, name, target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
        return false;  // changed meanwhile
    }
    target.resize(static_cast<std::size_t>(length));
    if (::symlinkat(target.c_str(), to_dir, name) != 0) {
        return false;
    }
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    return ::utimensat(to_dir, name, times.data(), AT_SYMLINK_NOFOLLOW) == 0;
}

// Copies the entries of the level that are not folders and makes its sub-folders (empty and
// private until they are filled), counting what could not be copied.
void fill_level(Level& level, int& not_copied, const CopiedFile& copied_file) {
    std::vector<Listed> entries;
    if (!list_entries(level.from.get(), entries)) {
        ++not_copied;  // the rest of an unreadable folder
    }
    for (const Listed& entry : entries) {
        const char* name = entry.name.c_str();
        unsigned char type = entry.type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            type = ::fstatat(level.from.get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0 ? DT_UNKNOWN
                   : S_ISDIR(info.st_mode)                                            ? DT_DIR
                   : S_ISREG(info.st_mode)                                            ? DT_REG
                   : S_ISLNK(info.st_mode)                                            ? DT_LNK
                                                                                      : DT_FIFO;
        }
        bool copied = false;
        if (type == DT_DIR) {
            copied = ::mkdirat(level.to.get(), name, 0700) == 0;
            if (copied) {
                level.pending.push_back(entry.name);
            }
        } else if (type == DT_REG) {
            struct stat info {};
            copied = copy_file_at(level.from.get(), level.to.get(), name, info);
            if (copied && copied_file) {
                copied_file(level.relative + entry.name, posix::stamp_of(info));
            }
        } else if (type == DT_LNK) {
            copied = copy_link_at(level.from.get(), level.to.get(), name);
        }
        // Anything else (gone meanwhile, a FIFO, socket or device) is never read.
        not_copied += copied ? 0 : 1;
    }
}

bool open_level(int from_parent, int to_parent, const std::string& name, Level& level) {
    level.from.reset(
        ::openat(from_parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    level.to.reset(
        ::openat(to_parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    level.name = name;
    return level.from.valid() && level.to.valid() &&
           ::fstat(level.from.get(), &level.from_info) == 0 &&
           ::fstat(level.to.get(), &level.to_info) == 0;
}

// Opens a closed level again through ".." of the level below it on both sides; a folder that is
// not the one left (moved meanwhile) ends the walk rather than copy from or into elsewhere.
bool reopen_parent(const Level& child, Level& parent) {
    Descriptor from(::openat(child.from.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Descriptor to(::openat(child.to.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat from_info {};
    struct stat to_info {};
    if (!from.valid() || !to.valid() || ::fstat(from.get(), &from_info) != 0 ||
        ::fstat(to.get(), &to_info) != 0 || !same_folder(from_info, parent.from_info) ||
        !same_folder(to_info, parent.to_info)) {
        return false;
    }
    parent.from = std::move(from);
    parent.to = std::move(to);
    return true;
}

void close_far_levels(std::vector<Level>& levels) {
    std::size_t open = 0;
    for (const Level& level : levels) {
        open += level.from.valid() ? 1 : 0;
    }
    for (Level& level : levels) {
        if (open < kMaxOpenLevels) {
            return;
        }
        if (level.from.valid()) {
            level.from.reset();
            level.to.reset();
            --open;
        }
    }
}

// A folder's permission bits and times, once everything is inside it: adding entries moves a
// folder's times, and a read-only folder must be filled before it becomes read-only.
bool finish_level(const Level& level) {
    const std::array<timespec, 2> times{level.from_info.st_atim, level.from_info.st_mtim};
    return ::fchmod(level.to.get(), level.from_info.st_mode & 07777) == 0 &&
           ::futimens(level.to.get(), times.data()) == 0;
}

}  // namespace

TreeCopyReport copy_tree(const fs::path& from, const fs::path& to, const CopiedFile& copied) {
    TreeCopyReport report;
    std::error_code error;
    if (!fs::is_directory(from, error)) {
        report.destination_error = error ? error : std::make_error_code(std::errc::not_a_directory);
        return report;
    }
    fs::create_directories(to.parent_path(), error);
    // Exclusive: a folder that appeared meanwhile is never merged into.
    if (::mkdir(to.c_str(), 0700) != 0) {
        report.destination_error = posix::last_error();
        return report;
    }
    report.destination_created = true;

    std::vector<Level> levels(1);
    Level& top = levels.front();
    top.from.reset(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    top.to.reset(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top.from.valid() || !top.to.valid() || ::fstat(top.from.get(), &top.from_info) != 0 ||
        ::fstat(top.to.get(), &top.to_info) != 0) {
        ++report.entries_not_copied;
        return report;
    }
    fill_level(top, report.entries_not_copied, copied);

    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.pending.empty()) {
            report.entries_not_copied += finish_level(level) ? 0 : 1;
            Level finished = std::move(level);
            levels.pop_back();
            if (!levels.empty() && !levels.back().from.valid() &&
                !reopen_parent(finished, levels.back())) {
                ++report.entries_not_copied;  // the rest above it is left as it is
                return report;
            }
            continue;
        }
        const std::string name = std::move(level.pending.back());
        level.pending.pop_back();
        Level child;
        if (!open_level(level.from.get(), level.to.get(), name, child)) {
            ++report.entries_not_copied;
            continue;
        }
        if (copied) {
            child.relative = level.relative + name + '/';
        }
        fill_level(child, report.entries_not_copied, copied);
        levels.push_back(std::move(child));
        close_far_levels(levels);
    }
    return report;
}

}  // namespace morvane::platform
