/*
 * Reads a folder's entries with their kind and whether they lead to a folder, leaving out "." and
 * "..". The kind comes from the listing itself where possible, which saves a lookup per entry. A
 * failure midway leaves both an error and the entries read so far, and `list_folder` decides
 * whether the caller gets those.
 */
#include "platform/folder_listing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#endif

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32

bool is_dot_or_dot_dot(const wchar_t* name) {
    return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

FolderListing read_entries(const fs::path& folder) {
    FolderListing listing;
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        listing.error = {static_cast<int>(::GetLastError()), std::system_category()};
        return listing;
    }
    do {
        if (is_dot_or_dot_dot(found.cFileName)) {
            // In a do-while, `continue` goes on to the condition, so the search still advances.
            continue;
        }
        const DWORD attributes = found.dwFileAttributes;
        const bool folder_bit = attributes & FILE_ATTRIBUTE_DIRECTORY;
        // The reparse bit is tested first because a junction carries both bits: 0x410 gives a Link
        // whose `folder_bit` is true.
        const EntryKind kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::Link
                               : folder_bit                                ? EntryKind::Folder
                                                                           : EntryKind::File;
        listing.entries.push_back({NativeName(found.cFileName), kind, folder_bit});
    } while (::FindNextFileW(search, &found));
    // Taken before `FindClose`, which may overwrite it. Reaching the end of the folder also
    // arrives here as an error code.
    const DWORD last = ::GetLastError();
    ::FindClose(search);
    if (last != ERROR_NO_MORE_FILES) {
        listing.error = {static_cast<int>(last), std::system_category()};
    }
    return listing;
}

#else

// `leads_to_folder` is not written for files and other kinds, so the caller must pass it in as
// false.
EntryKind kind_of(int dir_fd, const char* name, unsigned char type, bool& leads_to_folder) {
    struct stat info {};
    switch (type) {
        case DT_DIR:
            leads_to_folder = true;
            return EntryKind::Folder;
        case DT_REG:
            return EntryKind::File;
        case DT_LNK:
            // Flag 0 follows the link. For a broken link the call fails, giving a Link that leads
            // nowhere.
            leads_to_folder = ::fstatat(dir_fd, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
            return EntryKind::Link;
        case DT_UNKNOWN:
            break;
        default:
            return EntryKind::Other;
    }
    // Some file systems leave the type out of the listing.
    const EntryKind kind = entry_kind_at(dir_fd, name);
    if (kind == EntryKind::Link) {
        // Recurses once at most, since the `DT_LNK` case returns.
        return kind_of(dir_fd, name, DT_LNK, leads_to_folder);
    }
    leads_to_folder = kind == EntryKind::Folder;
    return kind;
}

FolderListing read_entries(const fs::path& folder) {
    FolderListing listing;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        listing.error = {errno, std::generic_category()};
        return listing;
    }
    // This descriptor belongs to `dir` and is closed by `closedir`; it must not be closed
    // separately.
    const int dir_fd = ::dirfd(dir);
    for (;;) {
        // `readdir` returns null both at the end and on failure, and only errno tells them apart.
        // It is reset on each round because the lookups below may set it.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                listing.error = {errno, std::generic_category()};
            }
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        bool leads_to_folder = false;
        const EntryKind kind = kind_of(dir_fd, name, entry->d_type, leads_to_folder);
        // An entry can vanish between being listed and being looked up.
        if (kind != EntryKind::Absent) {
            listing.entries.push_back({NativeName(name), kind, leads_to_folder});
        }
    }
    ::closedir(dir);
    return listing;
}

#endif

}  // namespace

FolderListing list_folder(const fs::path& folder, OnReadError on_error) {
    FolderListing listing = read_entries(folder);
    // The error stays set, so an emptied listing can still be told from an empty folder.
    if (listing.error && on_error == OnReadError::ListNothing) {
        listing.entries.clear();
    }
    return listing;
}

}  // namespace morvane::platform
