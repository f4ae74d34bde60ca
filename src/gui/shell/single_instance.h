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

    // Becomes the instance under `name`, taking over a name a crashed instance left; `raise` runs
    // on the event loop each time a later start hands over. Null where the name cannot be
    // served (the tool then runs on, as it did before it kept to one instance).
    static std::unique_ptr<SingleInstance> serve(const QString& name, std::function<void()> raise);

    // Takes `server`, listening already.
    SingleInstance(QLocalServer* server, std::function<void()> raise);

private:
    void answer();

    QLocalServer* server_;
    std::function<void()> raise_;
};

}  // namespace morvane::shell
