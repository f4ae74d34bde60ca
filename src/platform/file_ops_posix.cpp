#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_ops.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) {
                ::close(fd_);
            }
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::vector<std::string> entry_names(int dir_fd) {
    std::vector<std::string> names;
    const int list_fd = ::dup(dir_fd);
    if (list_fd < 0) {
        return names;
    }
    DIR* dir = ::fdopendir(list_fd);
    if (dir == nullptr) {
        ::close(list_fd);
        return names;
    }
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

// The deletion walk holds at most this many folders open, however deep the tree.
constexpr std::size_t kMaxOpenFolders = 16;

// One folder on the walk's path from the top: its descriptor (closed when the walk is deep), its
// identity to check it is the same folder when it is opened again through "..", its name in its
// parent, and the names of its entries still to remove.
struct Level {
    int fd = -1;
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
    const int fd =
        ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return false;
    }
    make_owner_writable(fd, info);
    level = {fd, info.st_dev, info.st_ino, name, entry_names(fd)};
    return true;
}

// Opens a closed level again through ".." of the level below it, which cannot be a link; a folder
// that is not the one left (moved meanwhile) ends the walk rather than delete elsewhere.
bool reopen_parent(const Level& child, Level& parent) {
    const int fd = ::openat(child.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_dev != parent.device || info.st_ino != parent.inode) {
        ::close(fd);
        return false;
    }
    parent.fd = fd;
    return true;
}

// Keeps the number of open folders bounded: the one furthest up is closed first.
void close_far_levels(std::vector<Level>& levels) {
    std::size_t open = 0;
    for (const Level& level : levels) {
        open += level.fd >= 0 ? 1 : 0;
    }
    for (Level& level : levels) {
        if (open < kMaxOpenFolders) {
            return;
        }
        if (level.fd >= 0) {
            ::close(level.fd);
            level.fd = -1;
            --open;
        }
    }
}

void close_all(std::vector<Level>& levels) {
    for (Level& level : levels) {
        if (level.fd >= 0) {
            ::close(level.fd);
        }
    }
}

// Iterative, fd-relative and bounded in descriptors: a folder swapped for a link while the walk
// runs is never entered (O_NOFOLLOW refuses it, unlinkat removes it as a link), and no depth
// exhausts the descriptors or the stack.
void remove_contents(std::vector<Level>& levels) {
    while (!levels.empty()) {
        Level& top = levels.back();
        if (top.pending.empty()) {
            Level finished = std::move(top);
            levels.pop_back();
            if (levels.empty()) {
                ::close(finished.fd);
                return;
            }
            Level& parent = levels.back();
            const bool parent_open = parent.fd >= 0 || reopen_parent(finished, parent);
            ::close(finished.fd);
            if (!parent_open) {
                close_all(levels);
                levels.clear();
                return;
            }
            ::unlinkat(parent.fd, finished.name.c_str(), AT_REMOVEDIR);
            continue;
        }
        const std::string name = std::move(top.pending.back());
        top.pending.pop_back();
        if (::unlinkat(top.fd, name.c_str(), 0) == 0) {
            continue;
        }
        Level child;
        if (!open_level(top.fd, name, child)) {
            continue;
        }
        levels.push_back(std::move(child));
        close_far_levels(levels);
    }
}

std::error_code copy_rest(int in, int out);

// The kernel copies (and may share extents) where it can; the read/write loop is the fallback
// where copy_file_range is refused (another file system, an old kernel).
std::error_code copy_bytes(int in, int out, off_t size) {
#ifdef __linux__
    off_t left = size;
    while (left > 0) {
        const ssize_t put =
            ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (put > 0) {
            left -= put;
            continue;
        }
        if (put == 0) {
            break;  // the file shrank meanwhile; the loop below reads what is there
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
            errno != EPERM) {
            return last_error();
        }
        break;
    }
    if (left == 0) {
        return {};
    }
    // Refused, or the file changed size meanwhile: the loop goes on from where the copy is.
#else
    static_cast<void>(size);
#endif
    return copy_rest(in, out);
}

std::error_code copy_rest(int in, int out) {
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0) {
            return {};
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error();
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return last_error();
            }
            done += put;
        }
    }
}

// Opens a copy's source, refusing anything but a regular file before a read. O_NONBLOCK keeps a
// FIFO from blocking the open; on a regular file's reads it has no effect, so it stays set.
std::error_code open_regular_source(const fs::path& from, Descriptor& in, struct stat& info) {
    in = Descriptor(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid() || ::fstat(in.get(), &info) != 0) {
        return last_error();
    }
    if (S_ISDIR(info.st_mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (!S_ISREG(info.st_mode)) {
        return std::make_error_code(std::errc::not_supported);
    }
    return {};
}

// The content, then the permission bits and times, of the source into the open copy.
std::error_code fill_copy(int in, const struct stat& info, int out) {
    if (std::error_code error = copy_bytes(in, out, info.st_size)) {
        return error;
    }
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    if (::fchmod(out, info.st_mode & 07777) != 0 || ::futimens(out, times.data()) != 0) {
        return last_error();
    }
    return {};
}

std::error_code copy_regular(int in, const struct stat& info, const fs::path& to) {
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) {
        return last_error();
    }
    std::error_code error = fill_copy(in, info, out.get());
    if (::close(out.release()) != 0 && !error) {
        error = last_error();
    }
    if (error) {
        // A half-written copy would count as present and never be completed.
        ::unlink(to.c_str());
    }
    return error;
}

}  // namespace

EntryKind entry_kind(const fs::path& path) {
    return entry_kind_at(AT_FDCWD, path.c_str());
}

EntryKind entry_kind_at(int dir_fd, const char* name) {
    struct stat info {};
    if (::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::Absent;
    }
    if (S_ISLNK(info.st_mode)) {
        return EntryKind::Link;
    }
    if (S_ISDIR(info.st_mode)) {
        return EntryKind::Folder;
    }
    return S_ISREG(info.st_mode) ? EntryKind::File : EntryKind::Other;
}

// The two names are one entry (a change of case on a case-blind file system), decided on the
// entries themselves: two links to one folder are two entries.
bool same_entry(const fs::path& a, const fs::path& b) {
    struct stat first {
    }, second{};
    return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
#ifdef __linux__
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno == EEXIST) {
        // Only the very same entry under another case, on a case-blind file system, goes on.
        if (!same_entry(from, to)) {
            return std::make_error_code(std::errc::file_exists);
        }
        return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : last_error();
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return last_error();
    }
#endif
    std::error_code ignored;
    const bool same = same_entry(from, to);
    // Where the file system has no atomic form, a check just before is the best there is.
    if (!same && fs::exists(fs::symlink_status(to, ignored))) {
        return std::make_error_code(std::errc::file_exists);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return last_error();
    }
    return {};
}

std::error_code remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) {
        return last_error();
    }
    return {};
}

void remove_tree_ignoring_errors(const fs::path& folder) {
    std::vector<Level> levels(1);
    if (!open_level(AT_FDCWD, folder.string(), levels.front())) {
        return;
    }
    remove_contents(levels);
    ::rmdir(folder.c_str());
}

std::error_code copy_file_exclusive(const fs::path& from, const fs::path& to) {
    Descriptor in(-1);
    struct stat info {};
    if (std::error_code error = open_regular_source(from, in, info)) {
        return error;
    }
    return copy_regular(in.get(), info, to);
}

#ifdef __linux__
std::optional<std::error_code> copy_file_unnamed(const fs::path& from, const fs::path& to,
                                                 const std::function<bool()>& interrupted) {
    Descriptor in(-1);
    struct stat info {};
    if (std::error_code error = open_regular_source(from, in, info)) {
        return error;
    }
    const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
    const Descriptor out(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!out.valid()) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return std::nullopt;
        }
        return last_error();
    }
    if (std::error_code error = fill_copy(in.get(), info, out.get())) {
        return error;
    }
    if (interrupted && interrupted()) {
        return std::make_error_code(std::errc::interrupted);
    }
    // linkat never replaces: a name taken meanwhile fails with EEXIST.
    const std::string self = "/proc/self/fd/" + std::to_string(out.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == ENOENT && !fs::exists("/proc/self/fd")) {
            return std::nullopt;
        }
        return last_error();
    }
    return std::error_code{};
}
#endif

std::error_code copy_link(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::copy_symlink(from, to, error);
    if (error) {
        return error;
    }
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) {
        return last_error();
    }
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times.data(), AT_SYMLINK_NOFOLLOW) != 0) {
        return last_error();
    }
    return {};
}

std::error_code copy_folder_metadata(const fs::path& from, const fs::path& to) {
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) {
        return last_error();
    }
    if (::chmod(to.c_str(), info.st_mode & 07777) != 0) {
        return last_error();
    }
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times.data(), 0) != 0) {
        return last_error();
    }
    return {};
}

}  // namespace morvane::platform

#endif
