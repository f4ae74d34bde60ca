// The Recycle Bin. A folder goes there through the shell (see recycle.h), which tells where only
// through IFileOperation: where that is missing (wine 8 has it as a stub), the older call moves
// it, and the folder is then found in the bin by its identity.
#include "platform/trash.h"

#include <windows.h>
// After windows.h, which they need.
#include <sddl.h>
#include <shellapi.h>

#include <QByteArray>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/folder_listing.h"
#include "platform/native.h"
#include "platform/windows/long_path.h"
#include "platform/windows/recycle.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

// The current user's SID as text: the bin of each volume has a folder per user.
std::wstring user_sid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    std::wstring sid;
    wchar_t* text = nullptr;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        sid = text;
        ::LocalFree(text);
    }
    ::CloseHandle(token);
    return sid;
}

struct BinFolder {
    fs::path folder;
    // Wine gives each drive letter a serial of its own, and its host trash lies under another
    // letter than the bot root: there a folder keeps its file index only.
    bool same_volume_serial;
};

// The folders where the bin may have put something that was at `original`.
std::vector<BinFolder> bin_folders(const fs::path& original) {
    std::vector<BinFolder> folders;
    wchar_t volume[MAX_PATH + 1] = {};
    const std::wstring sid = user_sid();
    if (!sid.empty() && ::GetVolumePathNameW(original.c_str(), volume, MAX_PATH)) {
        folders.push_back({fs::path(volume) / L"$Recycle.Bin" / sid, true});
    }
    if (fs::path host = windows::wine_host_trash(); !host.empty()) {
        folders.push_back({std::move(host), false});
    }
    return folders;
}

struct FoundInBin {
    fs::path path;
    EntryIdentity identity;  // as it is seen there
};

// The identity of the plain file at `path`, as folders and files of the bin are told apart.
std::optional<EntryIdentity> file_identity(const fs::path& path) {
    const Result<Folder> folder = Folder::open(path.parent_path());
    const EntryState state = folder ? folder->state(path.filename().native()) : EntryState{};
    return state.kind == EntryKind::File
               ? std::optional(EntryIdentity{state.stamp.device, state.stamp.index, 0})
               : std::nullopt;
}

std::optional<EntryIdentity> identity_of(const fs::path& path, EntryKind kind) {
    return kind == EntryKind::Folder ? folder_identity(path) : file_identity(path);
}

// The entry of the bin that is the very folder (or file) that went: found by what it is, not
// by a name. Under wine the host's trash is another volume, whose serial differs: there the
// index alone tells it.
std::optional<FoundInBin> find_in_bin(const fs::path& original, const EntryIdentity& identity,
                                      EntryKind kind = EntryKind::Folder) {
    for (const BinFolder& bin : bin_folders(original)) {
        for (const FolderEntry& entry :
             list_folder(bin.folder, OnReadError::KeepWhatWasRead).entries) {
            const fs::path path = bin.folder / entry.name;
            const std::optional<EntryIdentity> there =
                entry.kind == kind ? identity_of(path, kind) : std::nullopt;
            if (there && there->index == identity.index &&
                (!bin.same_volume_serial || there->device == identity.device)) {
                return FoundInBin{path, *there};
            }
        }
    }
    return std::nullopt;
}

// The bin's record of a trashed entry: "$I…" beside "$R…" on Windows, the freedesktop record
// under wine.
fs::path record_of(const TrashedEntry& entry) {
    const fs::path folder = entry.in_trash.parent_path();
    const std::wstring name = entry.in_trash.filename().native();
    if (folder.filename() == L"files") {
        return folder.parent_path() / L"info" / (name + L".trashinfo");
    }
    if (name.rfind(L"$R", 0) == 0) {
        return folder / (L"$I" + name.substr(2));
    }
    return {};
}

}  // namespace

std::optional<Trash> Trash::for_user() {
    return Trash(fs::path());
}

TrashMove Trash::move_in(const fs::path& entry) const {
    const std::optional<EntryIdentity> identity = folder_identity(entry);
    if (!identity) {
        return {std::nullopt, std::make_error_code(std::errc::not_a_directory)};
    }
    const fs::path original = fs::absolute(entry);
    const windows::Recycled recycled = windows::recycle(original, true);
    if (!recycled.moved || folder_identity(original) == identity) {
        return {std::nullopt, recycled.moved
                                  ? std::make_error_code(std::errc::operation_not_permitted)
                                  : recycled.refusal};
    }
    if (!recycled.in_bin.empty() && folder_identity(recycled.in_bin) == identity) {
        return {TrashedEntry{original, recycled.in_bin, *identity}, {}};
    }
    // Gone; where the bin holds it is found by its identity. Not found (the user let the shell
    // delete it for good), the undo says it is no longer in the trash.
    if (const std::optional<FoundInBin> found = find_in_bin(original, *identity)) {
        return {TrashedEntry{original, found->path, found->identity}, {}};
    }
    return {TrashedEntry{original, {}, *identity}, {}};
}

TrashMove Trash::move_file_in(const Folder& folder, const NativeName& name,
                              const fs::path& original) const {
    // The bin is reached by path alone; the folders on the way were opened as real folders.
    EntryState state;
    if (std::error_code refused = file_for_trash(folder, name, state)) {
        return {std::nullopt, refused};
    }
    const windows::Recycled recycled = windows::recycle(fs::absolute(original), false);
    if (!recycled.moved) {
        return {std::nullopt, recycled.refusal};
    }
    // As the bin holds it: the undo finds it there by that.
    const EntryIdentity identity{state.stamp.device, state.stamp.index, 0};
    if (const std::optional<EntryIdentity> there = file_identity(recycled.in_bin);
        there && there->index == identity.index) {
        return {TrashedEntry{fs::absolute(original), recycled.in_bin, *there}, {}};
    }
    if (const std::optional<FoundInBin> found =
            find_in_bin(fs::absolute(original), identity, EntryKind::File)) {
        return {TrashedEntry{fs::absolute(original), found->path, found->identity}, {}};
    }
    return {TrashedEntry{fs::absolute(original), recycled.in_bin, identity}, {}};
}

bool trash_record_is_ours(const TrashedEntry& entry) {
    const fs::path record = record_of(entry);
    if (record.empty()) {
        return false;
    }
    std::ifstream in(record, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        return false;
    }
    if (record.extension() == L".trashinfo") {
        return content.find("Path=") != std::string::npos;
    }
    // "$I": a header, then the original path in UTF-16.
    const std::wstring path = entry.original.native();
    const std::string bytes(reinterpret_cast<const char*>(path.data()), path.size() * 2);
    return content.find(bytes) != std::string::npos;
}

void drop_trash_record(const TrashedEntry& entry) {
    if (const fs::path record = record_of(entry); !record.empty()) {
        ::DeleteFileW(windows::system_path(record).c_str());
    }
}

namespace {

// A record of a minute ago may be a deletion under way (the shell writes it before the move).
bool written_a_minute_ago(const fs::path& record) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(windows::system_path(record).c_str(), GetFileExInfoStandard,
                                &data)) {
        return false;
    }
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    constexpr std::uint64_t kMinute = 60ULL * 10'000'000ULL;  // in 100 ns
    return ticks(data.ftLastWriteTime) + kMinute < ticks(now);
}

std::string contents_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Wine's records, in the host's freedesktop trash, name the host's path, percent-encoded.
void sweep_host_records(const fs::path& files, const fs::path& folder) {
    const std::string under = windows::wine_host_path(folder);
    if (under.empty()) {
        return;
    }
    const fs::path info = files.parent_path() / L"info";
    for (const FolderEntry& entry : list_folder(info, OnReadError::KeepWhatWasRead).entries) {
        const fs::path record = info / entry.name;
        if (entry.kind != EntryKind::File || record.extension() != L".trashinfo") {
            continue;
        }
        const std::string content = contents_of(record);
        const std::size_t path = content.find("\nPath=");
        const std::size_t end = content.find('\n', path + 1);
        const std::string original =
            path == std::string::npos
                ? std::string()
                : QByteArray::fromPercentEncoding(
                      QByteArray::fromStdString(content.substr(path + 6, end - path - 6)))
                      .toStdString();
        const bool ours = original.size() > under.size() && original.starts_with(under) &&
                          original[under.size()] == '/';
        if (ours && written_a_minute_ago(record) && !entry_present(files / record.stem())) {
            ::DeleteFileW(windows::system_path(record).c_str());
        }
    }
}

// Windows' own: "$I…" (a header, then the original path in UTF-16) beside the entry "$R…".
void sweep_bin_records(const fs::path& bin, const fs::path& folder) {
    const std::wstring under = fs::absolute(folder).make_preferred().native() + L"\\";
    const std::string bytes(reinterpret_cast<const char*>(under.data()), under.size() * 2);
    for (const FolderEntry& entry : list_folder(bin, OnReadError::KeepWhatWasRead).entries) {
        const std::wstring name = fs::path(entry.name).native();
        if (entry.kind != EntryKind::File || name.rfind(L"$I", 0) != 0) {
            continue;
        }
        const fs::path record = bin / name;
        if (contents_of(record).find(bytes) != std::string::npos && written_a_minute_ago(record) &&
            !entry_present(bin / (L"$R" + name.substr(2)))) {
            ::DeleteFileW(windows::system_path(record).c_str());
        }
    }
}

}  // namespace

void Trash::sweep_records(const std::filesystem::path& folder) const {
    windows::remove_wine_probes(folder);
    for (const BinFolder& bin : bin_folders(folder)) {
        if (bin.folder.filename() == L"files") {
            sweep_host_records(bin.folder, folder);
        } else {
            sweep_bin_records(bin.folder, folder);
        }
    }
}

}  // namespace morvane::platform
