#include "platform/folder_handle.h"

namespace morvane::platform {

namespace fs = std::filesystem;

// Windows asks by path: a folder handle would only keep the folder from being deleted.
struct FolderHandle::Open {
    fs::path folder;
};

FolderHandle::FolderHandle(const fs::path& folder)
    : open_(std::make_unique<const Open>(Open{folder})) {}

FolderHandle::~FolderHandle() = default;

EntryKind FolderHandle::kind_of(const fs::path& name) const {
    return entry_kind(open_->folder / name);
}

std::error_code FolderHandle::remove_file(const fs::path& name) const {
    if (kind_of(name) == EntryKind::Absent) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    return platform::remove_file(open_->folder / name);
}

}  // namespace morvane::platform
