#include "platform/folder_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.h"
#include "platform/posix/entries.h"

namespace morvane::platform {

namespace fs = std::filesystem;

struct FolderHandle::Open {
    posix::Descriptor fd;
};

FolderHandle::FolderHandle(const fs::path& folder)
    : open_(std::make_unique<const Open>(
          Open{posix::Descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))})) {}

FolderHandle::~FolderHandle() = default;

EntryKind FolderHandle::kind_of(const fs::path& name) const {
    return open_->fd.valid() ? posix::entry_kind_at(open_->fd.get(), name.c_str())
                             : EntryKind::Absent;
}

std::error_code FolderHandle::remove_file(const fs::path& name) const {
    if (!open_->fd.valid()) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (::unlinkat(open_->fd.get(), name.c_str(), 0) == 0) {
        return {};
    }
    // Linux says EISDIR for a folder, POSIX allows EPERM.
    if (errno == EISDIR || (errno == EPERM && kind_of(name) == EntryKind::Folder)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    return posix::last_error();
}

}  // namespace morvane::platform
