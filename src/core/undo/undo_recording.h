// What each command writes down for its undo, in the ledger's undo log: the files as it left
// them and the versions they replaced, the bots it made, renamed or deleted.
#pragma once

#include <filesystem>
#include <vector>

#include "records/ledger.h"
#include "writer/bot_writer.h"

namespace morvane::undo {

// The file `staged` put in place as `written`, with the bot's record of it before (`record`).
records::ChangedFile changed_file(const writer::Staged& staged, const writer::FileWrite& written,
                                  const records::FileTable& record);

// Keeps `entry` as the undo's newest; a failure is said on standard error under `command` (the
// command itself is done: only its undo is lost). WithTheCommand: the command flushes the
// ledger's folder after this.
void keep_for_undo(records::Ledger& ledger, records::UndoEntry entry, const char* command,
                   records::UndoFlush flush = records::UndoFlush::Now);
// The same, of an entry written as the command went.
void keep_for_undo(records::Ledger& ledger, records::UndoDraft draft, const char* command,
                   records::UndoFlush flush = records::UndoFlush::Now);

// The bots of `names` in `root` that a command just made, as one undo entry.
void keep_new_bots_for_undo(records::Ledger& ledger, const std::filesystem::path& root,
                            records::UndoneCommand command,
                            const std::vector<std::filesystem::path>& names);

}  // namespace morvane::undo
