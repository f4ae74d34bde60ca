/*
 * Supplies the services the application runs with on a real desktop: file browser, web browser,
 * help panel, trash and site address.
 */
#include "shell/app_services.h"

#include <QCoreApplication>
#include <QDesktopServices>

#include "platform/file_browser.h"
#include "platform/launcher.h"

namespace morvane::shell {

namespace {

void open_in_web_browser(const QUrl& url, std::function<void()> failed) {
#ifdef _WIN32
    if (!QDesktopServices::openUrl(url)) {
        // Queued, so that `failed` runs later on the event loop, as `launch` promises, and not
        // inside the caller's click handler.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(failed),
                                  Qt::QueuedConnection);
    }
#else
    // xdg-open itself, rather than QDesktopServices, so that its exit status is heard.
    platform::launch({QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)}, {}, true, {}},
                     std::move(failed));
#endif
}

}  // namespace

AppServices AppServices::system() {
    // Filled by position, so the order must match the fields of `AppServices`.
    return {
        platform::open_in_file_browser,
        open_in_web_browser,
        build_help_panel,
        platform::Trash::for_user(),
        QUrl(QStringLiteral(MORVANE_SITE_URL)),
    };
}

}  // namespace morvane::shell
