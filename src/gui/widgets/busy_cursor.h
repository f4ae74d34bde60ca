// Shows the busy cursor while a long copy or deletion blocks the window.
#pragma once

#include <QApplication>
#include <QCursor>

namespace morvane::widgets {

class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace morvane::widgets
