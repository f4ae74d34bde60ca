#include "widgets/folder_watch.h"

#include <QWidget>

#include "widgets/guarded.h"
#include "widgets/owner_window.h"

namespace morvane::widgets {

FolderWatch::FolderWatch(QObject& owner, const QStringList& folders, const char* context,
                         Changed changed)
    : QObject(&owner), folders_(folders), context_(context), changed_(std::move(changed)) {
    for (QTimer* timer : {&settle_, &longest_}) {
        timer->setSingleShot(true);
    }
    connect(&settle_, &QTimer::timeout, this, &FolderWatch::on_quiet);
    connect(&longest_, &QTimer::timeout, this, &FolderWatch::on_settled);
    settle_.setInterval(kSettleMs);
    longest_.setInterval(kLongestWaitMs);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &FolderWatch::on_retry);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderWatch::on_change);
    watch(folders_);
}

void FolderWatch::watch(const QStringList& folders) {
    if (folders.isEmpty()) {
        return;
    }
    // The system watch lets go of a folder that is removed or moved away (both systems say so),
    // so a folder made again under its name is not watched: it is watched anew. One still
    // watched is the same folder and is left as it is.
    const QStringList listed = watcher_.directories();
    const QSet<QString> watched(listed.begin(), listed.end());
    QStringList unwatched;
    for (const QString& folder : folders) {
        if (!watched.contains(folder)) {
            unwatched.append(folder);
        }
    }
    if (unwatched.isEmpty()) {
        return;
    }
    for (const QString& failed : watcher_.addPaths(unwatched)) {
        missing_.insert(failed);
    }
    if (!missing_.isEmpty() && !retry_.isActive()) {
        retry_.start();
    }
}

void FolderWatch::release() {
    if (released_++ == 0) {
        if (!watcher_.directories().isEmpty()) {
            watcher_.removePaths(watcher_.directories());
        }
        settle_.stop();
        longest_.stop();
        retry_.stop();
        missing_.clear();
    }
}

void FolderWatch::rearm(bool changed_meanwhile) {
    if (released_ > 0 && --released_ == 0) {
        watch(folders_);
        if (changed_meanwhile) {
            for (const QString& folder : folders_) {
                on_change(folder);
            }
        }
    }
}

void FolderWatch::follow(const QString& from, const QString& to) {
    const qsizetype at = folders_.indexOf(from);
    if (at < 0) {
        return;
    }
    folders_[at] = to;
    missing_.remove(from);
    pending_.remove(from);
    if (watcher_.directories().contains(from)) {
        watcher_.removePath(from);
    }
    if (released_ == 0) {
        watch({to});
    }
}

void FolderWatch::on_change(const QString& folder) {
    // A burst brings an event per file made; the quiet is checked when the settle ends instead
    // of the timer being started again at every one.
    pending_.insert(folder);
    since_change_.start();
    if (!settle_.isActive()) {
        settle_.start(kSettleMs);
    }
    if (!longest_.isActive()) {
        longest_.start();
    }
}

void FolderWatch::on_quiet() {
    if (const qint64 quiet = since_change_.elapsed(); quiet < kSettleMs) {
        settle_.start(static_cast<int>(kSettleMs - quiet));
        return;
    }
    on_settled();
}

void FolderWatch::on_settled() {
    settle_.stop();
    longest_.stop();
    QStringList changed(pending_.begin(), pending_.end());
    pending_.clear();
    guarded(context_, [&] { changed_(changed); });
    if (released_ == 0) {
        watch(changed);
    }
}

void FolderWatch::on_retry() {
    QStringList now_there;
    for (const QString& folder : QStringList(missing_.begin(), missing_.end())) {
        if (watcher_.addPath(folder)) {
            missing_.remove(folder);
            now_there.append(folder);
        }
    }
    if (missing_.isEmpty()) {
        retry_.stop();
    }
    if (!now_there.isEmpty()) {
        guarded(context_, [&] { changed_(now_there); });  // what they hold now was never seen
    }
}

WatchesReleased::WatchesReleased(QWidget& window, bool report_changes)
    : report_changes_(report_changes) {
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
            watch->rearm(report_changes_);
        }
    }
}

}  // namespace morvane::widgets
