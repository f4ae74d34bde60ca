// Starts a helper program (file browser, web browser) without waiting for it, and tells when it
// could not do its job.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QProcess;

namespace morvane::platform {

struct Launch {
    QString program;
    QStringList arguments;
    // Whether a non-zero exit means failure; a launcher such as xdg-open says so, explorer does
    // not (it exits 1 when it has opened the folder).
    bool exit_status_counts = true;
    // Runs on the process before it starts, for what only one system has (Explorer's own
    // command line, entering a folder by its descriptor in the child).
    std::function<void(QProcess&)> prepare;
};

// Returns at once. `failed` runs later, on the event loop, once: when the program could not
// start, or exited non-zero where that counts. Needs a running application object, which owns
// the process until it has ended.
void launch(Launch what, std::function<void()> failed);

}  // namespace morvane::platform
