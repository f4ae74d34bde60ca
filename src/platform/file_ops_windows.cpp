/*
 * Renames, deletes and copies entries through Win32 calls. The copying and renaming functions hand
 * failures back as `std::error_code`, while the removal of a tree drops them and carries on.
 * Attributes are read first, because they decide between file, folder and link. `copy_times`
 * serves both files and folders, the caller choosing the open flags.
 */
#ifdef _WIN32

#include <windows.h>

#include "platform/file_ops.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() {
    // These are Win32 codes, hence `system_category`: 5 means access denied here, but EIO if read
    // as an errno.
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

DWORD attributes_of(const fs::path& path) {
    return ::GetFileAttributesW(path.c_str());
}

bool is_link_or_junction(DWORD attributes) {
    // `INVALID_FILE_ATTRIBUTES` has all bits set, so without the first test a missing entry would
    // pass for a link.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Read-only entries refuse deletion on Windows; the user asked for them to go.
void clear_read_only(const fs::path& path, DWORD attributes) {
    // Just the one bit is dropped: 0x21 (archive and read-only) becomes 0x20.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
}

// Deletes depth first, as `RemoveDirectoryW` refuses a folder that still has entries. One entry
// that will not go therefore keeps its parent folders, while its siblings are still removed.
void remove_entry(const fs::path& path) {
    const DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    clear_read_only(path, attributes);
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    if (folder && !is_link_or_junction(attributes)) {
        std::error_code ignored;
        for (fs::directory_iterator it(path, ignored), end; !ignored && it != end;
             it.increment(ignored)) {
            remove_entry(it->path());
        }
    }
    // A junction or a folder link is removed as a folder entry, never walked into.
    if (folder) {
        ::RemoveDirectoryW(path.c_str());
    } else {
        ::DeleteFileW(path.c_str());
    }
}

// The creation time is passed as null on both sides, so `to` keeps its own.
std::error_code copy_times(const fs::path& from, const fs::path& to, DWORD flags) {
    HANDLE in =
        ::CreateFileW(from.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, flags, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    FILETIME access{}, write{};
    const BOOL got = ::GetFileTime(in, nullptr, &access, &write);
    ::CloseHandle(in);
    if (!got) {
        return last_error();
    }
    HANDLE out =
        ::CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, flags, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    const BOOL set = ::SetFileTime(out, nullptr, &access, &write);
    ::CloseHandle(out);
    return set ? std::error_code{} : last_error();
}

}  // namespace

// Zero flags also leave out `MOVEFILE_COPY_ALLOWED`, so moving a file to another volume fails
// instead of becoming a copy and a delete.
std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the new name is taken, and a change
    // of case only is a rename of the same entry.
    if (!::MoveFileExW(from.c_str(), to.c_str(), 0)) {
        return last_error();
    }
    return {};
}

void remove_tree_ignoring_errors(const fs::path& folder) {
    const DWORD attributes = attributes_of(folder);
    // A link given as the top folder is left alone, whereas a link found inside the tree is
    // removed as an entry.
    if (attributes == INVALID_FILE_ATTRIBUTES || is_link_or_junction(attributes) ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return;
    }
    remove_entry(folder);
}

std::error_code copy_file_exclusive(const fs::path& from, const fs::path& to) {
    const DWORD attributes = attributes_of(from);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return last_error();
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    // CopyFileW carries the attributes (read-only among them) and the modification time.
    if (!::CopyFileW(from.c_str(), to.c_str(), TRUE)) {
        return last_error();
    }
    // The access time is still to be carried over. An error from this step comes when the copy
    // already exists.
    return copy_times(from, to, FILE_ATTRIBUTE_NORMAL);
}

std::error_code copy_link(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::copy_symlink(from, to, error);
    return error;
}

std::error_code copy_folder_metadata(const fs::path& from, const fs::path& to) {
    // A folder handle can be opened only with `FILE_FLAG_BACKUP_SEMANTICS`. Call this once the
    // folder is filled, since adding entries changes its modification time again.
    if (std::error_code error = copy_times(from, to, FILE_FLAG_BACKUP_SEMANTICS)) {
        return error;
    }
    const DWORD attributes = attributes_of(from);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        if (!::SetFileAttributesW(to.c_str(), attributes_of(to) | FILE_ATTRIBUTE_READONLY)) {
            return last_error();
        }
    }
    return {};
}

}  // namespace morvane::platform

#endif
