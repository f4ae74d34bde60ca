#include "platform/file_browser.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <memory>

#include "platform/folder.h"
#include "platform/launcher.h"
#include "platform/path_text.h"

namespace morvane::platform {

void open_in_file_browser(const std::filesystem::path& folder, std::function<void()> failed) {
    const QString text = to_qstring(folder);
    if (to_path(text) == folder) {
        launch({QStringLiteral("xdg-open"), {text}, true, {}}, std::move(failed));
        return;
    }
    // A name that is no text cannot travel as an argument: the browser starts inside the folder,
    // entered by its descriptor, and is given ".". The descriptor closes when the last copy of
    // the child's action goes.
    auto opened =
        std::make_shared<Held>(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened->valid()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(failed),
                                  Qt::QueuedConnection);
        return;
    }
    launch({QStringLiteral("xdg-open"),
            {QStringLiteral(".")},
            true,
            [opened](QProcess& process) {
                process.setChildProcessModifier([opened] {
                    if (::fchdir(opened->get()) != 0) {
                        ::_exit(127);
                    }
                });
            }},
           std::move(failed));
}

void open_in_web_browser(const QUrl& url, std::function<void()> failed) {
    // xdg-open itself, rather than the toolkit's desktop services, so that its exit status is
    // heard.
    launch({QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)}, true, {}},
           std::move(failed));
}

}  // namespace morvane::platform
