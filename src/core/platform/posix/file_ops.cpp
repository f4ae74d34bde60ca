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
#include "platform/posix/entries.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

using posix::last_error;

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

std::error_code name_too_long(const fs::path::string_type& name) {
    constexpr std::size_t kNameMax = 255;  // NAME_MAX of every file system a bot lives on
    return name.size() > kNameMax ? std::make_error_code(std::errc::filename_too_long)
                                  : std::error_code();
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

std::error_code replace_file(const fs::path& from, const fs::path& to) {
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

}  // namespace morvane::platform
