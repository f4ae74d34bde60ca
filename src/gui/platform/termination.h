// A request from the system to end (POSIX SIGTERM and SIGINT) taken as the user's own close, so
// that the program tidies as it does when its window is closed.
#pragma once

#include <functional>

class QObject;

namespace morvane::platform {

// From then on, each such request calls `close` on the event loop, in `context`'s thread, while
// `context` lives. Windows sends a GUI program no such request: nothing there.
void close_on_termination(QObject* context, std::function<void()> close);

}  // namespace morvane::platform
