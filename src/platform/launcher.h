// Starts a helper program (file browser, web browser) without waiting for it, and tells when it
// could not do its job.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace morvane::platform {

struct Launch {
    QString program;
    QStringList arguments;
    QString native_arguments;  // Windows: the command line after the program, as it is
    // Whether a non-zero exit means failure; a launcher such as xdg-open says so, explorer does
    // not (it exits 1 when it has opened the folder).
    bool exit_status_counts = true;
    // Unix: runs in the child before the program starts (to enter a folder by its descriptor).
    std::function<void()> in_child;
};

// Returns at once. `failed` runs later, on the event loop, once: when the program could not
// start, or exited non-zero where that counts. Needs a running application object.
void launch(Launch what, std::function<void()> failed);

}  // namespace morvane::platform
