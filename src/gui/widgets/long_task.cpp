#include "widgets/long_task.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <climits>
#include <thread>

#include "widgets/busy_cursor.h"
#include "widgets/dialogs.h"
#include "widgets/owner_window.h"

namespace morvane::widgets {

namespace {

std::function<void(Progress&)>& task_seam() {
    static std::function<void(Progress&)> seam;
    return seam;
}

bool is_input(QEvent::Type type) {
    switch (type) {
        // Releases go through: they start nothing without their press, and what was pressed
        // before the task must see its release.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

// Holds the user's input to the tool's windows while a task runs, but for the box that is up (the
// progress box, or a question the task asks): no second command starts meanwhile, and the main
// window does not close under the task.
class InputHold final : public QObject {
public:
    InputHold() { qApp->installEventFilter(this); }
    ~InputHold() override { qApp->removeEventFilter(this); }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!is_input(event->type())) {
            return false;
        }
        QWidget* widget = qobject_cast<QWidget*>(watched);
        if (auto* shortcut = qobject_cast<QShortcut*>(watched)) {
            widget = qobject_cast<QWidget*>(shortcut->parent());
        }
        if (widget == nullptr) {
            // The system's window: what it receives goes on to a widget, held there.
            return false;
        }
        const QWidget* modal = QApplication::activeModalWidget();
        return modal == nullptr || (widget->window() != modal && !modal->isAncestorOf(widget));
    }
};

// The progress box of the task that runs, while it runs: a question the task asks takes its place
// on screen, since the box (modal, and made first) would cover the question and take its keys.
struct RunningBox {
    QProgressDialog* box;
    QTimer* show_after;
};
RunningBox*& running_box() {
    static RunningBox* running = nullptr;
    return running;
}

class BoxAside {
public:
    BoxAside() : running_(running_box()) {
        if (running_ != nullptr) {
            shown_ = running_->box->isVisible();
            running_->show_after->stop();
            running_->box->hide();
        }
    }
    ~BoxAside() {
        if (running_ == nullptr) {
            return;
        }
        if (shown_) {
            running_->box->show();
        } else {
            running_->show_after->start(LongTask::kDelayMs);  // the answer took its own time
        }
    }
    BoxAside(const BoxAside&) = delete;
    BoxAside& operator=(const BoxAside&) = delete;

private:
    RunningBox* running_;
    bool shown_ = false;
};

QString progress_text(const QString& what, const Progress& progress) {
    if (progress.stopped()) {
        return what + QStringLiteral("\nCancelando…");
    }
    if (progress.total() == 0) {
        return what;
    }
    if (progress.counts_bytes()) {
        const QLocale portuguese(QLocale::Portuguese, QLocale::Brazil);
        const auto mb = [&](std::size_t bytes) {
            return portuguese.toString(static_cast<double>(bytes) / (1 << 20), 'f', 1);
        };
        return what +
               QStringLiteral("\n%1 de %2 MB").arg(mb(progress.done()), mb(progress.total()));
    }
    return what + QStringLiteral("\n%1 de %2").arg(progress.done()).arg(progress.total());
}

}  // namespace

void LongTask::set_seam(std::function<void(Progress&)> seam) {
    task_seam() = std::move(seam);
}

bool LongTask::ask_on_window(const std::function<bool()>& question) {
    if (QThread::currentThread() == qApp->thread()) {
        return question();
    }
    bool answer = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            const BoxAside aside;
            answer = question();
        },
        Qt::BlockingQueuedConnection);
    return answer;
}

void LongTask::run_on_thread(QWidget* parent, const QString& what,
                             const std::function<void(Progress&)>& work) {
    Progress progress;
    if (task_seam()) {
        task_seam()(progress);
    }
    const InputHold hold;
    const BusyCursor busy(Qt::BusyCursor);  // an arrow still, for "Cancelar"
    // Made now and shown only after the delay; counted as a box of its window from the start, so
    // that the window waits for the task before it closes.
    QProgressDialog box(what, QStringLiteral("Cancelar"), 0, 0, owner_window(parent));
    box.setObjectName(QStringLiteral("progress"));
    box.setWindowTitle(QStringLiteral("Morvane Bot Manager"));
    box.setWindowFlag(Qt::BypassGraphicsProxyWidget);
    box.setWindowModality(Qt::ApplicationModal);
    box.setMinimumDuration(INT_MAX);  // shown by the timer below, never by the dialog itself
    box.setAutoClose(false);
    box.setAutoReset(false);
    box.hide();
    const BoxUp up(parent);
    // Cancelled, the work has still to reach a point where everything is whole, and to take away
    // what it half made: the box stays up, saying so, while the window's input is still held. The
    // dialog would hide itself at once (and wine's window manager makes a hide take a second or
    // two, before the stop is even asked for). The connection is undone by name, the form the
    // dialog made it in: no other form finds it.
    QObject::disconnect(&box, SIGNAL(canceled()), &box, SLOT(cancel()));
    QObject::connect(&box, &QProgressDialog::canceled, &box, [&] {
        progress.stop();
        box.setLabelText(progress_text(what, progress));
        if (auto* button = box.findChild<QPushButton*>()) {
            button->setEnabled(false);  // taken: nothing more to ask
        }
        // Closing its window still hides it.
        QTimer::singleShot(0, &box, [&] { box.show(); });
    });
    QTimer show_after;
    show_after.setSingleShot(true);
    QObject::connect(&show_after, &QTimer::timeout, &box, [&] {
        box.setLabelText(progress_text(what, progress));
        box.show();
    });
    show_after.start(kDelayMs);
    RunningBox running{&box, &show_after};
    running_box() = &running;
    const auto forget = qScopeGuard([] { running_box() = nullptr; });
    QTimer follow;
    QObject::connect(&follow, &QTimer::timeout, &box, [&] {
        if (box.isVisible()) {
            // A bar counts in int: the bytes of an archive beyond that are counted in steps.
            const std::size_t step = progress.total() / INT_MAX + 1;
            box.setMaximum(static_cast<int>(progress.total() / step));
            box.setValue(static_cast<int>(std::min(progress.done(), progress.total()) / step));
            box.setLabelText(progress_text(what, progress));
        }
    });
    follow.start(50);

    QEventLoop loop;
    std::exception_ptr failure;
    std::thread thread([&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    thread.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace morvane::widgets
