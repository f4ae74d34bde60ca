#include "platform/windows/recycle.h"

#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

namespace morvane::platform::windows {

namespace fs = std::filesystem;

namespace {

std::error_code refused() {
    return std::make_error_code(std::errc::operation_not_permitted);
}

// Lets only deletions that go to the bin through, and keeps where the bin put the entry.
class RecycleOnly final : public IFileOperationProgressSink {
public:
    bool refused_one = false;
    fs::path in_bin;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFileOperationProgressSink)) {
            *object = static_cast<IFileOperationProgressSink*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // It lives on the caller's stack, beyond the operation that holds it.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }

    HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
        if (!(flags & TSF_DELETE_RECYCLE_IF_POSSIBLE)) {
            refused_one = true;
            return E_ABORT;  // it would be deleted for good: the tool asks the user instead
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT result,
                                             IShellItem* created) override {
        if (SUCCEEDED(result) && created != nullptr) {
            wchar_t* path = nullptr;
            if (SUCCEEDED(created->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path != nullptr) {
                in_bin = fs::path(path);
                ::CoTaskMemFree(path);
            }
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT,
                                             IShellItem*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                           IShellItem*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                           IShellItem*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT,
                                          IShellItem*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

private:
    std::atomic<ULONG> references_{1};
};

template <typename Interface>
struct Released {
    Interface* pointer = nullptr;
    ~Released() {
        if (pointer != nullptr) {
            pointer->Release();
        }
    }
};

struct ComApartment {
    HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ~ComApartment() {
        if (SUCCEEDED(result)) {
            ::CoUninitialize();
        }
    }
};

enum class Shell { Done, Refused, Missing };

Shell through_file_operation(const fs::path& entry, Recycled& recycled) {
    const ComApartment apartment;
    Released<IFileOperation> operation;
    if (FAILED(::CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                  reinterpret_cast<void**>(&operation.pointer)))) {
        return Shell::Missing;
    }
    Released<IShellItem> item;
    if (FAILED(operation.pointer->SetOperationFlags(FOF_ALLOWUNDO | FOFX_RECYCLEONDELETE |
                                                    FOF_NOCONFIRMATION | FOF_SILENT |
                                                    FOF_NOERRORUI | FOFX_EARLYFAILURE)) ||
        FAILED(::SHCreateItemFromParsingName(entry.c_str(), nullptr, IID_IShellItem,
                                             reinterpret_cast<void**>(&item.pointer)))) {
        return Shell::Missing;
    }
    RecycleOnly sink;
    if (FAILED(operation.pointer->DeleteItem(item.pointer, &sink))) {
        return Shell::Missing;
    }
    const HRESULT performed = operation.pointer->PerformOperations();
    if (performed == E_NOTIMPL) {
        return Shell::Missing;  // wine's stub
    }
    BOOL aborted = FALSE;
    operation.pointer->GetAnyOperationsAborted(&aborted);
    if (FAILED(performed) || aborted || sink.refused_one) {
        recycled.refusal = refused();
        return Shell::Refused;
    }
    recycled.moved = true;
    recycled.in_bin = sink.in_bin;
    return Shell::Done;
}

const std::wstring kProbe = L".morvane-bin-probe-";

fs::path probe_name() {
    static std::atomic<unsigned> counter{0};
    return fs::path(kProbe + std::to_wstring(QCoreApplication::applicationPid()) + L"-" +
                    std::to_wstring(counter++));
}

void remove_probes_in(const fs::path& folder) {
    // This run's own may be a probe under way.
    const std::wstring ours = kProbe + std::to_wstring(QCoreApplication::applicationPid()) + L"-";
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder / (kProbe + L"*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        // Only a folder still empty, and no link: removing it takes nothing from anyone.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
            !std::wstring_view(found.cFileName).starts_with(ours)) {
            ::RemoveDirectoryW((folder / found.cFileName).c_str());
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// Whether wine's bin (a rename into the host trash) takes a folder from where `entry` lies: an
// empty folder beside it is moved there and back.
bool wine_bin_takes_folders_from(const fs::path& entry) {
    const fs::path files = wine_host_trash();
    if (files.empty()) {
        return false;
    }
    ::CreateDirectoryW(files.parent_path().c_str(), nullptr);
    ::CreateDirectoryW(files.c_str(), nullptr);
    ::CreateDirectoryW((files.parent_path() / L"info").c_str(), nullptr);
    const fs::path name = probe_name();
    const fs::path beside = entry.parent_path() / name;
    const fs::path in_bin = files / name;
    if (!::CreateDirectoryW(beside.c_str(), nullptr)) {
        return false;
    }
    const bool taken = ::MoveFileExW(beside.c_str(), in_bin.c_str(), 0) != 0;
    ::RemoveDirectoryW(taken ? in_bin.c_str() : beside.c_str());
    return taken;
}

// FOF_WANTNUKEWARNING: should the bin refuse after all, the shell asks before it deletes,
// instead of deleting without a word.
bool shell_recycle(const fs::path& entry) {
    std::wstring from = entry.native();
    from.push_back(L'\0');  // the list ends with two
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags =
        FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_WANTNUKEWARNING;
    return ::SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

}  // namespace

fs::path wine_host_trash() {
    using DosName = WCHAR* (*)(const char*);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto to_dos = kernel != nullptr ? reinterpret_cast<DosName>(reinterpret_cast<void*>(
                                                ::GetProcAddress(kernel, "wine_get_dos_file_name")))
                                          : nullptr;
    if (to_dos == nullptr) {
        return {};  // real Windows
    }
    std::string data_home;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        data_home = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        data_home = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    WCHAR* dos = to_dos((data_home + "/Trash/files").c_str());
    if (dos == nullptr) {
        return {};
    }
    fs::path trash(dos);
    ::HeapFree(::GetProcessHeap(), 0, dos);
    return trash;
}

std::string wine_host_path(const fs::path& entry) {
    using UnixName = char* (*)(const WCHAR*);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto to_unix = kernel != nullptr
                             ? reinterpret_cast<UnixName>(reinterpret_cast<void*>(
                                   ::GetProcAddress(kernel, "wine_get_unix_file_name")))
                             : nullptr;
    if (to_unix == nullptr) {
        return {};
    }
    char* host = to_unix(fs::absolute(entry).make_preferred().c_str());
    if (host == nullptr) {
        return {};
    }
    std::string path(host);
    ::HeapFree(::GetProcessHeap(), 0, host);
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

void remove_wine_probes(const fs::path& folder) {
    const fs::path files = wine_host_trash();
    if (files.empty()) {
        return;
    }
    remove_probes_in(folder);
    remove_probes_in(files);
}

Recycled recycle(const fs::path& entry, bool folder) {
    Recycled recycled;
    const fs::path absolute = fs::absolute(entry).make_preferred();
    if (through_file_operation(absolute, recycled) != Shell::Missing) {
        return recycled;
    }
    // Wine's older shell call asks in its own box, or deletes, where its bin refuses: it is only
    // called where the bin is known to take the entry (a file is copied there across volumes).
    if (folder && !wine_bin_takes_folders_from(absolute)) {
        recycled.refusal = refused();
        return recycled;
    }
    if (wine_host_trash().empty() || !shell_recycle(absolute)) {
        recycled.refusal = refused();
        return recycled;
    }
    recycled.moved = ::GetFileAttributesW(absolute.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (!recycled.moved) {
        recycled.refusal = refused();
    }
    return recycled;
}

}  // namespace morvane::platform::windows
