#include "widgets/folder_watch.h"

#include <QWidget>

#include "widgets/guarded.h"
#include "widgets/owner_window.h"

namespace morvane::widgets {

FolderWatch::FolderWatch(QObject& owner, const QString& folder, const char* context,
                         std::function<void()> changed)
    : QObject(&owner), folder_(folder), context_(context), changed_(std::move(changed)) {
    for (QTimer* timer : {&settle_, &longest_}) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &FolderWatch::on_settled);
    }
    settle_.setInterval(kSettleMs);
    longest_.setInterval(kLongestWaitMs);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &FolderWatch::on_retry);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderWatch::on_change);
    arm();
}

void FolderWatch::release() {
    if (released_++ == 0) {
        watcher_.removePaths(watcher_.directories());
        settle_.stop();
        longest_.stop();
        retry_.stop();
    }
}

void FolderWatch::rearm() {
    if (released_ > 0 && --released_ == 0) {
        arm();
    }
}

void FolderWatch::follow(const QString& folder) {
    folder_ = folder;
    if (released_ == 0) {
        arm();
    }
}

void FolderWatch::arm() {
    if (!watcher_.directories().isEmpty()) {
        watcher_.removePaths(watcher_.directories());  // a folder made again is a new one
    }
    if (watcher_.addPath(folder_)) {
        retry_.stop();
    } else {
        retry_.start();
    }
}

void FolderWatch::on_change() {
    settle_.start();
    if (!longest_.isActive()) {
        longest_.start();
    }
}

void FolderWatch::on_settled() {
    settle_.stop();
    longest_.stop();
    guarded(context_, changed_);
    if (released_ == 0) {
        arm();
    }
}

void FolderWatch::on_retry() {
    if (watcher_.addPath(folder_)) {
        retry_.stop();
        guarded(context_, changed_);  // what it holds now was never seen
    }
}

WatchesReleased::WatchesReleased(QWidget& window) {
    // The window's own watches, and those of the windows it owns (a host's, when it is hosted).
    QList<FolderWatch*> watches = window.findChildren<FolderWatch*>();
    if (QWidget* owner = owner_window(&window); owner != &window) {
        watches += owner->findChildren<FolderWatch*>();
    }
    for (FolderWatch* watch : watches) {
        watch->release();
        watches_.emplace_back(watch);
    }
}

WatchesReleased::~WatchesReleased() {
    for (const QPointer<FolderWatch>& watch : watches_) {
        if (watch) {
            watch->rearm();
        }
    }
}

}  // namespace morvane::widgets
