// The main window has one size; a screen too small for it at the system's scale gets the window
// drawn at a lower scale instead, whole.
#pragma once

#include <QRect>
#include <QSize>
#include <optional>

#include "platform/window_frame.h"

namespace morvane::shell {

struct ScreenNow {
    QSize available;     // the screen's work area, in the toolkit's pixels at this scale
    qreal device_ratio;  // device pixels per toolkit pixel now
    qreal system_ratio;  // the system's own part of that ratio (without QT_SCALE_FACTOR)
};

// How the main window is made to fit a screen too small for it.
struct WindowFit {
    // Start the toolkit again with this QT_SCALE_FACTOR (its scale is fixed when it starts).
    std::optional<qreal> scale_factor;
    // Below 1: the window is drawn this much smaller inside a host window, since the toolkit
    // paints no device pixel ratio under 1.
    qreal drawn_scale = 1.0;
};

// For `window` with `frame` (system pixels at 100 %, which the system scales by its own ratio
// only), the largest scale at which both fit whole in the screen, given the QT_SCALE_FACTOR in
// force now. Nothing changes where they fit already.
WindowFit fit_window(const ScreenNow& screen, QSize window, const platform::FrameExtents& frame,
                     qreal factor_now);

// The same for the main window on the primary screen of the running application.
WindowFit fit_main_window();

}  // namespace morvane::shell
