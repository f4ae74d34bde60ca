// What tells one state of a file from another without reading it.
#pragma once

#include <cstdint>

namespace morvane::platform {

// A file's size, its modification time, the time it last changed in any way, and what it is on
// its file system; the times in the system's own unit (nanoseconds on POSIX, 100 ns on Windows),
// only ever compared with another stamp of the same system. A program can set a file's
// modification time back, but not its change time (POSIX ctime, Windows ChangeTime), and a file
// put in another's place has another identity: a stamp equal in all five is the same content.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The latest time that is settled now: long enough ago (two seconds) that a write after it would
// show a new time, since the clock a file system stamps by moves in steps.
std::int64_t settled_limit();

// A time as the system stamps files, from and to seconds and nanoseconds since 1970 (as archives
// keep them).
struct UnixTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
};
std::int64_t stamp_time(UnixTime time);
UnixTime unix_time(std::int64_t stamp_time);

// A stamp vouches for its content only once both its times are settled.
inline bool is_settled(const FileStamp& stamp, std::int64_t limit = settled_limit()) {
    return stamp.modified <= limit && stamp.changed <= limit;
}

}  // namespace morvane::platform
