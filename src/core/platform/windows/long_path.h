// Paths as the Windows API takes them past the old 260-character limit.
#pragma once

#include <filesystem>
#include <string>

namespace morvane::platform::windows {

// Where the system would refuse the plain form (a folder may have at most 248 characters, so
// that a 12-character file name still fits), the "\\?\" form of the full path; the plain path
// elsewhere. That form turns off the system's own clean-up of the path ("..", "/"), so it is
// cleaned here first.
inline std::wstring system_path(const std::filesystem::path& path) {
    constexpr std::size_t kPlainLimit = 248;
    const std::wstring& plain = path.native();
    if (plain.size() < kPlainLimit || plain.rfind(LR"(\\?\)", 0) == 0) {
        return plain;
    }
    std::error_code failed;
    std::filesystem::path full = std::filesystem::absolute(path, failed);
    if (failed) {
        return plain;
    }
    std::wstring text = full.lexically_normal().make_preferred().native();
    if (text.rfind(LR"(\\)", 0) == 0) {
        return LR"(\\?\UNC\)" + text.substr(2);  // \\server\share\...
    }
    return LR"(\\?\)" + text;
}

}  // namespace morvane::platform::windows
