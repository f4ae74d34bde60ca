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

}  // namespace morvane::platform
