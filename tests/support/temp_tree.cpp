#include "temp_tree.h"

#include <QCryptographicHash>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/file_ops.h"
#include "platform/folder.h"
#include "platform/path_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace morvane::testing {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr std::int64_t kEpochIn100ns = 116444736000000000LL;  // 1601 to 1970

bool make_link(const fs::path& target, const fs::path& where, bool folder) {
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (folder) {
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    }
    return ::CreateSymbolicLinkW(where.c_str(), target.c_str(), flags) &&
           platform::entry_kind(where) == platform::EntryKind::Link;
}

HANDLE open_entry(const fs::path& path, DWORD access) {
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
}
#endif

struct EntryFacts {
    platform::EntryKind kind;
    unsigned permissions;  // mode bits; on Windows 1 for read-only
    std::int64_t modified_ns;
};

EntryFacts facts_of(const fs::path& path) {
#ifdef _WIN32
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return {platform::entry_kind(path), (attributes & FILE_ATTRIBUTE_READONLY) ? 1u : 0u,
            modification_ns(path)};
#else
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return {platform::entry_kind(path), static_cast<unsigned>(info.st_mode & 07777),
            modification_ns(path)};
#endif
}

bool differ(std::string* difference, const std::string& what) {
    if (difference != nullptr) {
        *difference = what;
    }
    return false;
}

}  // namespace

bool links_supported() {
    static const bool supported = [] {
        QTemporaryDir probe;
        const fs::path where = platform::to_path(probe.path()) / "probe";
#ifdef _WIN32
        return make_link(L"nowhere", where, false);
#else
        std::error_code error;
        fs::create_symlink("nowhere", where, error);
        return !error;
#endif
    }();
    return supported;
}

bool running_under_wine() {
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

TempTree::TempTree() {
    if (!dir_.isValid()) {
        throw std::runtime_error("no temporary folder");
    }
}

TempTree::~TempTree() {
    std::error_code ignored;
    fs::remove_all(root(), ignored);
}

fs::path TempTree::root() const {
    return platform::to_path(dir_.path());
}

fs::path TempTree::path(const fs::path& relative) const {
    return root() / relative;
}

fs::path TempTree::write(const fs::path& relative, const std::string& content) {
    const fs::path full = path(relative);
    fs::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full;
}

fs::path TempTree::publish(const fs::path& relative, const std::string& content) {
    const fs::path file = write(relative, content);
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1) +
                                  std::chrono::seconds(++published_));
    return file;
}

fs::path TempTree::folder(const fs::path& relative) {
    const fs::path full = path(relative);
    fs::create_directories(full);
    return full;
}

fs::path TempTree::fifo(const fs::path& relative) {
    const fs::path full = path(relative);
    fs::create_directories(full.parent_path());
#ifdef _WIN32
    throw std::runtime_error("Windows has no FIFO in the file system");
#else
    if (::mkfifo(full.c_str(), 0644) != 0) {
        throw std::runtime_error("mkfifo failed");
    }
#endif
    return full;
}

fs::path TempTree::link(const fs::path& relative, const fs::path& target) {
    const fs::path full = path(relative);
    fs::create_directories(full.parent_path());
#ifdef _WIN32
    const fs::path resolved = target.is_absolute() ? target : full.parent_path() / target;
    if (!make_link(target, full, fs::is_directory(resolved))) {
        throw std::runtime_error("no link made");
    }
#else
    fs::create_symlink(target, full);
#endif
    return full;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

fs::path::string_type key(const fs::path& relative) {
    return fs::path(relative).make_preferred().native();
}

QByteArray sha256_of(std::string_view content) {
    return QCryptographicHash::hash(
        QByteArrayView(content.data(), static_cast<qsizetype>(content.size())),
        QCryptographicHash::Sha256);
}

std::vector<std::string> entry_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::int64_t modification_ns(const fs::path& path) {
#ifdef _WIN32
    const HANDLE entry = open_entry(path, FILE_READ_ATTRIBUTES);
    FILETIME written{};
    const BOOL got = ::GetFileTime(entry, nullptr, nullptr, &written);
    ::CloseHandle(entry);
    if (!got) {
        return -1;
    }
    const std::int64_t ticks =
        (static_cast<std::int64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return (ticks - kEpochIn100ns) * 100;
#else
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return -1;
    }
    return std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
#endif
}

void set_modification(const fs::path& path, std::int64_t seconds, std::int64_t nanoseconds) {
#ifdef _WIN32
    const std::int64_t ticks = seconds * 10'000'000 + nanoseconds / 100 + kEpochIn100ns;
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const HANDLE entry = open_entry(path, FILE_WRITE_ATTRIBUTES);
    const BOOL set = ::SetFileTime(entry, nullptr, &time, &time);
    ::CloseHandle(entry);
    if (!set) {
        throw std::runtime_error("SetFileTime failed");
    }
#else
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), long(nanoseconds)}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("utimensat failed");
    }
#endif
}

bool is_read_only(const fs::path& path) {
#ifdef _WIN32
    return facts_of(path).permissions == 1;
#else
    return (facts_of(path).permissions & 0222) == 0;
#endif
}

#ifndef _WIN32

bool make_deep_folder(const fs::path& folder, int depth, const std::string& leaf,
                      bool file_at_every_level) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0 && level < depth; ++level) {
        if (file_at_every_level) {
            const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            const std::string content = std::to_string(level);
            const bool written = file >= 0 && ::write(file, content.data(), content.size()) ==
                                                  static_cast<ssize_t>(content.size());
            ::close(file);
            if (!written) {
                ::close(fd);
                return false;
            }
        }
        const int next = ::mkdirat(fd, "d", 0755) == 0
                             ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return leaf.empty() || write_deep_leaf(folder, depth, leaf);
}

namespace {

// The deepest folder of the chain, open; -1 where the chain is shorter.
int open_deepest(const fs::path& folder, int depth) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0 && level < depth; ++level) {
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

}  // namespace

bool write_deep_leaf(const fs::path& folder, int depth, const std::string& content) {
    const int at = open_deepest(folder, depth);
    if (at < 0) {
        return false;
    }
    ::unlinkat(at, "leaf", 0);
    const int fd = ::openat(at, "leaf", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ::close(at);
    const bool written = fd >= 0 && ::write(fd, content.data(), content.size()) ==
                                        static_cast<ssize_t>(content.size());
    if (fd >= 0) {
        ::close(fd);
    }
    return written;
}

std::string read_deep_leaf(const fs::path& folder, int depth) {
    const int at = open_deepest(folder, depth);
    const int fd = at >= 0 ? ::openat(at, "leaf", O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (at >= 0) {
        ::close(at);
    }
    std::string content;
    char buffer[256];
    for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        content.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return content;
}

int deep_folder_depth(const fs::path& folder) {
    int depth = 0;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd >= 0) {
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
        depth += next >= 0 ? 1 : 0;
    }
    return depth;
}

bool as_unprivileged_user(const fs::path& folder, const std::function<bool()>& work) {
    fs::permissions(folder, fs::perms::all);
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0) {
                ::_exit(2);
            }
        }
        // Nothing may leave the child but its status: an exception would run the rest of the
        // suite in the child too.
        bool done = false;
        try {
            done = work();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool with_descriptor_limit(int limit, const std::function<bool()>& work) {
    rlimit previous{};
    if (::getrlimit(RLIMIT_NOFILE, &previous) != 0) {
        return false;
    }
    rlimit lowered = previous;
    lowered.rlim_cur = static_cast<rlim_t>(limit);
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
        return false;
    }
    const bool result = work();
    ::setrlimit(RLIMIT_NOFILE, &previous);
    return result;
}

#endif

bool same_tree(const fs::path& folder, const fs::path& copy, std::string* difference) {
    const EntryFacts a = facts_of(folder);
    const EntryFacts b = facts_of(copy);
    if (a.kind == platform::EntryKind::Absent || b.kind == platform::EntryKind::Absent) {
        return differ(difference, "missing: " + copy.string());
    }
    if (a.kind != b.kind) {
        return differ(difference, "kind: " + copy.string());
    }
    if (a.kind == platform::EntryKind::Link) {
        return fs::read_symlink(folder) == fs::read_symlink(copy) ||
               differ(difference, "link target: " + copy.string());
    }
    if (a.permissions != b.permissions) {
        return differ(difference, "mode: " + copy.string());
    }
    if (a.modified_ns != b.modified_ns) {
        return differ(difference, "modification time: " + copy.string());
    }
    if (a.kind == platform::EntryKind::File) {
        return read_file(folder) == read_file(copy) ||
               differ(difference, "content: " + copy.string());
    }
    if (entry_names(folder) != entry_names(copy)) {
        return differ(difference, "entries: " + copy.string());
    }
    // By the names as the system gives them: a narrow name back into a path is the ANSI code
    // page's on Windows, which would lose what it cannot spell.
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path name = it->path().filename();
        if (!same_tree(folder / name, copy / name, difference)) {
            return false;
        }
    }
    return !error;
}

platform::FileStamp file_stamp(const std::filesystem::path& path) {
    const platform::Result<platform::Folder> folder = platform::Folder::open(path.parent_path());
    return folder ? folder->state(path.filename().native()).stamp : platform::FileStamp{};
}

void use_writer_fallbacks_where_asked() {
    if (qEnvironmentVariableIsSet("MORVANE_WRITER_FALLBACKS")) {
        platform::refuse_exchange();
        qInfo("the writer without an exchange");
    }
}

bool wait_until_settled(const std::vector<fs::path>& files) {
    const auto settled = [&] {
        return std::all_of(files.begin(), files.end(), [](const fs::path& file) {
            return platform::is_settled(file_stamp(file));
        });
    };
    for (int waited = 0; !settled(); waited += 50) {
        if (waited > 10'000) {
            return false;
        }
        QTest::qWait(50);
    }
    return true;
}

#ifndef _WIN32
SmallDisk::SmallDisk(const fs::path& where, const char* size) : where_(where) {
    fs::create_directories(where);
    const std::string options = std::string("size=") + size;
    mounted_ = ::geteuid() == 0 && ::mount("none", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    if (mounted_) {
        ::umount2(where_.c_str(), MNT_DETACH);  // what was on it goes with it
    }
}
#endif

}  // namespace morvane::testing
