// One running window per user: a second start hands over to the first and ends.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace morvane::shell {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The name two starts of one user over the same bots and records meet on (a test run with
    // folders of its own meets no instance of the user's).
    static QString name_for(const QString& bot_root, const QString& data_folder);

    // Asks a running instance under `name` to come to the front: true when one answered, and
    // this start should end.
    static bool hand_over(const QString& name);

    // Becomes the instance under `name`, taking over a name a crashed instance left. Null where
    // a live instance holds the name (one that started at the same moment: hand over to it) or
    // where the name cannot be served (the tool then runs on, as before it kept to one instance).
    static std::unique_ptr<SingleInstance> serve(const QString& name);

    // Takes `server`, listening already.
    explicit SingleInstance(QLocalServer* server);

    // Runs on the event loop each time a later start hands over; requests that come before the
    // window is there wait in the event queue.
    void on_raise(std::function<void()> raise) { raise_ = std::move(raise); }

private:
    void answer();

    QLocalServer* server_;
    std::function<void()> raise_ = [] {};
};

}  // namespace morvane::shell
