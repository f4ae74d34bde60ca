#include "platform/instance_lock.h"

#include <windows.h>

namespace morvane::platform {

struct InstanceLock::Held {
    HANDLE mutex = nullptr;
    ~Held() { CloseHandle(mutex); }
};

InstanceLock::InstanceLock(State state, std::unique_ptr<Held> held)
    : state_(state), held_(std::move(held)) {}
InstanceLock::InstanceLock(InstanceLock&&) noexcept = default;
InstanceLock& InstanceLock::operator=(InstanceLock&&) noexcept = default;
InstanceLock::~InstanceLock() = default;

InstanceLock InstanceLock::take(const QString&, const QString& name) {
    // The session's own namespace: another user's programs cannot make or hold it. It lives while
    // any process has it open, and the system closes a process's handles when it ends.
    const std::wstring full = L"Local\\" + name.toStdWString();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, full.c_str());
    if (mutex == nullptr) {
        return {GetLastError() == ERROR_ACCESS_DENIED ? State::HeldByAnother : State::Unavailable,
                nullptr};
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return {State::HeldByAnother, nullptr};
    }
    auto kept = std::make_unique<Held>();
    kept->mutex = mutex;
    return {State::Taken, std::move(kept)};
}

}  // namespace morvane::platform
