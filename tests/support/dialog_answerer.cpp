/*
 * Lets a test answer modal dialogs although the call that opened them is still blocked. A short
 * timer fires inside the dialog's own event loop; poll notices a new active modal widget, records
 * it with describe and hands it to the next queued answer. Answers are closures that press real
 * buttons, and where they cannot, they add a message to a shared list and reject the dialog. The
 * destructor turns those messages and leftover answers into test failures, so the answerer must be
 * created before the click and live until the dialogs are over.
 */
#include "dialog_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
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
            // Mnemonic markers are dropped, so "&Salvar" is recorded, and later matched, as
            // "Salvar".
            seen.default_button = preset->text().remove(QLatin1Char('&'));
        }
    } else if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
        seen.text = input->labelText();
        seen.prefill = input->textValue();
    } else if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
        seen.text = files->directory().absolutePath();
        // "fileNameEdit" is the name line inside Qt's own file dialog; a native system dialog has
        // no such child.
        if (const auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            seen.prefill = name->text();
        }
    }
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        // Qt dialogs can hold hidden buttons, which a person could not press.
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
    // With no such button the dialog is rejected, because leaving it open would block the test in
    // its event loop.
    if (auto* plain = qobject_cast<QDialog*>(dialog)) {
        plain->reject();
    }
    return false;
}

// The answerer's own failures, kept until the test can be failed with them.
QStringList& pending_failures() {
    // Shared by all answerers, since the closures from press, type and choose_file hold no pointer
    // to the one that runs them.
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
    // Emptying the list while taking it keeps one test's failures from being reported again in the
    // next.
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
    // A dialog is handled once, though the timer fires many times while it is open. The QPointer
    // turns null when the dialog is deleted, so a later dialog at the same address still counts as
    // new; the same object shown twice in a row does not.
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
    // Taken off the queue before it runs: pressing a button may open another dialog, whose event
    // loop calls poll again and needs the following answer at the front.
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
            // The prefilled text is cleared first, so that the typed text replaces it instead of
            // being added to it.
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

DialogAnswerer::Answer DialogAnswerer::choose_file(const QString& path) {
    return [path](QWidget* dialog) {
        auto* line = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (line == nullptr) {
            pending_failures().append(
                QStringLiteral("no file name line in '%1'").arg(dialog->windowTitle()));
            qobject_cast<QDialog*>(dialog)->reject();
            return;
        }
        // Set whole rather than typed: typing opens the completer's popup, which takes the
        // next click; then the dialog's own accept button ("Salvar", "Abrir").
        line->setText(path);
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        // The first button is the fallback, and value(0) gives null for an empty box. A button
        // with the accept role takes its place, the last one winning if there are several.
        QPushButton* accept =
            buttons == nullptr ? nullptr : qobject_cast<QPushButton*>(buttons->buttons().value(0));
        for (QAbstractButton* button :
             buttons != nullptr ? buttons->buttons() : QList<QAbstractButton*>{}) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                accept = qobject_cast<QPushButton*>(button);
            }
        }
        if (accept == nullptr) {
            pending_failures().append(
                QStringLiteral("no accept button in '%1'").arg(dialog->windowTitle()));
            qobject_cast<QDialog*>(dialog)->reject();
            return;
        }
        QTest::mouseClick(accept, Qt::LeftButton);
    };
}

// The buffer is declared before the saved pointer and so exists when the stream is switched to it.
StreamCapture::StreamCapture(std::ostream& stream)
    : stream_(stream), previous_(stream.rdbuf(buffer_.rdbuf())) {}

StreamCapture::~StreamCapture() {
    // The stream gets its own buffer back before the capture's is destroyed, so the stream must
    // outlive the capture.
    stream_.rdbuf(previous_);
}

}  // namespace morvane::testing
