/*
 * Looks up and removes entries of one folder by name. On Windows the folder is kept as a path and
 * joined with the name at each call; elsewhere an open descriptor is held, so the calls stay with
 * the same folder even if it is renamed meanwhile.
 */
#include "platform/folder_handle.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace morvane::platform {

namespace fs = std::filesystem;

#ifdef _WIN32

FolderHandle::FolderHandle(fs::path folder) : folder_(std::move(folder)) {}
FolderHandle::~FolderHandle() = default;

EntryKind FolderHandle::kind_of(const fs::path& name) const {
    return entry_kind(folder_ / name);
}

std::error_code FolderHandle::remove_file(const fs::path& name) const {
    // Gives a missing name the same error condition as ENOENT from `unlinkat` on Unix.
    if (entry_kind(folder_ / name) == EntryKind::Absent) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    return platform::remove_file(folder_ / name);
}

#else

// A failed open is not reported here: `fd_` stays negative and the other methods test for it.
// `O_CLOEXEC` keeps the descriptor out of programs started later.
FolderHandle::FolderHandle(fs::path folder)
    : folder_(std::move(folder)),
      fd_(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

EntryKind FolderHandle::kind_of(const fs::path& name) const {
    return fd_ < 0 ? EntryKind::Absent : entry_kind_at(fd_, name.c_str());
}

std::error_code FolderHandle::remove_file(const fs::path& name) const {
    if (fd_ < 0) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (::unlinkat(fd_, name.c_str(), 0) == 0) {
        return {};
    }
    // Linux says EISDIR for a folder, POSIX allows EPERM.
    if (errno == EISDIR || (errno == EPERM && kind_of(name) == EntryKind::Folder)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    return {errno, std::generic_category()};
}

#endif

}  // namespace morvane::platform
