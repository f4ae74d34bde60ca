// Follows a folder on disk, for windows that show what is in it.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;
#include <functional>
#include <vector>

namespace morvane::widgets {

// Runs `changed` (guarded, named `context` in its diagnostic) once a burst of changes to `folder`
// has settled, and at least every `kLongestWaitMs` while changes go on, for as long as it lives.
// A folder that is missing, or removed and made again, is followed as soon as it is there (and
// `changed` runs then).
class FolderWatch : public QObject {
    Q_OBJECT

public:
    FolderWatch(QObject& owner, const QString& folder, const char* context,
                std::function<void()> changed);

    // A watch holds its folder open: on Windows an open folder cannot go, only be marked to go
    // when the last handle closes, and neither it nor its parent can be renamed meanwhile.
    void release();
    void rearm();
    // Follows `folder` from now on in place of the one before (after a rename).
    void follow(const QString& folder);

    static constexpr int kSettleMs = 200;
    static constexpr int kLongestWaitMs = 500;
    static constexpr int kRetryMs = 500;

private:
    void arm();
    void on_change();
    void on_settled();
    void on_retry();

    QString folder_;
    const char* context_;
    std::function<void()> changed_;
    QFileSystemWatcher watcher_;
    QTimer settle_;   // restarts on every change of a burst
    QTimer longest_;  // from the burst's first change: a burst that never ends still refreshes
    QTimer retry_;    // while the folder cannot be watched
    int released_ = 0;
};

// Every watch of `window` and of the windows it opens lets go of its folder while this lives,
// and follows it again afterwards: hold one around anything that deletes, renames or trashes a
// watched folder or one above it.
class WatchesReleased {
public:
    explicit WatchesReleased(QWidget& window);
    ~WatchesReleased();
    WatchesReleased(const WatchesReleased&) = delete;
    WatchesReleased& operator=(const WatchesReleased&) = delete;

private:
    std::vector<QPointer<FolderWatch>> watches_;
};

}  // namespace morvane::widgets
