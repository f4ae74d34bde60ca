#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/posix/entries.h"

namespace morvane::platform {

namespace fs = std::filesystem;

using posix::last_error;

namespace {

constexpr std::int64_t kBillion = 1'000'000'000;

std::int64_t ns_of(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * kBillion + time.tv_nsec;
}

timespec timespec_of(std::int64_t ns) {
    timespec time{};
    time.tv_sec = static_cast<time_t>(ns / kBillion);
    time.tv_nsec = static_cast<long>(ns % kBillion);
    if (time.tv_nsec < 0) {
        time.tv_sec -= 1;
        time.tv_nsec += kBillion;
    }
    return time;
}

EntryKind kind_of(mode_t mode) {
    if (S_ISLNK(mode)) {
        return EntryKind::Link;
    }
    if (S_ISDIR(mode)) {
        return EntryKind::Folder;
    }
    return S_ISREG(mode) ? EntryKind::File : EntryKind::Other;
}

EntryState state_of(const struct stat& info) {
    EntryState state;
    state.kind = kind_of(info.st_mode);
    state.stamp = {static_cast<std::uint64_t>(info.st_size), ns_of(info.st_mtim),
                   ns_of(info.st_ctim), static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino)};
    state.accessed = ns_of(info.st_atim);
    state.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
    state.read_only = (info.st_mode & S_IWUSR) == 0;
    state.sparse = info.st_blocks * 512 < info.st_size;
    return state;
}

// A refusal to open a name without following it, said as what the entry is: a link is refused
// as a link whatever the system answered.
std::error_code open_refusal(int dir, const char* name) {
    const std::error_code error = last_error();
    struct stat info {};
    if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
        return link_refused();
    }
    return error;
}

bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

std::error_code not_supported() {
    return std::make_error_code(std::errc::operation_not_supported);
}

// renameat2 with RENAME_NOREPLACE; where the file system has no such rename, a check just before
// a plain rename is the best there is.
std::error_code rename_noreplace(int from_dir, const char* from, int to_dir, const char* to) {
#ifdef __linux__
    if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (!unsupported(errno)) {
        return last_error();
    }
#endif
    struct stat info {};
    if (::fstatat(to_dir, to, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        return std::make_error_code(std::errc::file_exists);
    }
    return ::renameat(from_dir, from, to_dir, to) == 0 ? std::error_code{} : last_error();
}

}  // namespace

bool Held::valid() const {
    return handle_ >= 0;
}

NativeHandle Held::none() {
    return -1;
}

void Held::reset(NativeHandle handle) {
    if (handle_ >= 0) {
        ::close(handle_);
    }
    handle_ = handle;
}

EntryState OutFile::state() const {
    struct stat info {};
    return ::fstat(held_.get(), &info) == 0 ? state_of(info) : EntryState{};
}

EntryState InFile::now() const {
    struct stat info {};
    return ::fstat(held_.get(), &info) == 0 ? state_of(info) : EntryState{};
}

std::error_code OutFile::flush() const {
    return ::fsync(held_.get()) == 0 ? std::error_code() : last_error();
}

std::error_code OutFile::take_metadata(const EntryState& source) const {
    const std::array<timespec, 2> times{timespec_of(source.accessed),
                                        timespec_of(source.stamp.modified)};
    if (::fchmod(held_.get(), source.mode) != 0 || ::futimens(held_.get(), times.data()) != 0) {
        return last_error();
    }
    return {};
}

Result<Folder> Folder::open(const fs::path& path) {
    Held held(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!held.valid()) {
        return last_error();
    }
    return Folder(std::move(held));
}

Result<Folder> Folder::duplicate() const {
    Held held(::fcntl(held_.get(), F_DUPFD_CLOEXEC, 0));
    if (!held.valid()) {
        return last_error();
    }
    return Folder(std::move(held));
}

Result<Folder> Folder::open_folder(const NativeName& name, Links links) const {
    const int flags =
        O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == Links::Refused ? O_NOFOLLOW : 0);
    Held held(::openat(held_.get(), name.c_str(), flags));
    if (!held.valid()) {
        return open_refusal(held_.get(), name.c_str());
    }
    return Folder(std::move(held));
}

Result<Folder> Folder::make_folder(const NativeName& name, std::uint32_t mode) const {
    if (::mkdirat(held_.get(), name.c_str(), static_cast<mode_t>(mode)) != 0) {
        return last_error();
    }
    return open_folder(name);
}

Result<Folder> Folder::parent() const {
    Held held(::openat(held_.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!held.valid()) {
        return last_error();
    }
    return Folder(std::move(held));
}

EntryState Folder::state(const NativeName& name) const {
    struct stat info {};
    if (::fstatat(held_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return {};
    }
    return state_of(info);
}

EntryState Folder::own_state() const {
    struct stat info {};
    return ::fstat(held_.get(), &info) == 0 ? state_of(info) : EntryState{};
}

EntryIdentity Folder::identity() const {
#ifdef __linux__
    struct statx info {};
    if (::statx(held_.get(), "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) == 0) {
        const std::int64_t born = (info.stx_mask & STATX_BTIME)
                                      ? ns_of({static_cast<time_t>(info.stx_btime.tv_sec),
                                               static_cast<long>(info.stx_btime.tv_nsec)})
                                      : 0;
        return {::makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, born};
    }
#endif
    const EntryState own = own_state();
    return {own.stamp.device, own.stamp.index, 0};
}

FolderListing Folder::list() const {
    FolderListing listing;
    Held listed(::dup(held_.get()));
    DIR* dir = listed.valid() ? ::fdopendir(listed.get()) : nullptr;
    if (dir == nullptr) {
        listing.error = last_error();
        return listing;
    }
    listed.release();  // the stream owns it now
    ::rewinddir(dir);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                listing.error = last_error();
            }
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        EntryKind kind = EntryKind::Other;
        switch (entry->d_type) {
            case DT_DIR:
                kind = EntryKind::Folder;
                break;
            case DT_REG:
                kind = EntryKind::File;
                break;
            case DT_LNK:
                kind = EntryKind::Link;
                break;
            case DT_UNKNOWN:  // some file systems leave the type out of the listing
                kind = posix::entry_kind_at(::dirfd(dir), name);
                break;
            default:
                break;
        }
        if (kind != EntryKind::Absent) {
            listing.entries.push_back({NativeName(name), kind, kind == EntryKind::Folder});
        }
    }
    ::closedir(dir);
    return listing;
}

Result<InFile> Folder::open_file(const NativeName& name) const {
    // O_NONBLOCK keeps a FIFO from blocking the open; on a regular file's reads it has no
    // effect, so it stays set.
    Held held(::openat(held_.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!held.valid()) {
        return open_refusal(held_.get(), name.c_str());
    }
    struct stat info {};
    if (::fstat(held.get(), &info) != 0) {
        return last_error();
    }
    if (S_ISDIR(info.st_mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (!S_ISREG(info.st_mode)) {
        return not_supported();
    }
    return InFile(std::move(held), state_of(info));
}

Result<OutFile> Folder::create_file(const NativeName& name) const {
    Held held(::openat(held_.get(), name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!held.valid()) {
        return last_error();
    }
    return OutFile(std::move(held));
}

namespace {

std::atomic<bool> refusing_fallbacks{false};

}  // namespace

void refuse_exchange() {
    refusing_fallbacks = true;
}

std::error_code Folder::exchange(const NativeName& a, const NativeName& b) const {
#ifdef __linux__
    if (refusing_fallbacks) {
        return not_supported();
    }
    if (::renameat2(held_.get(), a.c_str(), held_.get(), b.c_str(), RENAME_EXCHANGE) == 0) {
        return {};
    }
    return unsupported(errno) ? not_supported() : last_error();
#else
    static_cast<void>(a);
    static_cast<void>(b);
    return not_supported();
#endif
}

std::error_code Folder::rename(const NativeName& from, const NativeName& to) const {
    return rename_noreplace(held_.get(), from.c_str(), held_.get(), to.c_str());
}

std::error_code Folder::move_to(const NativeName& from, const Folder& to,
                                const NativeName& name) const {
    return rename_noreplace(held_.get(), from.c_str(), to.held_.get(), name.c_str());
}

std::error_code Folder::remove_file(const NativeName& name) const {
    if (::unlinkat(held_.get(), name.c_str(), 0) == 0) {
        return {};
    }
    // Linux says EISDIR for a folder, POSIX allows EPERM.
    if (errno == EISDIR ||
        (errno == EPERM && posix::entry_kind_at(held_.get(), name.c_str()) == EntryKind::Folder)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    return last_error();
}

std::error_code Folder::remove_folder(const NativeName& name) const {
    return ::unlinkat(held_.get(), name.c_str(), AT_REMOVEDIR) == 0 ? std::error_code{}
                                                                    : last_error();
}

namespace {

// The link `name` of `dir` as it is written, with what it is in `info` (its times).
Result<std::string> read_link(int dir, const char* name, struct stat& info) {
    if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return last_error();
    }
    if (!S_ISLNK(info.st_mode)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t length = ::readlinkat(dir, name, target.data(), target.size());
    if (length < 0) {
        return last_error();
    }
    if (static_cast<std::size_t>(length) >= target.size()) {
        return std::make_error_code(
            std::errc::resource_unavailable_try_again);  // changed meanwhile
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// Makes the link `name` in `dir`, never over an entry, with the link's own times.
std::error_code make_link_at(int dir, const char* name, const char* target,
                             const std::array<timespec, 2>& times) {
    if (::symlinkat(target, dir, name) != 0) {
        return last_error();
    }
    if (::utimensat(dir, name, times.data(), AT_SYMLINK_NOFOLLOW) != 0) {
        return last_error();
    }
    return {};
}

}  // namespace

std::error_code Folder::copy_link(const NativeName& name, const Folder& to) const {
    struct stat info {};
    const Result<std::string> target = read_link(held_.get(), name.c_str(), info);
    if (!target) {
        return target.error;
    }
    return make_link_at(to.held_.get(), name.c_str(), target->c_str(),
                        {info.st_atim, info.st_mtim});
}

Result<std::string> Folder::link_target(const NativeName& name) const {
    struct stat info {};
    return read_link(held_.get(), name.c_str(), info);
}

std::error_code Folder::make_link(const NativeName& name, const NativeName& target,
                                  std::int64_t modified) const {
    return make_link_at(held_.get(), name.c_str(), target.c_str(),
                        {timespec_of(modified), timespec_of(modified)});
}

void Folder::let_owner_write() const {
    struct stat info {};
    if (::fstat(held_.get(), &info) == 0 && info.st_uid == ::geteuid() &&
        !(info.st_mode & S_IWUSR)) {
        ::fchmod(held_.get(), (info.st_mode & 07777) | S_IWUSR);
    }
}

std::error_code Folder::take_metadata(const EntryState& source) const {
    const std::array<timespec, 2> times{timespec_of(source.accessed),
                                        timespec_of(source.stamp.modified)};
    if (::fchmod(held_.get(), source.mode) != 0 || ::futimens(held_.get(), times.data()) != 0) {
        return last_error();
    }
    return {};
}

}  // namespace morvane::platform

namespace morvane::platform {

void Flushes::add(const Folder& folder) {
    const std::uint64_t device = folder.own_state().stamp.device;
    for (const auto& held : held_) {
        if (held.first == device) {
            return;
        }
    }
    if (Result<Folder> again = folder.duplicate()) {
        held_.emplace_back(device, std::move(*again));
    }
}

void Flushes::add(const fs::path& folder) {
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        if (Result<Folder> opened = Folder::open(at)) {
            add(*opened);
            return;
        }
        if (at == at.parent_path()) {
            return;
        }
    }
}

std::error_code Flushes::flush() {
    std::error_code first;
    for (const auto& held : held_) {
#ifdef __linux__
        if (::syncfs(held.second.handle()) != 0 && !first) {
            first = last_error();
        }
#else
        ::sync();
#endif
    }
    return first;
}

std::size_t spare_handles() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    // Those open, counted where the system lists them; elsewhere a guess of the usual few.
    std::size_t open = 32;
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        open = 0;
        while (const dirent* entry = ::readdir(listing)) {
            open += entry->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(listing);
    }
    const auto most = static_cast<std::size_t>(limit.rlim_cur);
    return most > open ? most - open : 0;
}

}  // namespace morvane::platform
