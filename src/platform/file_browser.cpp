#include "platform/file_browser.h"

#include <QDir>
#include <QProcess>

#include "platform/path_text.h"

namespace morvane::platform {

void open_in_file_browser(const std::filesystem::path& folder) {
    const QString native = QDir::toNativeSeparators(to_qstring(folder));
#ifdef _WIN32
    QProcess::startDetached(QStringLiteral("explorer"), {native});
#elif defined(__APPLE__)
    QProcess::startDetached(QStringLiteral("open"), {native});
#else
    QProcess::startDetached(QStringLiteral("xdg-open"), {native});
#endif
}

}  // namespace morvane::platform
