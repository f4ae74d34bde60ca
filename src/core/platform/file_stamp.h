// What tells one state of a file from another without reading it, and its content's hash.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace morvane::platform {

// A file's size and modification time, in the system's own unit (nanoseconds on POSIX, 100 ns
// on Windows); only ever compared with another stamp of the same system.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of a regular file itself; nullopt for a link (whatever it leads to), a folder,
// anything else, or nothing.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// The latest modification time that is settled now: written long enough ago (two seconds) that a
// write of the same size after it would show a new time, since the clock a file system stamps by
// moves in steps.
std::int64_t settled_limit();
inline bool is_settled(const FileStamp& stamp) {
    return stamp.modified <= settled_limit();
}

struct FileDigest {
    FileStamp stamp;  // as the file was when it was opened
    QByteArray sha256;
};

// Reads a regular file whole for its SHA-256; never through a link, and never a FIFO or a
// device, which could block or never end. nullopt where it is no regular file or cannot be read.
std::optional<FileDigest> file_digest(const std::filesystem::path& path);

}  // namespace morvane::platform
