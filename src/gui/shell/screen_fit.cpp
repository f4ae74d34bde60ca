#include "shell/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "settings.h"

namespace morvane::shell {

namespace {

// Rounded down, so that no rounding puts the window a pixel past the edge.
qreal rounded_down(qreal value) {
    return std::floor(value * 1000) / 1000;
}

}  // namespace

WindowFit fit_window(const ScreenNow& screen, QSize window, const platform::FrameExtents& frame,
                     qreal factor_now) {
    // In device pixels: the window scales with the whole ratio, the frame with the system's.
    const qreal frame_width = (frame.left + frame.right) * screen.system_ratio;
    const qreal frame_height = (frame.top + frame.bottom) * screen.system_ratio;
    const qreal width_room = screen.available.width() * screen.device_ratio - frame_width;
    const qreal height_room = screen.available.height() * screen.device_ratio - frame_height;
    const qreal fitting_ratio =
        std::min(width_room / window.width(), height_room / window.height());
    if (fitting_ratio >= screen.device_ratio || fitting_ratio <= 0) {
        return {};
    }
    WindowFit fit;
    const qreal toolkit_ratio = std::max<qreal>(fitting_ratio, 1.0);
    if (std::abs(toolkit_ratio - screen.device_ratio) > 0.001) {
        fit.scale_factor = rounded_down(factor_now * toolkit_ratio / screen.device_ratio);
    }
    if (fitting_ratio < 1.0) {
        fit.drawn_scale = rounded_down(fitting_ratio);
    }
    return fit;
}

WindowFit fit_main_window() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {};
    }
    bool given = false;
    qreal factor_now = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&given);
    if (!given || factor_now <= 0) {
        factor_now = 1.0;
    }
    const qreal ratio = screen->devicePixelRatio();
    return fit_window({screen->availableGeometry().size(), ratio, ratio / factor_now},
                      QSize(LARGURA, ALTURA), platform::fixed_window_frame(), factor_now);
}

}  // namespace morvane::shell
