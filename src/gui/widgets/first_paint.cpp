#include "widgets/first_paint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace morvane::widgets {

namespace {

constexpr int kLongestWaitMs = 500;

// Lives on the widget until it has run the work once.
class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget& widget, std::function<void()> work)
        : QObject(&widget), work_(std::move(work)) {
        widget.installEventFilter(this);
        QTimer::singleShot(kLongestWaitMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // Queued: the paint under way, and the frame it belongs to, go to the screen first.
            QMetaObject::invokeMethod(
                this, [this] { run(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void run() {
        if (!work_) {
            return;
        }
        const std::function<void()> work = std::move(work_);
        work_ = nullptr;
        deleteLater();
        work();
    }

    std::function<void()> work_;
};

}  // namespace

void after_first_paint(QWidget& widget, std::function<void()> work) {
    new FirstPaint(widget, std::move(work));
}

}  // namespace morvane::widgets
