// Held folders on Windows: every entry is opened relative to its folder's handle (NtCreateFile with
// a root directory), each handle opened on the entry itself (FILE_OPEN_REPARSE_POINT) and refused
// where it is a reparse point (a link or a junction), so that no path of any depth is handed to the
// system whole.
#include "platform/folder.h"

#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/windows/long_path.h"

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc,
                                               PVOID apc_context, PIO_STATUS_BLOCK io,
                                               PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS information_class,
                                               BOOLEAN single_entry, PUNICODE_STRING file_name,
                                               BOOLEAN restart_scan);

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr std::size_t kBuffer = 1 << 17;
// Large enough for any reparse point (MAXIMUM_REPARSE_DATA_BUFFER_SIZE).
constexpr DWORD kReparseBufferSize = 16 * 1024;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

std::error_code last_error() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

std::error_code status_error(NTSTATUS status) {
    return {static_cast<int>(::RtlNtStatusToDosError(status)), std::system_category()};
}

std::int64_t ticks(const LARGE_INTEGER& time) {
    return time.QuadPart;
}

EntryKind kind_of(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return EntryKind::Link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

struct Opened {
    Held held;
    NTSTATUS status = 0;
};

// Opens `name` inside the folder `root` (an empty name: `root` itself once more).
Opened open_at(HANDLE root, const NativeName& name, ACCESS_MASK access, ULONG share,
               ULONG disposition, ULONG options, ULONG attributes = FILE_ATTRIBUTE_NORMAL) {
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, root, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status =
        ::NtCreateFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, attributes, share,
                       disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    Opened opened;
    opened.status = status;
    if (NT_SUCCESS(status)) {
        opened.held = Held(handle);
    }
    return opened;
}

EntryState state_of_handle(HANDLE handle) {
    EntryState state;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFORMATION basic{};
    IO_STATUS_BLOCK io{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        !NT_SUCCESS(
            ::NtQueryInformationFile(handle, &io, &basic, sizeof basic, FileBasicInformation))) {
        return state;
    }
    state.kind = kind_of(info.dwFileAttributes);
    state.stamp = {(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                   ticks(basic.LastWriteTime), ticks(basic.ChangeTime), info.dwVolumeSerialNumber,
                   (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    state.accessed = ticks(basic.LastAccessTime);
    state.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    state.mode = state.read_only ? 0444 : 0666;
    return state;
}

std::error_code set_basic(HANDLE handle, const EntryState& source, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    basic.LastAccessTime.QuadPart = source.accessed;
    basic.LastWriteTime.QuadPart = source.stamp.modified;
    basic.FileAttributes = attributes;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
        return last_error();
    }
    return {};
}

// The entry's attributes as the folder's listing tells them, without opening the entry.
std::optional<FILE_ID_BOTH_DIR_INFORMATION> listed(HANDLE folder, const NativeName& name) {
    std::vector<unsigned char> buffer(sizeof(FILE_ID_BOTH_DIR_INFORMATION) +
                                      (name.size() + 1) * sizeof(wchar_t) + 64);
    UNICODE_STRING pattern;
    pattern.Buffer = const_cast<PWSTR>(name.c_str());
    pattern.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    pattern.MaximumLength = pattern.Length;
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = ::NtQueryDirectoryFile(
        folder, nullptr, nullptr, nullptr, &io, buffer.data(), static_cast<ULONG>(buffer.size()),
        FileIdBothDirectoryInformation, TRUE, &pattern, TRUE);
    if (!NT_SUCCESS(status)) {
        return std::nullopt;
    }
    FILE_ID_BOTH_DIR_INFORMATION entry;
    std::memcpy(&entry, buffer.data(), sizeof entry);
    return entry;
}

// A handle opened on a reparse point as itself, refused where a link must not be gone through.
std::error_code refuse_link(Opened& opened) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(opened.held.get(), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        opened.held.reset();
        return link_refused();
    }
    return {};
}

// What an open that failed says, as what the entry is: a link is refused as a link.
std::error_code open_refusal(HANDLE folder, const NativeName& name, NTSTATUS status) {
    if (const std::optional<FILE_ID_BOTH_DIR_INFORMATION> entry = listed(folder, name);
        entry && (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return link_refused();
    }
    return status_error(status);
}

std::error_code rename_handle(HANDLE entry, HANDLE to_folder, const NativeName& name) {
    const std::size_t size = sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(size);
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = to_folder;
    rename->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.c_str(), name.size() * sizeof(wchar_t));
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        ::NtSetInformationFile(entry, &io, rename, static_cast<ULONG>(size), FileRenameInformation);
    return NT_SUCCESS(status) ? std::error_code{} : status_error(status);
}

std::error_code delete_handle(HANDLE entry) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition,
                                      sizeof disposition)) {
        return last_error();
    }
    return {};
}

// Reads from the start, at most `limit` bytes, into `sink`.
template <typename Sink>
std::error_code read_from_start(HANDLE handle, std::uint64_t limit, Sink&& sink,
                                std::uint64_t* read = nullptr) {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) {
        return last_error();
    }
    const std::unique_ptr<char[]> buffer(new char[kBuffer]);
    std::uint64_t done = 0;
    while (done < limit) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(kBuffer, limit - done));
        if (!::ReadFile(handle, buffer.get(), want, &got, nullptr)) {
            return last_error();
        }
        if (got == 0) {
            break;
        }
        if (std::error_code error = sink(buffer.get(), got)) {
            return error;
        }
        done += got;
    }
    if (read != nullptr) {
        *read = done;
    }
    return {};
}

}  // namespace

bool Held::valid() const {
    return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
}

NativeHandle Held::none() {
    return nullptr;
}

void Held::reset(NativeHandle handle) {
    if (valid()) {
        ::CloseHandle(handle_);
    }
    handle_ = handle;
}

EntryState InFile::now() const {
    return state_of_handle(held_.get());
}

EntryState OutFile::state() const {
    return state_of_handle(held_.get());
}

std::error_code OutFile::flush() const {
    return ::FlushFileBuffers(held_.get()) ? std::error_code() : last_error();
}

std::error_code OutFile::take_metadata(const EntryState& source) const {
    return set_basic(held_.get(), source,
                     source.read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

Result<Folder> Folder::open(const fs::path& path) {
    const HANDLE handle =
        ::CreateFileW(windows::system_path(path).c_str(), kFolderAccess, kShareAll, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    Held held(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(held.get(), &info)) {
        return last_error();
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::error_code(ERROR_DIRECTORY, std::system_category());
    }
    return Folder(std::move(held));
}

Result<Folder> Folder::duplicate() const {
    Opened opened = open_at(held_.get(), NativeName(), kFolderAccess, kShareAll, FILE_OPEN,
                            FILE_DIRECTORY_FILE);
    if (!opened.held.valid()) {
        return status_error(opened.status);
    }
    return Folder(std::move(opened.held));
}

Result<Folder> Folder::open_folder(const NativeName& name, Links links) const {
    const ULONG options =
        FILE_DIRECTORY_FILE | (links == Links::Refused ? FILE_OPEN_REPARSE_POINT : 0);
    Opened opened = open_at(held_.get(), name, kFolderAccess, kShareAll, FILE_OPEN, options);
    if (!opened.held.valid()) {
        return open_refusal(held_.get(), name, opened.status);
    }
    if (links == Links::Refused) {
        if (std::error_code refused = refuse_link(opened)) {
            return refused;
        }
    }
    return Folder(std::move(opened.held));
}

Result<Folder> Folder::make_folder(const NativeName& name, std::uint32_t) const {
    // NTFS takes names of up to 255 characters; the system would say only that the path is not
    // found.
    if (name.size() > 255) {
        return std::error_code(ERROR_FILENAME_EXCED_RANGE, std::system_category());
    }
    Opened opened = open_at(held_.get(), name, kFolderAccess, kShareAll, FILE_CREATE,
                            FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (!opened.held.valid()) {
        return status_error(opened.status);
    }
    return Folder(std::move(opened.held));
}

Result<Folder> Folder::parent() const {
    return std::make_error_code(std::errc::operation_not_supported);
}

EntryState Folder::state(const NativeName& name) const {
    Opened opened = open_at(held_.get(), name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                            FILE_OPEN_REPARSE_POINT);
    if (opened.held.valid()) {
        return state_of_handle(opened.held.get());
    }
    if (opened.status == kNameNotFound || !listed(held_.get(), name)) {
        return {};
    }
    // There, but not to be opened even for its attributes: its listing tells what it is.
    EntryState state;
    state.kind = kind_of(listed(held_.get(), name)->FileAttributes);
    return state;
}

EntryState Folder::own_state() const {
    return state_of_handle(held_.get());
}

EntryIdentity Folder::identity() const {
    const EntryState own = own_state();
    return {own.stamp.device, own.stamp.index, 0};
}

FolderListing Folder::list() const {
    FolderListing listing;
    std::vector<unsigned char> buffer(kBuffer);
    for (BOOLEAN restart = TRUE;; restart = FALSE) {
        IO_STATUS_BLOCK io{};
        const NTSTATUS status =
            ::NtQueryDirectoryFile(held_.get(), nullptr, nullptr, nullptr, &io, buffer.data(),
                                   static_cast<ULONG>(buffer.size()),
                                   FileIdBothDirectoryInformation, FALSE, nullptr, restart);
        if (status == kNoMoreFiles) {
            break;
        }
        if (!NT_SUCCESS(status)) {
            listing.error = status_error(status);
            break;
        }
        for (std::size_t at = 0;;) {
            const auto* entry =
                reinterpret_cast<const FILE_ID_BOTH_DIR_INFORMATION*>(buffer.data() + at);
            NativeName name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                const EntryKind kind = kind_of(entry->FileAttributes);
                listing.entries.push_back({std::move(name), kind, kind == EntryKind::Folder});
            }
            if (entry->NextEntryOffset == 0) {
                break;
            }
            at += entry->NextEntryOffset;
        }
    }
    return listing;
}

Result<InFile> Folder::open_file(const NativeName& name) const {
    Opened opened = open_at(held_.get(), name, FILE_READ_DATA | FILE_READ_ATTRIBUTES, kShareAll,
                            FILE_OPEN, FILE_OPEN_REPARSE_POINT | FILE_SEQUENTIAL_ONLY);
    if (!opened.held.valid()) {
        return open_refusal(held_.get(), name, opened.status);
    }
    const EntryState state = state_of_handle(opened.held.get());
    if (state.kind == EntryKind::Link) {
        return link_refused();
    }
    if (state.kind != EntryKind::File) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (::GetFileType(opened.held.get()) != FILE_TYPE_DISK) {
        return std::make_error_code(std::errc::operation_not_supported);
    }
    return InFile(std::move(opened.held), state);
}

Result<OutFile> Folder::create_file(const NativeName& name) const {
    Opened opened = open_at(
        held_.get(), name,
        FILE_WRITE_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | DELETE,
        FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_CREATE,
        FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (!opened.held.valid()) {
        return status_error(opened.status);
    }
    return OutFile(std::move(opened.held));
}

std::error_code Folder::exchange(const NativeName&, const NativeName&) const {
    return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code Folder::rename(const NativeName& from, const NativeName& to) const {
    return move_to(from, *this, to);
}

std::error_code Folder::move_to(const NativeName& from, const Folder& to,
                                const NativeName& name) const {
    Opened opened = open_at(held_.get(), from, DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                            FILE_OPEN_REPARSE_POINT);
    if (!opened.held.valid()) {
        return status_error(opened.status);
    }
    return rename_handle(opened.held.get(), to.held_.get(), name);
}

std::error_code Folder::remove_file(const NativeName& name) const {
    Opened opened =
        open_at(held_.get(), name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                FILE_OPEN, FILE_OPEN_REPARSE_POINT);
    if (!opened.held.valid()) {
        return status_error(opened.status);
    }
    const EntryState state = state_of_handle(opened.held.get());
    if (state.kind == EntryKind::Folder) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    // A read-only file refuses deletion on Windows; the user asked for it to go.
    if (state.read_only) {
        set_basic(opened.held.get(), state, FILE_ATTRIBUTE_NORMAL);
    }
    const std::error_code error = delete_handle(opened.held.get());
    if (error && state.read_only) {
        set_basic(opened.held.get(), state, FILE_ATTRIBUTE_READONLY);
    }
    return error;
}

std::error_code Folder::remove_folder(const NativeName& name) const {
    Opened opened =
        open_at(held_.get(), name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (!opened.held.valid()) {
        return status_error(opened.status);
    }
    const EntryState state = state_of_handle(opened.held.get());
    if (state.read_only) {
        set_basic(opened.held.get(), state, FILE_ATTRIBUTE_DIRECTORY);  // it would refuse to go
    }
    return delete_handle(opened.held.get());
}

void Folder::let_owner_write() const {}  // a folder's read-only mark keeps no entry in it

std::error_code Folder::copy_link(const NativeName& name, const Folder& to) const {
    Opened from = open_at(held_.get(), name, FILE_READ_ATTRIBUTES | FILE_READ_EA, kShareAll,
                          FILE_OPEN, FILE_OPEN_REPARSE_POINT);
    if (!from.held.valid()) {
        return status_error(from.status);
    }
    const EntryState state = state_of_handle(from.held.get());
    if (state.kind != EntryKind::Link) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::vector<BYTE> data(kReparseBufferSize);
    DWORD got = 0;
    if (!::DeviceIoControl(from.held.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                           kReparseBufferSize, &got, nullptr)) {
        return last_error();
    }
    const bool folder = listed(held_.get(), name) &&
                        (listed(held_.get(), name)->FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    Opened made = open_at(
        to.held_.get(), name, GENERIC_WRITE | FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES | DELETE,
        kShareAll, FILE_CREATE,
        (folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE) | FILE_OPEN_REPARSE_POINT);
    if (!made.held.valid()) {
        return status_error(made.status);
    }
    DWORD ignored = 0;
    std::error_code error;
    if (!::DeviceIoControl(made.held.get(), FSCTL_SET_REPARSE_POINT, data.data(), got, nullptr, 0,
                           &ignored, nullptr)) {
        error = last_error();
    } else {
        error = set_basic(made.held.get(), state, 0);
    }
    if (error) {
        delete_handle(made.held.get());
    }
    return error;
}

Result<std::string> Folder::link_target(const NativeName&) const {
    return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code Folder::make_link(const NativeName&, const NativeName&, std::int64_t) const {
    return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code Folder::take_metadata(const EntryState& source) const {
    Opened self = open_at(held_.get(), NativeName(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES,
                          kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE);
    if (!self.held.valid()) {
        return status_error(self.status);
    }
    const DWORD attributes =
        FILE_ATTRIBUTE_DIRECTORY | (source.read_only ? FILE_ATTRIBUTE_READONLY : 0);
    return set_basic(self.held.get(), source, attributes);
}

std::error_code copy_content(const InFile& in, const OutFile& out, ContentHash* hash) {
    const std::uint64_t size = in.state().stamp.size;
    std::uint64_t copied = 0;
    std::error_code error = read_from_start(
        in.handle(), size,
        [&](const char* data, DWORD length) -> std::error_code {
            if (hash != nullptr) {
                hash->add(data, length);
            }
            for (DWORD done = 0; done < length;) {
                DWORD put = 0;
                if (!::WriteFile(out.handle(), data + done, length - done, &put, nullptr)) {
                    return last_error();
                }
                done += put;
            }
            return {};
        },
        &copied);
    if (!error && copied < size) {
        // The source shrank meanwhile: the copy keeps the length it was opened with.
        if (hash != nullptr) {
            hash->add_zeros(static_cast<std::size_t>(size - copied));
        }
        LARGE_INTEGER end{};
        end.QuadPart = static_cast<LONGLONG>(size);
        if (!::SetFilePointerEx(out.handle(), end, nullptr, FILE_BEGIN) ||
            !::SetEndOfFile(out.handle())) {
            error = last_error();
        }
    }
    return error;
}

std::error_code read_pieces(const InFile& in, const PieceTaker& take) {
    return read_from_start(in.handle(), UINT64_MAX,
                           [&](const char* data, DWORD length) { return take(data, length); });
}

Result<std::size_t> read_at(const InFile& in, std::uint64_t offset, char* buffer,
                            std::size_t size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
    if (!::ReadFile(in.handle(), buffer, want, &got, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) {
            return std::size_t{0};
        }
        return last_error();
    }
    return static_cast<std::size_t>(got);
}

std::error_code write_piece(const OutFile& out, const char* data, std::size_t size) {
    while (size > 0) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
        if (!::WriteFile(out.handle(), data, want, &put, nullptr)) {
            return last_error();
        }
        data += put;
        size -= put;
    }
    return {};
}

}  // namespace morvane::platform

namespace morvane::platform {

void refuse_exchange() {}  // refused always

// Each file is flushed by itself as it is written (kFlushEachFile): nothing is left to do here.
void Flushes::add(const Folder&) {}
void Flushes::add(const fs::path&) {}
std::error_code Flushes::flush() {
    return {};
}

std::size_t spare_handles() {
    return SIZE_MAX;
}

}  // namespace morvane::platform
