#include <cstdlib>

#include "platform/native.h"
#include "platform/posix/data_home.h"

namespace morvane::platform {

namespace fs = std::filesystem;

std::optional<fs::path> environment_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == 0) {
        return std::nullopt;
    }
    return fs::path(value);
}

std::optional<fs::path> posix::xdg_data_home() {
    if (auto data_home = environment_path("XDG_DATA_HOME"); data_home && data_home->is_absolute()) {
        return data_home;
    }
    if (auto home = environment_path("HOME"); home && home->is_absolute()) {
        return *home / ".local" / "share";
    }
    return std::nullopt;
}

std::optional<fs::path> app_data_fallback() {
    return posix::xdg_data_home();
}

}  // namespace morvane::platform
