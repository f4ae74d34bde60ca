#include "platform/window_frame.h"

namespace morvane::platform {

FrameExtents fixed_window_frame() {
    // GNOME's and KDE's title bars are about this tall; their borders are drawn inside.
    constexpr int kTitleBar = 37;
    return {0, kTitleBar, 0, 0};
}

}  // namespace morvane::platform
