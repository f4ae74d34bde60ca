#include "platform/in_use.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <restartmanager.h>

#include <QFileInfo>
#include <algorithm>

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

}  // namespace morvane::platform
