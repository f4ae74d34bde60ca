#include "platform/file_stamp.h"

#include <time.h>

namespace morvane::platform {

std::int64_t settled_limit() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec - 2'000'000'000;
}

std::int64_t stamp_time(UnixTime time) {
    return time.seconds * 1'000'000'000 + time.nanoseconds;
}

UnixTime unix_time(std::int64_t stamp_time) {
    std::int64_t seconds = stamp_time / 1'000'000'000;
    std::int64_t nanoseconds = stamp_time % 1'000'000'000;
    if (nanoseconds < 0) {
        --seconds;
        nanoseconds += 1'000'000'000;
    }
    return {seconds, nanoseconds};
}

}  // namespace morvane::platform
