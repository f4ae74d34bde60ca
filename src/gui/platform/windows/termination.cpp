#include "platform/termination.h"

namespace morvane::platform {

void close_on_termination(QObject*, std::function<void()>) {}

}  // namespace morvane::platform
