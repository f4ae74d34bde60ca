#include "widgets/on_screen.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace morvane::widgets {

namespace {

// Where a span of `length` starting at `at` lies inside [first, first + room): its start, or the
// area's start where it is larger than the area.
int inside(int at, int length, int first, int room) {
    return std::max(first, std::min(at, first + room - length));
}

}  // namespace

void keep_on_screen(QWidget& window) {
    const QRect area = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QPoint at(inside(frame.x(), frame.width(), area.x(), area.width()),
                    inside(frame.y(), frame.height(), area.y(), area.height()));
    if (at != frame.topLeft()) {
        window.move(at);  // a window's position is its frame's
    }
}

}  // namespace morvane::widgets
