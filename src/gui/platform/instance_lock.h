// The lock one running instance holds for as long as it runs, which the system lets go when the
// process ends, however it ends: of two starts at one moment, one takes it. Taken at once or not
// at all, never waited for. POSIX: flock on a file in the user's own folder; Windows: a named
// mutex of the user's session.
#pragma once

#include <QString>
#include <memory>

namespace morvane::platform {

class InstanceLock {
public:
    enum class State {
        Taken,          // this process holds it now
        HeldByAnother,  // a live process holds it
        Unavailable,    // it cannot be had here (no lock file can be made): nothing is known
    };

    // The lock `name`, its file (POSIX) in `folder`, which must be the user's alone.
    static InstanceLock take(const QString& folder, const QString& name);

    InstanceLock(InstanceLock&&) noexcept;
    InstanceLock& operator=(InstanceLock&&) noexcept;
    ~InstanceLock();  // lets go of it (and removes its file)

    State state() const { return state_; }

private:
    struct Held;
    InstanceLock(State state, std::unique_ptr<Held> held);
    State state_;
    std::unique_ptr<Held> held_;
};

}  // namespace morvane::platform
