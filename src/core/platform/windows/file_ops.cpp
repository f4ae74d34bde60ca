#include "platform/file_ops.h"

#include <windows.h>
#include <winioctl.h>

#include <vector>

#include "platform/folder_listing.h"
#include "platform/native.h"
#include "platform/windows/long_path.h"

namespace morvane::platform {

namespace fs = std::filesystem;
using windows::system_path;

namespace {

std::error_code last_error() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

DWORD attributes_of(const fs::path& path) {
    return ::GetFileAttributesW(system_path(path).c_str());
}

// MinGW's std::filesystem takes a junction or a folder link for a plain folder, so every "is
// this a link" question is asked of the attributes.
bool is_reparse_point(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Closes a handle when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) {
            ::CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

private:
    HANDLE handle_;
};

// The entry itself, never what a link leads to.
HANDLE open_entry(const fs::path& path, DWORD access) {
    return ::CreateFileW(
        system_path(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Read-only entries refuse deletion on Windows; the user asked for them to go.
void clear_read_only(const fs::path& path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        ::SetFileAttributesW(system_path(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
}

}  // namespace

EntryKind entry_kind(const fs::path& path) {
    const DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return EntryKind::Absent;
    }
    if (is_reparse_point(attributes)) {
        return EntryKind::Link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

std::optional<EntryIdentity> folder_identity(const fs::path& path) {
    const DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || is_reparse_point(attributes) ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::nullopt;
    }
    const Handle folder(open_entry(path, FILE_READ_ATTRIBUTES));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.valid() || !::GetFileInformationByHandle(folder.get(), &info)) {
        return std::nullopt;
    }
    return EntryIdentity{
        info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::error_code name_too_long(const fs::path::string_type& name) {
    // NTFS takes names of up to 255 characters; the system would say only that the path is not
    // found.
    constexpr std::size_t kNameMax = 255;
    return name.size() > kNameMax
               ? std::error_code(ERROR_FILENAME_EXCED_RANGE, std::system_category())
               : std::error_code();
}

std::error_code make_folder(const fs::path& path) {
    if (std::error_code too_long = name_too_long(path.filename().native())) {
        return too_long;
    }
    if (!::CreateDirectoryW(system_path(path).c_str(), nullptr)) {
        return last_error();
    }
    return {};
}

std::error_code make_folders(const fs::path& path) {
    if (entry_kind(path) == EntryKind::Folder) {
        return {};
    }
    const fs::path parent = path.parent_path();
    if (!parent.empty() && parent != path && parent.has_relative_path()) {
        if (std::error_code error = make_folders(parent)) {
            return error;
        }
    }
    std::error_code error = make_folder(path);
    if (error.value() == ERROR_ALREADY_EXISTS && entry_kind(path) == EntryKind::Folder) {
        return {};  // made meanwhile by somebody else
    }
    return error;
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the new name is taken, and a change
    // of case only is a rename of the same entry.
    if (!::MoveFileExW(system_path(from).c_str(), system_path(to).c_str(), 0)) {
        return last_error();
    }
    return {};
}

std::error_code replace_file(const fs::path& from, const fs::path& to) {
    if (!::MoveFileExW(system_path(from).c_str(), system_path(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING)) {
        return last_error();
    }
    return {};
}

std::error_code remove_file(const fs::path& path) {
    const DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return last_error();
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !is_reparse_point(attributes)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    clear_read_only(path, attributes);
    const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY)
                             ? ::RemoveDirectoryW(system_path(path).c_str())
                             : ::DeleteFileW(system_path(path).c_str());
    if (!removed) {
        std::error_code error = last_error();
        ::SetFileAttributesW(system_path(path).c_str(), attributes);
        return error;
    }
    return {};
}

}  // namespace morvane::platform
