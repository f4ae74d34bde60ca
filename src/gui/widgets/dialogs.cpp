#include "widgets/dialogs.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "widgets/owner_window.h"

namespace morvane::widgets {

namespace {

const char* const kOpenBoxes = "morvane_open_boxes";
const char* const kCloseWhenFree = "morvane_close_when_free";

// A dialog of a window drawn smaller (shell/scaled_host.h) would otherwise be drawn inside that
// window, with the toolkit's own frame; it stays a window of the system's.
void keep_own_window(QWidget& dialog) {
    dialog.setWindowFlag(Qt::BypassGraphicsProxyWidget);
}

void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                  const QString& text, const QString& details = {}) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, owner_window(parent));
    keep_own_window(box);
    box.setDetailedText(details);
    box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    const BoxUp up(parent);
    box.exec();
}

}  // namespace

BoxUp::BoxUp(QWidget* parent) : window_(parent != nullptr ? parent->window() : nullptr) {
    if (window_) {
        window_->setProperty(kOpenBoxes, window_->property(kOpenBoxes).toInt() + 1);
    }
}

BoxUp::~BoxUp() {
    if (!window_) {
        return;
    }
    const int left = window_->property(kOpenBoxes).toInt() - 1;
    window_->setProperty(kOpenBoxes, left);
    if (left == 0 && window_->property(kCloseWhenFree).toBool()) {
        window_->close();  // deleted, where it deletes itself, once back in the event loop
    }
}

void show_warning(QWidget* parent, const QString& text, const QString& details) {
    show_message(parent, QMessageBox::Warning, QStringLiteral("Aviso"), text, details);
}

void show_error(QWidget* parent, const QString& text) {
    show_message(parent, QMessageBox::Critical, QStringLiteral("Erro"), text);
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                DefaultAnswer default_answer, const QString& details) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton,
                    owner_window(parent));
    keep_own_window(box);
    box.setDetailedText(details);
    QPushButton* yes = box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
    box.setDefaultButton(default_answer == DefaultAnswer::Yes ? yes : no);
    box.setEscapeButton(no);
    const BoxUp up(parent);
    box.exec();
    return box.clickedButton() == yes;
}

Answer ask_yes_no_or(QWidget* parent, const QString& title, const QString& text,
                     const QString& other, const QString& details) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton,
                    owner_window(parent));
    keep_own_window(box);
    box.setDetailedText(details);
    QPushButton* yes = box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
    QPushButton* third = box.addButton(other, QMessageBox::ActionRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    const BoxUp up(parent);
    box.exec();
    return box.clickedButton() == yes     ? Answer::Yes
           : box.clickedButton() == third ? Answer::Other
                                          : Answer::No;
}

bool show_warning_or(QWidget* parent, const QString& text, const QString& other,
                     const QString& details) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Aviso"), text, QMessageBox::NoButton,
                    owner_window(parent));
    keep_own_window(box);
    box.setDetailedText(details);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* third = box.addButton(other, QMessageBox::ActionRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    const BoxUp up(parent);
    box.exec();
    return box.clickedButton() == third;
}

std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& prompt,
                                const QString& prefill) {
    QInputDialog dialog(owner_window(parent));
    keep_own_window(dialog);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(prefill);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    const BoxUp up(parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue();
}

void close_when_free(QWidget& window) {
    if (window.property(kOpenBoxes).toInt() > 0) {
        window.setProperty(kCloseWhenFree, true);
    } else {
        window.close();
    }
}

bool closing_when_free(const QWidget& window) {
    return window.property(kCloseWhenFree).toBool();
}

}  // namespace morvane::widgets
