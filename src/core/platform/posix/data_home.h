// The XDG data home, which holds the per-user folder where APPDATA is not set, and the trash.
#pragma once

#include <filesystem>
#include <optional>

namespace morvane::platform::posix {

// $XDG_DATA_HOME, else ~/.local/share. A relative value is ignored, as the XDG rule says: it
// would put the user's data under whatever folder the program happens to start in.
std::optional<std::filesystem::path> xdg_data_home();

}  // namespace morvane::platform::posix
