#include "platform/app_data.h"

#include <cstdlib>

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

// Read as the system keeps it (bytes on POSIX, UTF-16 on Windows): a folder name that is not
// valid text must still name that folder. An empty value names no folder; joining it would put
// the bots under the working directory.
std::optional<fs::path> environment(const char* name) {
#ifdef _WIN32
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = ::_wgetenv(wide.c_str());
#else
    const char* value = std::getenv(name);
#endif
    if (value == nullptr || *value == 0) {
        return std::nullopt;
    }
    return fs::path(value);
}

}  // namespace

std::optional<fs::path> app_data_base() {
    if (auto app_data = environment("APPDATA")) {
        return app_data;
    }
#ifdef _WIN32
    return std::nullopt;
#else
    if (auto data_home = environment("XDG_DATA_HOME")) {
        return data_home;
    }
    if (const auto home = environment("HOME")) {
        return *home / ".local" / "share";
    }
    return std::nullopt;
#endif
}

}  // namespace morvane::platform
