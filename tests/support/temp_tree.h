// A fresh temporary folder per test, with helpers to lay out files, links and FIFOs in it, and the
// few facts about entries that the suites check, on POSIX and on Windows alike.
#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_stamp.h"

namespace morvane::testing {

// Whether this system lets the tests make links. Wine's CreateSymbolicLinkW reports success and
// makes nothing, so the answer comes from trying.
bool links_supported();
bool running_under_wine();

// Cases that need a POSIX fixture skip on Windows with their reason.
#ifdef _WIN32
#define MORVANE_SKIP_ON_WINDOWS(reason) QSKIP(reason)
#else
#define MORVANE_SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif
#define MORVANE_SKIP_WITHOUT_LINKS()                                                       \
    do {                                                                                   \
        if (!morvane::testing::links_supported()) {                                        \
            QSKIP(morvane::testing::running_under_wine()                                   \
                      ? "wine cannot make links: CreateSymbolicLinkW reports success and " \
                        "makes nothing"                                                    \
                      : "this system does not let the tests make links");                  \
        }                                                                                  \
    } while (false)

class TempTree {
public:
    TempTree();
    // Removes the tree by its native names, which QTemporaryDir cannot do for names that are no
    // text.
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    std::filesystem::path root() const;
    std::filesystem::path path(const std::filesystem::path& relative) const;

    // Each creates its missing parent folders and returns the full path.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& content);
    // As a publisher ships a file: written an hour ago, each a second after the one before, so
    // that its stamp vouches for its content and no two files share a time.
    std::filesystem::path publish(const std::filesystem::path& relative,
                                  const std::string& content);
    std::filesystem::path folder(const std::filesystem::path& relative);
    std::filesystem::path fifo(const std::filesystem::path& relative);  // POSIX only
    std::filesystem::path link(const std::filesystem::path& relative,
                               const std::filesystem::path& target);

private:
    QTemporaryDir dir_;
    int published_ = 0;
};

std::string read_file(const std::filesystem::path& path);

// A path inside a bot as the records and the writer name it: with the system's separator.
std::filesystem::path::string_type key(const std::filesystem::path& relative);
// The SHA-256 of `content`, as the records keep it.
QByteArray sha256_of(std::string_view content);

// The entries directly inside `folder`, sorted by name.
std::vector<std::string> entry_names(const std::filesystem::path& folder);

// The entry's own modification time (a link's, not its target's), in nanoseconds since the epoch;
// Windows keeps it to 100 ns.
std::int64_t modification_ns(const std::filesystem::path& path);
void set_modification(const std::filesystem::path& path, std::int64_t seconds,
                      std::int64_t nanoseconds = 0);

// The stamp of the regular file at `path` (a default one where there is none).
platform::FileStamp file_stamp(const std::filesystem::path& path);

// Where the suite runs with MORVANE_WRITER_FALLBACKS set (a run of its own under CTest), the
// writer takes from now on the path Windows always takes: no exchange.
void use_writer_fallbacks_where_asked();

// Waits until the files' stamps are settled (both their times two seconds old), as the stamps
// of files changed long ago are; false where they are not within ten seconds.
bool wait_until_settled(const std::vector<std::filesystem::path>& files);

// Read-only for everyone: mode bits without any write bit on POSIX, the attribute on Windows.
bool is_read_only(const std::filesystem::path& path);

#ifndef _WIN32
// Makes `depth` nested folders named "d" under `folder`, relative to open descriptors, since the
// whole path can be longer than a path may be, with a file "leaf" holding `leaf` in the deepest
// where it is given, and a file "f" in every level where asked. Returns false when that fails.
bool make_deep_folder(const std::filesystem::path& folder, int depth, const std::string& leaf = {},
                      bool file_at_every_level = false);
// Writes or reads the file "leaf" at the bottom of such a chain.
bool write_deep_leaf(const std::filesystem::path& folder, int depth, const std::string& content);
std::string read_deep_leaf(const std::filesystem::path& folder, int depth);

// How deep the chain of folders named "d" under `folder` goes.
int deep_folder_depth(const std::filesystem::path& folder);

// Runs `work` in a child process as an unprivileged user (dropping root's privileges when the
// suite runs as root, as CI does, where permission bits stop nothing), and returns whether it
// returned true. `folder` is first opened to everyone, so that the other user can work in it.
bool as_unprivileged_user(const std::filesystem::path& folder, const std::function<bool()>& work);

// Runs `work` with the process's limit on open descriptors lowered to `limit`.
bool with_descriptor_limit(int limit, const std::function<bool()>& work);

// A small file system of its own (tmpfs of `size`, "4m") mounted at `where`, made first, for as
// long as it lives; not mounted where this process may not mount one (it runs as root in CI).
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& where, const char* size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path where_;
    bool mounted_ = false;
};
#endif

// True when `folder` and `copy` hold the same tree: names, kinds, content, link targets,
// permission bits (the read-only attribute on Windows) and modification times.
bool same_tree(const std::filesystem::path& folder, const std::filesystem::path& copy,
               std::string* difference = nullptr);

}  // namespace morvane::testing
