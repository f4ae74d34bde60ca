#include "platform/launcher.h"

#include <QCoreApplication>
#include <QProcess>
#include <memory>

namespace morvane::platform {

void launch(Launch what, std::function<void()> failed) {
    // Owned by the application: it lives until the program ends, then deletes itself.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(std::move(what.program));
    process->setArguments(std::move(what.arguments));
    if (what.prepare) {
        what.prepare(*process);
    }
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto report = std::make_shared<std::function<void()>>(std::move(failed));
    const auto fail_once = [report] {
        if (*report) {
            std::exchange(*report, {})();
        }
    };
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, fail_once](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             fail_once();
                             process->deleteLater();
                         }
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, fail_once, counts = what.exit_status_counts](
                         int code, QProcess::ExitStatus status) {
                         if (counts && (status != QProcess::NormalExit || code != 0)) {
                             fail_once();
                         }
                         process->deleteLater();
                     });
    process->start();
}

}  // namespace morvane::platform
