// Letting another process bring its window to the front.
#pragma once

#include <QtGlobal>

namespace morvane::platform {

// Windows gives the foreground only to the process the user last acted in: that process may
// pass it on to `process`. Elsewhere the window manager decides, and nothing is needed.
void allow_foreground(qint64 process);

}  // namespace morvane::platform
