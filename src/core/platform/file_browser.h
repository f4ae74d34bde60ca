// Starts the system's file browser on a folder, and the web browser on an address, without
// waiting for either.
#pragma once

#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>

namespace morvane::platform {

// Windows: explorer on the folder's native path. Elsewhere: the desktop's default file manager
// through xdg-open. Started without a shell. `failed` runs later, on the event loop, when no
// browser could be started.
void open_in_file_browser(const std::filesystem::path& folder, std::function<void()> failed);

// The user's default web browser on `url`; `failed` as above.
void open_in_web_browser(const QUrl& url, std::function<void()> failed);

// Explorer's command line after its name: the native path as exactly one quoted argument.
// Explorer splits an unquoted argument at commas, so a folder "a,b" would open elsewhere; a double
// quote cannot occur in a Windows path.
QString explorer_arguments(const std::filesystem::path& folder);

}  // namespace morvane::platform
