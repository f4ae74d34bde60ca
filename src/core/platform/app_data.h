// Where the game client keeps its per-user folder on this platform.
#pragma once

#include <filesystem>
#include <optional>

namespace morvane::platform {

// APPDATA when it is set. On Windows nothing else; elsewhere, where the variable is not normally
// set, the XDG data home ($XDG_DATA_HOME, else ~/.local/share).
std::optional<std::filesystem::path> app_data_base();

}  // namespace morvane::platform
