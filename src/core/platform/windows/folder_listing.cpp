#include <windows.h>

#include "platform/native.h"
#include "platform/windows/long_path.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

bool is_dot_or_dot_dot(const wchar_t* name) {
    return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

}  // namespace

std::error_code read_folder_entries(const fs::path& folder, EntrySink& sink) {
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW(windows::system_path(folder / L"*").c_str(), FindExInfoBasic, &found,
                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        return {static_cast<int>(::GetLastError()), std::system_category()};
    }
    do {
        if (is_dot_or_dot_dot(found.cFileName)) {
            continue;
        }
        const DWORD attributes = found.dwFileAttributes;
        const bool folder_bit = attributes & FILE_ATTRIBUTE_DIRECTORY;
        const EntryKind kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::Link
                               : folder_bit                                ? EntryKind::Folder
                                                                           : EntryKind::File;
        sink.add({NativeName(found.cFileName), kind, folder_bit});
    } while (::FindNextFileW(search, &found));
    const DWORD last = ::GetLastError();
    ::FindClose(search);
    if (last != ERROR_NO_MORE_FILES) {
        return {static_cast<int>(last), std::system_category()};
    }
    return {};
}

}  // namespace morvane::platform
