#include "platform/file_browser.h"

#include <QCoreApplication>
#include <QDir>

#include "platform/launcher.h"
#include "platform/path_text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#endif

namespace morvane::platform {

QString explorer_arguments(const std::filesystem::path& folder) {
    return QLatin1Char('"') + QDir::toNativeSeparators(to_qstring(folder)) + QLatin1Char('"');
}

#ifdef _WIN32

void open_in_file_browser(const std::filesystem::path& folder, std::function<void()> failed) {
    launch({QStringLiteral("explorer"), {}, explorer_arguments(folder), false, {}},
           std::move(failed));
}

#else

namespace {

// A descriptor of the folder, closed when the last copy of the child's action goes.
struct OpenFolder {
    int fd;
    explicit OpenFolder(const std::filesystem::path& folder)
        : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~OpenFolder() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
};

}  // namespace

void open_in_file_browser(const std::filesystem::path& folder, std::function<void()> failed) {
    const QString text = to_qstring(folder);
    if (to_path(text) == folder) {
        launch({QStringLiteral("xdg-open"), {text}, {}, true, {}}, std::move(failed));
        return;
    }
    // A name that is no text cannot travel as an argument: the browser starts inside the folder,
    // entered by its descriptor, and is given ".".
    auto opened = std::make_shared<OpenFolder>(folder);
    if (opened->fd < 0) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(failed),
                                  Qt::QueuedConnection);
        return;
    }
    launch({QStringLiteral("xdg-open"),
            {QStringLiteral(".")},
            {},
            true,
            [opened] {
                if (::fchdir(opened->fd) != 0) {
                    ::_exit(127);
                }
            }},
           std::move(failed));
}

#endif

}  // namespace morvane::platform
