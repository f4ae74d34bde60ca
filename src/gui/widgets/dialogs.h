// The modal dialogs of the tool, with Portuguese buttons whatever the system's language.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstddef>
#include <optional>

namespace morvane::widgets {

// Titled "Aviso"; `details`, when given, behind the box's button for them.
void show_warning(QWidget* parent, const QString& text, const QString& details = {});
// Titled "Erro"; `details`, when given, behind the box's button for them.
void show_error(QWidget* parent, const QString& text, const QString& details = {});

enum class DefaultAnswer { Yes, No };

// Escape answers "Não"; Enter gives `default_answer`. `details`, when given, is behind the box's
// button for them.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                DefaultAnswer default_answer = DefaultAnswer::Yes, const QString& details = {});

enum class Answer { Yes, No, Other };

// As ask_yes_no, with a third button `other` ("Comparar…") that answers Other.
Answer ask_yes_no_or(QWidget* parent, const QString& title, const QString& text,
                     const QString& other, const QString& details = {});
// A question with the tool's own `buttons`, the first the default, then "Cancelar", which Escape
// answers too: the index among `buttons` of the one pressed, or nullopt for "Cancelar".
std::optional<std::size_t> ask_choice(QWidget* parent, const QString& title, const QString& text,
                                      const QStringList& buttons, const QString& details = {});
// As show_warning, with a second button `other` beside "OK": true where it was pressed.
bool show_warning_or(QWidget* parent, const QString& text, const QString& other,
                     const QString& details = {});

// The text as typed (never trimmed), or nullopt when cancelled.
std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& prompt,
                                const QString& prefill = {});

// Counts a box up over the window it was opened from, while it lives, and closes the window after
// the last one where it was asked to close meanwhile (see close_when_free).
class BoxUp {
public:
    explicit BoxUp(QWidget* parent);
    ~BoxUp();
    BoxUp(const BoxUp&) = delete;
    BoxUp& operator=(const BoxUp&) = delete;

private:
    QPointer<QWidget> window_;
};

// A window never goes from under a box it opened: while one is up, `window` is closed once the
// box has been answered instead of now.
void close_when_free(QWidget& window);
// Whether `window` is to close as soon as its box is answered: what opened the box stops then.
bool closing_when_free(const QWidget& window);

}  // namespace morvane::widgets
