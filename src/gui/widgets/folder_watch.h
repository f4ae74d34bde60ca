// Follows folders on disk, for windows that show what is in them.
#pragma once

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

class QWidget;

namespace morvane::widgets {

// Runs `changed` (guarded, named `context` in its diagnostic) with the folders that changed, once
// a burst of changes to any of them has settled, and at least every `kLongestWaitMs` while changes
// go on, for as long as it lives: however many folders change in a burst, `changed` runs once. A
// folder that is missing, or removed and made again, is followed as soon as it is there (and
// counts as changed then). One system watch serves every folder.
class FolderWatch : public QObject {
    Q_OBJECT

public:
    using Changed = std::function<void(const QStringList& folders)>;
    FolderWatch(QObject& owner, const QStringList& folders, const char* context, Changed changed);

    // A watch holds its folders open: on Windows an open folder cannot go, only be marked to go
    // when the last handle closes, and neither it nor its parent can be renamed meanwhile.
    void release();
    // `changed_meanwhile`: what the folders hold now is reported as a change (a release sees
    // none).
    void rearm(bool changed_meanwhile = false);
    // Follows `to` from now on in place of `from` (after a rename).
    void follow(const QString& from, const QString& to);

    static constexpr int kSettleMs = 200;
    static constexpr int kLongestWaitMs = 500;
    static constexpr int kRetryMs = 500;

private:
    void watch(const QStringList& folders);
    void on_change(const QString& folder);
    void on_quiet();
    void on_settled();
    void on_retry();

    QStringList folders_;
    const char* context_;
    Changed changed_;
    QFileSystemWatcher watcher_;
    QSet<QString> pending_;  // changed in this burst
    QSet<QString> missing_;  // not watched yet: retried
    QTimer settle_;          // ends kSettleMs after the burst's last change
    QElapsedTimer since_change_;
    QTimer longest_;  // from the burst's first change: a burst that never ends still reports
    QTimer retry_;    // while a folder cannot be watched
    int released_ = 0;
};

// Every watch of `window` and of the windows it opens lets go of its folders while this lives,
// and follows them again afterwards: hold one around anything that deletes, renames or trashes a
// watched folder or one above it.
class WatchesReleased {
public:
    // With `report_changes`, every folder counts as changed once followed again: for a command
    // that changes what a watch shows, not only the folders it renames or removes.
    explicit WatchesReleased(QWidget& window, bool report_changes = false);
    ~WatchesReleased();
    WatchesReleased(const WatchesReleased&) = delete;
    WatchesReleased& operator=(const WatchesReleased&) = delete;

private:
    std::vector<QPointer<FolderWatch>> watches_;
    bool report_changes_;
};

}  // namespace morvane::widgets
