// Work that waits for a widget's first frame: run on the event loop once the widget has been
// painted (and the frame handed to the screen), or after half a second where no paint comes (a
// window started minimized).
#pragma once

#include <QWidget>
#include <functional>

namespace morvane::widgets {

void after_first_paint(QWidget& widget, std::function<void()> work);

}  // namespace morvane::widgets
