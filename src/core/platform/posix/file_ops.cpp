#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/native.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/entries.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

using posix::Descriptor;
using posix::last_error;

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

std::error_code copy_regular(int in, const struct stat& info, const fs::path& to) {
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) {
        return last_error();
    }
    std::error_code error = posix::copy_contents(in, info, out.get());
    if (::close(out.release()) != 0 && !error) {
        error = last_error();
    }
    if (error) {
        // A half-written copy would count as present and never be completed.
        ::unlink(to.c_str());
    }
    return error;
}

// The two names are one entry (a change of case on a case-blind file system), decided on the
// entries themselves: two links to one folder are two entries.
bool same_entry(const fs::path& a, const fs::path& b) {
    struct stat first {
    }, second{};
    return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

EntryKind entry_kind(const fs::path& path) {
    return posix::entry_kind_at(AT_FDCWD, path.c_str());
}

std::optional<EntryIdentity> folder_identity(const fs::path& path) {
#ifdef __linux__
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME,
                &info) != 0 ||
        !S_ISDIR(info.stx_mode)) {
        return std::nullopt;
    }
    const std::int64_t born = (info.stx_mask & STATX_BTIME)
                                  ? info.stx_btime.tv_sec * 1'000'000'000LL + info.stx_btime.tv_nsec
                                  : 0;
    return EntryIdentity{::makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, born};
#else
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return EntryIdentity{static_cast<std::uint64_t>(info.st_dev),
                         static_cast<std::uint64_t>(info.st_ino), 0};
#endif
}

EntryKind posix::entry_kind_at(int dir_fd, const char* name) {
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

std::error_code make_folder(const fs::path& path) {
    if (::mkdir(path.c_str(), 0777) != 0) {
        return last_error();
    }
    return {};
}

std::error_code make_folders(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    return error;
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

std::error_code rename_replacing(const fs::path& from, const fs::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : last_error();
}

std::error_code remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) {
        return last_error();
    }
    return {};
}

std::error_code copy_file_exclusive(const fs::path& from, const fs::path& to) {
    Descriptor in;
    struct stat info {};
    if (std::error_code error = open_regular_source(from, in, info)) {
        return error;
    }
    return copy_regular(in.get(), info, to);
}

std::optional<std::error_code> copy_file_unnamed(const fs::path& from, const fs::path& to,
                                                 const std::function<bool()>& interrupted) {
#ifdef __linux__
    Descriptor in;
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
    if (std::error_code error = posix::copy_contents(in.get(), info, out.get())) {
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
#else
    static_cast<void>(from);
    static_cast<void>(to);
    static_cast<void>(interrupted);
    return std::nullopt;
#endif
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
