#include "platform/in_use.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <restartmanager.h>

#include <QFileInfo>
#include <algorithm>

#include "platform/windows/long_path.h"

namespace morvane::platform {

bool held_by_another_program(const std::error_code& error) {
    return error.category() == std::system_category() &&
           (error.value() == ERROR_SHARING_VIOLATION || error.value() == ERROR_LOCK_VIOLATION);
}

namespace {

// The executable's file name of a process, where this user may ask.
QString program_name(const RM_PROCESS_INFO& info) {
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, info.Process.dwProcessId);
    if (process != nullptr) {
        wchar_t path[MAX_PATH];
        DWORD size = MAX_PATH;
        const BOOL named = ::QueryFullProcessImageNameW(process, 0, path, &size);
        ::CloseHandle(process);
        if (named) {
            return QFileInfo(QString::fromWCharArray(path, static_cast<qsizetype>(size)))
                .fileName();
        }
    }
    return QString::fromWCharArray(info.strAppName);
}

}  // namespace

std::vector<QString> programs_holding(const std::filesystem::path& file) {
    DWORD session = 0;
    wchar_t key[CCH_RM_SESSION_KEY + 1] = {};
    if (::RmStartSession(&session, 0, key) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<QString> programs;
    const std::wstring name = file.native();
    LPCWSTR names[] = {name.c_str()};
    if (::RmRegisterResources(session, 1, names, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        UINT needed = 0;
        UINT count = 0;
        DWORD reasons = 0;
        std::vector<RM_PROCESS_INFO> found;
        DWORD status = ::RmGetList(session, &needed, &count, nullptr, &reasons);
        if (status == ERROR_MORE_DATA && needed > 0) {
            found.resize(needed);
            count = needed;
            status = ::RmGetList(session, &needed, &count, found.data(), &reasons);
            if (status == ERROR_SUCCESS) {
                for (UINT i = 0; i < count; ++i) {
                    const QString program = program_name(found[i]);
                    if (!program.isEmpty() &&
                        std::find(programs.begin(), programs.end(), program) == programs.end()) {
                        programs.push_back(program);
                    }
                }
            }
        }
    }
    ::RmEndSession(session);
    return programs;
}

namespace {

// Opening for deletion, sharing everything, fails only where a holder shares no deletion.
bool held(const std::filesystem::path& file) {
    const HANDLE handle = ::CreateFileW(
        windows::system_path(file).c_str(), DELETE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return false;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Folder by folder from a list of its own, at any depth (no recursion to run out of stack).
void find_in_use(const std::filesystem::path& top, std::size_t most,
                 std::vector<std::filesystem::path>& found) {
    std::vector<std::filesystem::path> folders = {top};
    while (!folders.empty() && found.size() < most) {
        const std::filesystem::path folder = std::move(folders.back());
        folders.pop_back();
        WIN32_FIND_DATAW entry;
        const std::wstring pattern = windows::system_path(folder / L"*");
        const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                                 FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) {
            continue;
        }
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L".." ||
                (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                continue;  // a link: what it points to is not the bot's
            }
            const std::filesystem::path path = folder / name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                folders.push_back(path);
            } else if (held(path)) {
                found.push_back(path);
            }
        } while (found.size() < most && ::FindNextFileW(search, &entry));
        ::FindClose(search);
    }
}

}  // namespace

std::vector<std::filesystem::path> held_files(const std::vector<std::filesystem::path>& files) {
    std::vector<std::filesystem::path> found;
    for (const std::filesystem::path& file : files) {
        if (held(file)) {
            found.push_back(file);
        }
    }
    return found;
}

std::error_code in_use_error() {
    return {ERROR_SHARING_VIOLATION, std::system_category()};
}

std::vector<std::filesystem::path> files_in_use(const std::filesystem::path& folder,
                                                std::size_t most) {
    std::vector<std::filesystem::path> found;
    find_in_use(folder, most, found);
    return found;
}

}  // namespace morvane::platform
