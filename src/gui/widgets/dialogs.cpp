#include "widgets/dialogs.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <vector>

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

struct BoxButton {
    QString text;
    QMessageBox::ButtonRole role;
};

// A message box of the tool's over `parent`'s window: the index of the button pressed, or of
// `escape` where the box was closed otherwise.
std::size_t run_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                    const QString& text, const QString& details,
                    const std::vector<BoxButton>& buttons, std::size_t default_button,
                    std::size_t escape) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, owner_window(parent));
    keep_own_window(box);
    box.setDetailedText(details);
    std::vector<QPushButton*> added;
    for (const BoxButton& button : buttons) {
        added.push_back(box.addButton(button.text, button.role));
    }
    box.setDefaultButton(added[default_button]);
    box.setEscapeButton(added[escape]);
    const BoxUp up(parent);
    box.exec();
    const auto pressed = std::find(added.begin(), added.end(), box.clickedButton());
    return pressed != added.end() ? static_cast<std::size_t>(pressed - added.begin()) : escape;
}

void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                  const QString& text, const QString& details = {}) {
    run_box(parent, icon, title, text, details, {{QStringLiteral("OK"), QMessageBox::AcceptRole}},
            0, 0);
}

const BoxButton kYes{QStringLiteral("Sim"), QMessageBox::YesRole};
const BoxButton kNo{QStringLiteral("Não"), QMessageBox::NoRole};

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

void show_error(QWidget* parent, const QString& text, const QString& details) {
    show_message(parent, QMessageBox::Critical, QStringLiteral("Erro"), text, details);
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                DefaultAnswer default_answer, const QString& details) {
    return run_box(parent, QMessageBox::Question, title, text, details, {kYes, kNo},
                   default_answer == DefaultAnswer::Yes ? 0 : 1, 1) == 0;
}

Answer ask_yes_no_or(QWidget* parent, const QString& title, const QString& text,
                     const QString& other, const QString& details) {
    const std::size_t pressed = run_box(parent, QMessageBox::Question, title, text, details,
                                        {kYes, kNo, {other, QMessageBox::ActionRole}}, 0, 1);
    return pressed == 0 ? Answer::Yes : pressed == 2 ? Answer::Other : Answer::No;
}

bool show_warning_or(QWidget* parent, const QString& text, const QString& other,
                     const QString& details) {
    return run_box(
               parent, QMessageBox::Warning, QStringLiteral("Aviso"), text, details,
               {{QStringLiteral("OK"), QMessageBox::AcceptRole}, {other, QMessageBox::ActionRole}},
               0, 0) == 1;
}

std::optional<std::size_t> ask_choice(QWidget* parent, const QString& title, const QString& text,
                                      const QStringList& buttons, const QString& details) {
    std::vector<BoxButton> added;
    for (const QString& button : buttons) {
        added.push_back(
            {button, added.empty() ? QMessageBox::AcceptRole : QMessageBox::ActionRole});
    }
    added.push_back({QStringLiteral("Cancelar"), QMessageBox::RejectRole});
    const std::size_t pressed =
        run_box(parent, QMessageBox::Question, title, text, details, added, 0, added.size() - 1);
    return pressed + 1 < added.size() ? std::optional<std::size_t>(pressed) : std::nullopt;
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
