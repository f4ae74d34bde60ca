// A command of a window, defined once: its text, its key, the selection it needs, its tooltip and
// its slot, run guarded. Buttons, menus and keys are made from the action, so none of them
// spells a key or a text of its own.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <functional>

class QWidget;

namespace morvane::widgets {

enum class Needs {
    Nothing,     // acts without a selection (or asks for what it needs)
    ExactlyOne,  // one selected bot
    Any,         // one or more selected bots
};

// Where the key is pressed: on the whole window, or only in the widget that handles it itself
// (the list's Enter); the key is then only shown.
enum class KeyScope { Window, ShownOnly };

struct CommandSpec {
    const char* name;  // the slot's name, for the diagnostic line and the action's object name
    QString text;      // as a menu shows it
    QKeySequence key;
    Needs needs;
    QString tip;  // "%1" stands for the key
    KeyScope scope = KeyScope::Window;
};

// An action owned by `window`; with KeyScope::Window its key works anywhere in that window.
QAction* make_command(QWidget& window, const CommandSpec& spec, std::function<void()> slot);

Needs needs_of(const QAction& command);

// The key as the tool writes it in menus and tips ("Ctrl+D", "Del", "F2"), in no language of the
// toolkit's.
QString key_text(const QAction& command);

}  // namespace morvane::widgets
