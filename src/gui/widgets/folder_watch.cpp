#include "widgets/folder_watch.h"

#include <QFileSystemWatcher>
#include <QTimer>

#include "widgets/guarded.h"

namespace morvane::widgets {

namespace {

// Bursts (a copy of many files, a folder made and filled) come as many signals.
constexpr int kSettleMs = 200;

}  // namespace

void follow_folder(QObject& owner, const QString& folder, const char* context,
                   std::function<void()> changed) {
    auto* watcher = new QFileSystemWatcher(&owner);
    auto* settled = new QTimer(&owner);
    settled->setSingleShot(true);
    settled->setInterval(kSettleMs);
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, settled,
                     qOverload<>(&QTimer::start));
    QObject::connect(settled, &QTimer::timeout, &owner,
                     [watcher, folder, context, changed = std::move(changed)] {
                         guarded(context, changed);
                         watcher->removePaths(watcher->directories());
                         watcher->addPath(folder);
                     });
    watcher->addPath(folder);
}

}  // namespace morvane::widgets
