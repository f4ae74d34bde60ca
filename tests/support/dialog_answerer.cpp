#include "dialog_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <ostream>

namespace morvane::testing {

namespace {

SeenDialog describe(QWidget* dialog) {
    SeenDialog seen{dialog->windowTitle(), {}, {}, {}};
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        seen.text = box->text();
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

void press_button(QWidget* dialog, const QString& text) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text().remove(QLatin1Char('&')) == text) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    qWarning("no button '%s' in the dialog", qPrintable(text));
    if (auto* plain = qobject_cast<QDialog*>(dialog)) {
        plain->reject();
    }
}

}  // namespace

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
    return [button_text](QWidget* dialog) { press_button(dialog, button_text); };
}

DialogAnswerer::Answer DialogAnswerer::type(const QString& text) {
    return [text](QWidget* dialog) {
        if (auto* line = dialog->findChild<QLineEdit*>()) {
            line->selectAll();
            QTest::keyClick(line, Qt::Key_Delete);
            QTest::keyClicks(line, text);
        }
        press_button(dialog, QStringLiteral("OK"));
    };
}

StreamCapture::StreamCapture(std::ostream& stream)
    : stream_(stream), previous_(stream.rdbuf(buffer_.rdbuf())) {}

StreamCapture::~StreamCapture() {
    stream_.rdbuf(previous_);
}

}  // namespace morvane::testing
