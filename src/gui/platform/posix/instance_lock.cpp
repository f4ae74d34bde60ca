#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace morvane::platform {

struct InstanceLock::Held {
    int fd = -1;
    QByteArray path;
    ~Held() {
        // Removed while still held, so that no start locks a file that is no longer the lock.
        ::unlink(path.constData());
        ::close(fd);
    }
};

InstanceLock::InstanceLock(State state, std::unique_ptr<Held> held)
    : state_(state), held_(std::move(held)) {}
InstanceLock::InstanceLock(InstanceLock&&) noexcept = default;
InstanceLock& InstanceLock::operator=(InstanceLock&&) noexcept = default;
InstanceLock::~InstanceLock() = default;

InstanceLock InstanceLock::take(const QString& folder, const QString& name) {
    const QByteArray path =
        (folder + QLatin1Char('/') + name + QStringLiteral(".lock")).toLocal8Bit();
    // A lock file removed by the instance that ends just as this one opens it is locked in vain:
    // the lock counts only while the name still leads to the very file locked.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            return {State::Unavailable, nullptr};
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return {error == EWOULDBLOCK ? State::HeldByAnother : State::Unavailable, nullptr};
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            auto kept = std::make_unique<Held>();
            kept->fd = fd;
            kept->path = path;
            return {State::Taken, std::move(kept)};
        }
        ::close(fd);
    }
    return {State::Unavailable, nullptr};
}

}  // namespace morvane::platform
