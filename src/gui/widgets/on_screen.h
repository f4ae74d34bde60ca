// A top-level window moved, where it stands partly off its screen, to lie inside the screen's
// available area: centred over a main window taller than a small screen (or drawn smaller on
// it), a large window would reach below the screen's edge.
#pragma once

class QWidget;

namespace morvane::widgets {

void keep_on_screen(QWidget& window);

}  // namespace morvane::widgets
