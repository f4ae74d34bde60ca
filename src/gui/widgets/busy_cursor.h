// Shows the busy cursor while a long copy or deletion blocks the window.
#pragma once

#include <QApplication>
#include <QCursor>

namespace morvane::widgets {

class BusyCursor {
public:
    explicit BusyCursor(Qt::CursorShape shape = Qt::WaitCursor) {
        QApplication::setOverrideCursor(shape);
    }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The usual cursor again while the user is asked something in the middle of such a task.
class QuestionCursor {
public:
    QuestionCursor() : busy_(QApplication::overrideCursor() != nullptr) {
        if (busy_) {
            QApplication::restoreOverrideCursor();
        }
    }
    ~QuestionCursor() {
        if (busy_) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    QuestionCursor(const QuestionCursor&) = delete;
    QuestionCursor& operator=(const QuestionCursor&) = delete;

private:
    bool busy_;
};

}  // namespace morvane::widgets
