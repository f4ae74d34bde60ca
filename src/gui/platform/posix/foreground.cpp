#include "platform/foreground.h"

namespace morvane::platform {

void allow_foreground(qint64) {}

}  // namespace morvane::platform
