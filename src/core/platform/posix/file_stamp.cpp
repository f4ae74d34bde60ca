#include "platform/file_stamp.h"

#include <time.h>

namespace morvane::platform {

std::int64_t settled_limit() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec - 2'000'000'000;
}

}  // namespace morvane::platform
