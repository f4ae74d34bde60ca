// The frame the system draws around a top-level window (title bar and borders), for fitting a
// window of a fixed size on a screen before it is shown.
#pragma once

namespace morvane::platform {

// In pixels at 100 % (96 dpi); the system scales them with its own scale.
struct FrameExtents {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Windows' own measures for a window that cannot be resized; elsewhere an estimate of a
// desktop's title bar, since an X11 window manager tells its frame only once the window is up.
FrameExtents fixed_window_frame();

}  // namespace morvane::platform
