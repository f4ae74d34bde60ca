#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/native.h"
#include "platform/posix/entries.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

struct Kind {
    EntryKind kind;
    bool leads_to_folder;
};

Kind kind_of(int dir_fd, const char* name, unsigned char type) {
    struct stat info {};
    switch (type) {
        case DT_DIR:
            return {EntryKind::Folder, true};
        case DT_REG:
            return {EntryKind::File, false};
        case DT_LNK:
            return {EntryKind::Link,
                    ::fstatat(dir_fd, name, &info, 0) == 0 && S_ISDIR(info.st_mode)};
        case DT_UNKNOWN:
            break;
        default:
            return {EntryKind::Other, false};
    }
    // Some file systems leave the type out of the listing.
    const EntryKind kind = posix::entry_kind_at(dir_fd, name);
    if (kind == EntryKind::Link) {
        return kind_of(dir_fd, name, DT_LNK);
    }
    return {kind, kind == EntryKind::Folder};
}

}  // namespace

std::error_code read_folder_entries(const fs::path& folder, EntrySink& sink) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return {errno, std::generic_category()};
    }
    const int dir_fd = ::dirfd(dir);
    // A long folder tells its reader at once how many entries its size allows (ext4 and most
    // others store one in 12 bytes or more): room made for them then never moves what was read,
    // and the room left over is never touched, so the system gives it no memory.
    struct stat folder_info {};
    constexpr off_t kLongFolder = 64 * 1024;
    if (::fstat(dir_fd, &folder_info) == 0 && folder_info.st_size >= kLongFolder) {
        constexpr off_t kMostEntries = off_t{1} << 18;
        sink.expect(static_cast<std::size_t>(std::min(folder_info.st_size / 12, kMostEntries)));
    }
    std::error_code error;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                error = {errno, std::generic_category()};
            }
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        const Kind kind = kind_of(dir_fd, name, entry->d_type);
        if (kind.kind != EntryKind::Absent) {
            sink.add({NativeName(name), kind.kind, kind.leads_to_folder});
        }
    }
    ::closedir(dir);
    return error;
}

}  // namespace morvane::platform
