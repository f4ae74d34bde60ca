// A folder held open, so that each question about one of its entries costs one system call,
// made relative to the folder.
#pragma once

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/file_ops.h"

namespace morvane::platform {

class FolderHandle {
public:
    // A folder that cannot be opened has no entries: each is absent and none can be removed.
    explicit FolderHandle(const std::filesystem::path& folder);
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    EntryKind kind_of(const std::filesystem::path& name) const;

    // Removes the file or link `name` (never a folder: that is is_a_directory); one that is not
    // there is no_such_file_or_directory.
    std::error_code remove_file(const std::filesystem::path& name) const;

private:
    struct Open;  // what the system keeps for the open folder
    std::unique_ptr<const Open> open_;
};

}  // namespace morvane::platform
