#include "platform/file_browser.h"

#include <QDir>
#include <QProcess>

#include "platform/path_text.h"

namespace morvane::platform {

QString explorer_arguments(const std::filesystem::path& folder) {
    return QLatin1Char('"') + QDir::toNativeSeparators(to_qstring(folder)) + QLatin1Char('"');
}

void open_in_file_browser(const std::filesystem::path& folder) {
#ifdef _WIN32
    QProcess explorer;
    explorer.setProgram(QStringLiteral("explorer"));
    explorer.setNativeArguments(explorer_arguments(folder));
    explorer.startDetached();
#elif defined(__APPLE__)
    QProcess::startDetached(QStringLiteral("open"), {to_qstring(folder)});
#else
    QProcess::startDetached(QStringLiteral("xdg-open"), {to_qstring(folder)});
#endif
}

}  // namespace morvane::platform
