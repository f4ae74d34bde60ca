// Starts the system's file browser on a folder, without waiting for it.
#pragma once

#include <filesystem>

namespace morvane::platform {

// Windows: explorer with the folder's native path as its one argument, started without a shell.
// Elsewhere: the desktop's default file manager. A browser that cannot start is not reported.
void open_in_file_browser(const std::filesystem::path& folder);

}  // namespace morvane::platform
