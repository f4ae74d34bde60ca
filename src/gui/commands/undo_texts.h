// What Ctrl+Z says: the command it will undo, by name, and afterwards what came back and what
// was kept.
#pragma once

#include <QString>

#include "bots/bot_undo.h"
#include "records/undo_entry.h"

namespace morvane::commands {

// "Atualizar do modelo (3 bots)".
QString undo_title(const records::UndoSummary& next);

struct UndoSaid {
    QString text;
    QString details;      // every line, where the text shows only the first
    bool failed = false;  // an error box, not a warning
};

// After the undo of `title`; nothing to say (an empty text) where all came back as it was and
// the list shows it. Deletions say what they said before every command could be undone.
UndoSaid undo_said(const bots::CommandUndo& report, const QString& title);

// The drop of the oldest commands for the bound of space, said once.
QString dropped_text(std::size_t dropped);
// A command done whose undo could not be kept, with the system's reason.
QString unkept_text(const std::error_code& error);

}  // namespace morvane::commands
