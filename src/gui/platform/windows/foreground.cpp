#include "platform/foreground.h"

#include <windows.h>

namespace morvane::platform {

void allow_foreground(qint64 process) {
    ::AllowSetForegroundWindow(static_cast<DWORD>(process));
}

}  // namespace morvane::platform
