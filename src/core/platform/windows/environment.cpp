#include <cstdlib>
#include <string>

#include "platform/native.h"

namespace morvane::platform {

namespace fs = std::filesystem;

std::optional<fs::path> environment_path(const char* name) {
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = ::_wgetenv(wide.c_str());
    if (value == nullptr || *value == 0) {
        return std::nullopt;
    }
    return fs::path(value);
}

// Windows always sets APPDATA; without it there is no per-user folder to trust.
std::optional<fs::path> app_data_fallback() {
    return std::nullopt;
}

}  // namespace morvane::platform
