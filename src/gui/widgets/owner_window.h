// The window that owns the windows a window opens.
#pragma once

class QWidget;

namespace morvane::widgets {

// `window`'s own top-level window, or, where that is drawn inside a host window (a graphics view
// showing it through a proxy), the host: the system shows windows owned by a window on screen,
// and on Windows keeps those of a window that is not shown hidden.
QWidget* owner_window(QWidget* window);

}  // namespace morvane::widgets
