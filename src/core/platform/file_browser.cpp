/*
 * Builds Explorer's quoted folder argument: on Windows, C:/a,b becomes "C:\a,b", quotes included.
 */
#include "platform/file_browser.h"

#include <QDir>

#include "platform/path_text.h"

namespace morvane::platform {

QString explorer_arguments(const std::filesystem::path& folder) {
    return QLatin1Char('"') + QDir::toNativeSeparators(to_qstring(folder)) + QLatin1Char('"');
}

}  // namespace morvane::platform
