#include "dialog_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <ostream>

namespace morvane::testing {

namespace {

SeenDialog describe(QWidget* dialog) {
    SeenDialog seen{dialog->windowTitle(), {}, {}, {}, {}};
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        seen.text = box->text();
        if (const QPushButton* preset = box->defaultButton()) {
            seen.default_button = preset->text().remove(QLatin1Char('&'));
        }
    } else if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
        seen.text = input->labelText();
        seen.prefill = input->textValue();
    }
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            seen.buttons.append(button->text().remove(QLatin1Char('&')));
        }
    }
    return seen;
}

bool press_button(QWidget* dialog, const QString& text) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text().remove(QLatin1Char('&')) == text) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    if (auto* plain = qobject_cast<QDialog*>(dialog)) {
        plain->reject();
    }
    return false;
}

// The answerer's own failures, kept until the test can be failed with them.
QStringList& pending_failures() {
    static QStringList failures;
    return failures;
}

}  // namespace

DialogAnswerer::~DialogAnswerer() {
    // A box that was expected and never came is a failure too.
    if (!answers_.empty()) {
        pending_failures().append(
            QStringLiteral("%1 answer(s) left unused: a dialog the test expected never came")
                .arg(answers_.size()));
    }
    const QStringList failures = std::exchange(pending_failures(), {});
    for (const QString& failure : failures) {
        QTest::qFail(qPrintable(failure), __FILE__, __LINE__);
    }
}

DialogAnswerer::DialogAnswerer() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &DialogAnswerer::poll);
    timer_.start();
}

DialogAnswerer& DialogAnswerer::then(Answer answer) {
    answers_.push_back(std::move(answer));
    return *this;
}

void DialogAnswerer::poll() {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || dialog == last_ || !dialog->isVisible()) {
        return;
    }
    last_ = dialog;
    // A long command's progress box is no question: it is counted, and left to the work.
    if (qobject_cast<QProgressDialog*>(dialog) != nullptr) {
        ++progress_boxes_;
        return;
    }
    seen_.push_back(describe(dialog));
    if (answers_.empty()) {
        if (auto* plain = qobject_cast<QDialog*>(dialog)) {
            plain->reject();
        }
        return;
    }
    const Answer answer = std::move(answers_.front());
    answers_.pop_front();
    answer(dialog);
}

DialogAnswerer::Answer DialogAnswerer::press(const QString& button_text) {
    return [button_text](QWidget* dialog) {
        if (!press_button(dialog, button_text)) {
            pending_failures().append(QStringLiteral("no button '%1' in the dialog '%2'")
                                          .arg(button_text, dialog->windowTitle()));
        }
    };
}

DialogAnswerer::Answer DialogAnswerer::type(const QString& text) {
    return [text](QWidget* dialog) {
        if (auto* line = dialog->findChild<QLineEdit*>()) {
            line->selectAll();
            QTest::keyClick(line, Qt::Key_Delete);
            QTest::keyClicks(line, text);
        } else {
            pending_failures().append(QStringLiteral("no line to type into"));
        }
        if (!press_button(dialog, QStringLiteral("OK"))) {
            pending_failures().append(QStringLiteral("no button 'OK' to confirm the text"));
        }
    };
}

StreamCapture::StreamCapture(std::ostream& stream)
    : stream_(stream), previous_(stream.rdbuf(buffer_.rdbuf())) {}

StreamCapture::~StreamCapture() {
    stream_.rdbuf(previous_);
}

}  // namespace morvane::testing
