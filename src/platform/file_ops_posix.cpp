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
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

// Works relative to open folder descriptors, so that a folder swapped for a link while the walk
// runs is never entered: O_NOFOLLOW refuses the link, and unlinkat removes it as a link.
void remove_contents(int dir_fd) {
    for (const std::string& name : entry_names(dir_fd)) {
        if (::unlinkat(dir_fd, name.c_str(), 0) == 0) {
            continue;
        }
        const Descriptor child(
            ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!child.valid()) {
            continue;
        }
        remove_contents(child.get());
        ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
    }
}

std::error_code copy_bytes(int in, int out) {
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

std::error_code copy_regular(int in, const struct stat& info, const fs::path& to) {
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) {
        return last_error();
    }
    std::error_code error = copy_bytes(in, out.get());
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    if (!error && ::fchmod(out.get(), info.st_mode & 07777) != 0) {
        error = last_error();
    }
    if (!error && ::futimens(out.get(), times.data()) != 0) {
        error = last_error();
    }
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
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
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

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
    std::error_code ignored;
    const bool same_entry = fs::equivalent(from, to, ignored);
#ifdef __linux__
    if (!same_entry) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return {};
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return last_error();
        }
    }
#endif
    // Where the file system has no atomic form, a check just before is the best there is.
    if (!same_entry && fs::exists(fs::symlink_status(to, ignored))) {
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
    const Descriptor top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top.valid()) {
        return;
    }
    remove_contents(top.get());
    ::rmdir(folder.c_str());
}

std::error_code copy_file_exclusive(const fs::path& from, const fs::path& to) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below without a read.
    const Descriptor in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid()) {
        return last_error();
    }
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) {
        return last_error();
    }
    if (S_ISDIR(info.st_mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (!S_ISREG(info.st_mode)) {
        return std::make_error_code(std::errc::not_supported);
    }
    const int flags = ::fcntl(in.get(), F_GETFL);
    if (flags < 0 || ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return last_error();
    }
    return copy_regular(in.get(), info, to);
}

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
