// One running window per user over the same bots and records: a second start hands over to the
// first and ends. The first proves itself with a key only the user's own programs can read, so
// that nothing else listening under its name can make a start end without a window.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "platform/instance_channel.h"
#include "platform/instance_lock.h"

namespace morvane::shell {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Where two starts of one user over the same bots and records meet: a folder only the user
    // can reach, and a name made from what they share (a test run with folders of its own meets
    // no instance of the user's).
    struct Place {
        QString folder;
        QString name;
        QString socket() const;    // a path in the folder (POSIX); a pipe's name (Windows)
        QString key_file() const;  // where the instance keeps its key
    };
    static Place place_for(const QString& bot_root, const QString& data_folder);

    struct Start {
        bool handed_over = false;  // a running instance proved itself and came to the front
        std::unique_ptr<SingleInstance> instance;  // else this start's, where it can serve
    };
    // Hands over to the running instance, or becomes it. A start that gets no proof from a live
    // instance within five seconds opens its own window without serving (said on standard
    // output); one that finds none takes over at once whatever was left under the name.
    static Start start(const Place& place);

    // Asks the instance at `place` to come to the front: true once it proved itself.
    static bool hand_over(const Place& place);

    ~SingleInstance() override;

    // Runs on the event loop each time a later start hands over; requests that come before the
    // window is there wait in the event queue.
    void on_raise(std::function<void()> raise) { raise_ = std::move(raise); }

private:
    SingleInstance(const Place& place, platform::InstanceLock lock);
    bool serve();

    Place place_;
    platform::InstanceLock lock_;
    std::unique_ptr<platform::ChannelServer> server_;
    std::function<void()> raise_ = [] {};
};

}  // namespace morvane::shell
