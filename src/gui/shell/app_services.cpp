/*
 * Fills the bundle of outside services with the real ones by position, so the order of values must
 * follow the order of fields in the struct.
 */
#include "shell/app_services.h"

#include <QStandardPaths>

#include "build_config.h"
#include "platform/file_browser.h"
#include "platform/path_text.h"

namespace morvane::shell {

AppServices AppServices::system() {
    return {
        platform::open_in_file_browser,
        platform::open_in_web_browser,
        build_help_panel,
        platform::Trash::for_user(),
        platform::to_path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)),
        QUrl(QString::fromUtf8(build::kSiteUrl)),
    };
}

}  // namespace morvane::shell
