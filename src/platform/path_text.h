// Conversions between the user's texts and file-system paths, lossless on each platform.
#pragma once

#include <QString>
#include <filesystem>

namespace morvane::platform {

std::filesystem::path to_path(const QString& text);
QString to_qstring(const std::filesystem::path& path);

}  // namespace morvane::platform
