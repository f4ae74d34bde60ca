// What the Linux shim does by preloading, done on Windows by the driver itself: every call of the
// program's that changes the disk goes through its import table, so each entry of that table for
// such a call is pointed at a counter first. The k-th call kills the process at once, as the task
// manager or a crash would (a write cut in half first). Qt, the core and the archive library are
// linked into the driver, so their calls are counted too; what a system library does inside
// itself (the Recycle Bin's own moves) is not.
#include "windows_kill_hooks.h"

#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<long> calls{0};
long kill_at = -1;

// The exit code QProcess reads as a crash, as after its own kill().
constexpr UINT kKilled = 0xf291;

bool dies_here() {
    const long n = calls.fetch_add(1) + 1;
    return kill_at > 0 && n == kill_at;
}

std::string dying_file;

[[noreturn]] void die() {
    // Said first, where the test asked: under wine a process ending itself has been seen to hang
    // on rare runs, and the test then ends it as the kill it was. Through the C library, whose
    // calls are not counted.
    kill_at = -1;
    if (!dying_file.empty()) {
        if (FILE* out = std::fopen(dying_file.c_str(), "w")) {
            std::fclose(out);
        }
    }
    ::TerminateProcess(::GetCurrentProcess(), kKilled);
    for (;;) {
        ::Sleep(INFINITE);
    }
}

// The system's own function behind each hook, one variable per function: several share a type.
#define REAL(name) real_##name
#define DECLARE_REAL(name) decltype(&::name) REAL(name) = nullptr;

DECLARE_REAL(CreateFileW)
DECLARE_REAL(WriteFile)
DECLARE_REAL(MoveFileExW)
DECLARE_REAL(ReplaceFileW)
DECLARE_REAL(SetFileInformationByHandle)
DECLARE_REAL(DeleteFileW)
DECLARE_REAL(RemoveDirectoryW)
DECLARE_REAL(CreateDirectoryW)
DECLARE_REAL(SetFileAttributesW)
DECLARE_REAL(SetFileTime)
DECLARE_REAL(SetEndOfFile)
DECLARE_REAL(CreateHardLinkW)
DECLARE_REAL(NtSetInformationFile)

HANDLE WINAPI create_file(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE templ) {
    constexpr DWORD kWrites = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA |
                              FILE_WRITE_ATTRIBUTES | DELETE;
    if (((access & kWrites) != 0 || disposition != OPEN_EXISTING) && dies_here()) {
        die();
    }
    return REAL(CreateFileW)(name, access, share, security, disposition, flags, templ);
}

BOOL WINAPI write_file(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                       LPOVERLAPPED overlapped) {
    if (dies_here()) {
        DWORD half = 0;
        REAL(WriteFile)(file, data, size / 2, &half, overlapped);
        die();
    }
    return REAL(WriteFile)(file, data, size, written, overlapped);
}

// The calls that change a name or a file's metadata: each dies before it is made.
#define DIES_BEFORE(function, ret, params, args) \
    ret WINAPI hook_##function params {          \
        if (dies_here()) {                       \
            die();                               \
        }                                        \
        return REAL(function) args;              \
    }

DIES_BEFORE(MoveFileExW, BOOL, (LPCWSTR a, LPCWSTR b, DWORD f), (a, b, f))
DIES_BEFORE(ReplaceFileW, BOOL, (LPCWSTR a, LPCWSTR b, LPCWSTR c, DWORD f, LPVOID x, LPVOID y),
            (a, b, c, f, x, y))
DIES_BEFORE(SetFileInformationByHandle, BOOL,
            (HANDLE h, FILE_INFO_BY_HANDLE_CLASS c, LPVOID i, DWORD s), (h, c, i, s))
DIES_BEFORE(DeleteFileW, BOOL, (LPCWSTR a), (a))
DIES_BEFORE(RemoveDirectoryW, BOOL, (LPCWSTR a), (a))
DIES_BEFORE(CreateDirectoryW, BOOL, (LPCWSTR a, LPSECURITY_ATTRIBUTES s), (a, s))
DIES_BEFORE(SetFileAttributesW, BOOL, (LPCWSTR a, DWORD f), (a, f))
DIES_BEFORE(SetFileTime, BOOL, (HANDLE h, const FILETIME* a, const FILETIME* b, const FILETIME* c),
            (h, a, b, c))
DIES_BEFORE(SetEndOfFile, BOOL, (HANDLE h), (h))
DIES_BEFORE(CreateHardLinkW, BOOL, (LPCWSTR a, LPCWSTR b, LPSECURITY_ATTRIBUTES s), (a, b, s))
DIES_BEFORE(NtSetInformationFile, NTSTATUS,
            (HANDLE h, PIO_STATUS_BLOCK io, PVOID i, ULONG s, FILE_INFORMATION_CLASS c),
            (h, io, i, s, c))

struct Hook {
    const char* name;
    void* replacement;
    void** real;
};

#define HOOK(function, replacement)                         \
    Hook {                                                  \
#function, reinterpret_cast < void*>(&replacement), \
            reinterpret_cast < void**>(&REAL(function))     \
    }

const Hook kHooks[] = {
    HOOK(CreateFileW, create_file),
    HOOK(WriteFile, write_file),
    HOOK(MoveFileExW, hook_MoveFileExW),
    HOOK(ReplaceFileW, hook_ReplaceFileW),
    HOOK(SetFileInformationByHandle, hook_SetFileInformationByHandle),
    HOOK(DeleteFileW, hook_DeleteFileW),
    HOOK(RemoveDirectoryW, hook_RemoveDirectoryW),
    HOOK(CreateDirectoryW, hook_CreateDirectoryW),
    HOOK(SetFileAttributesW, hook_SetFileAttributesW),
    HOOK(SetFileTime, hook_SetFileTime),
    HOOK(SetEndOfFile, hook_SetEndOfFile),
    HOOK(CreateHardLinkW, hook_CreateHardLinkW),
    HOOK(NtSetInformationFile, hook_NtSetInformationFile),
};

// Points every entry of the program's import table that names one of the hooks at it.
void patch_imports() {
    auto* const base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* module =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         module->Name != 0; ++module) {
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base +
            (module->OriginalFirstThunk != 0 ? module->OriginalFirstThunk : module->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Hook& hook : kHooks) {
                if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), hook.name) != 0) {
                    continue;
                }
                DWORD before = 0;
                ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                                 &before);
                *hook.real = reinterpret_cast<void*>(slots->u1.Function);
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook.replacement);
                ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, before, &before);
            }
        }
    }
}

std::string count_file;

void write_count() {
    // The count's own file is written after the counting ends.
    const long made = calls.load();
    kill_at = -1;
    if (FILE* out = std::fopen(count_file.c_str(), "w")) {
        std::fprintf(out, "%ld\n", made);
        std::fclose(out);
    }
}

}  // namespace

namespace morvane::testing {

void install_kill_hooks() {
    const char* at = std::getenv("MORVANE_KILL_AT");
    const char* count = std::getenv("MORVANE_KILL_COUNT");
    if (at == nullptr && count == nullptr) {
        return;
    }
    kill_at = at != nullptr ? std::atol(at) : -1;
    if (const char* dying = std::getenv("MORVANE_KILL_DYING")) {
        dying_file = dying;
    }
    patch_imports();
    if (count != nullptr) {
        count_file = count;
        std::atexit(write_count);
    }
}

}  // namespace morvane::testing
