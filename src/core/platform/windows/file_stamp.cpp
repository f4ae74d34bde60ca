/*
 * Converts between Unix time and FILETIME ticks of 100 ns, and gives the tick count of two seconds
 * ago as the settled limit.
 */
#include "platform/file_stamp.h"

#include <windows.h>

namespace morvane::platform {

std::int64_t settled_limit() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    return ticks - 2 * 10'000'000;
}

namespace {
// 1601-01-01 to 1970-01-01 in the 100 ns ticks of a FILETIME.
constexpr std::int64_t kTicksTo1970 = 116'444'736'000'000'000;
}  // namespace

std::int64_t stamp_time(UnixTime time) {
    return kTicksTo1970 + time.seconds * 10'000'000 + time.nanoseconds / 100;
}

UnixTime unix_time(std::int64_t stamp_time) {
    const std::int64_t since = stamp_time - kTicksTo1970;
    std::int64_t seconds = since / 10'000'000;
    std::int64_t ticks = since % 10'000'000;
    // Division rounds toward zero, so times before 1970 need a shift: one tick before it gives 0 s
    // and -1 ticks, which become -1 s and 9'999'999 ticks.
    if (ticks < 0) {
        --seconds;
        ticks += 10'000'000;
    }
    return {seconds, ticks * 100};
}

}  // namespace morvane::platform
