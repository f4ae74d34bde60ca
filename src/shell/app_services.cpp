#include "shell/app_services.h"

#include <QDesktopServices>

#include "platform/file_browser.h"

namespace morvane::shell {

AppServices AppServices::system() {
    return {
        platform::open_in_file_browser,
        [](const QUrl& url) { QDesktopServices::openUrl(url); },
        build_help_panel,
        QUrl(QStringLiteral(MORVANE_SITE_URL)),
    };
}

}  // namespace morvane::shell
