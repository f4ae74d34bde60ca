// Ctrl+Z: the newest command of the undo log taken back, whatever it was. Only what is still as
// the command left it: a file the user changed since, a bot renamed, removed or replaced outside,
// a name taken meanwhile are left as they are, and said.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "bots/bot_lifecycle.h"
#include "platform/trash.h"
#include "progress.h"
#include "records/ledger.h"

namespace morvane::bots {

using platform::NativeName;

// One file of a command's undo.
struct UndoneFile {
    enum class Outcome {
        Back,           // as it was before the command
        Changed,        // changed since the command: kept as it is
        NameTaken,      // trashed by the command, and another file holds its place now: left there
        NotInTrash,     // trashed by the command, and gone from the trash
        Unrecoverable,  // the version it had is no longer kept: left as it is
        Failed,         // the system's reason
    };
    NativeName bot;
    NativeName file;  // inside the bot
    Outcome outcome = Outcome::Back;
    std::error_code error;
};

// What an undo did.
struct CommandUndo {
    records::UndoneCommand command = records::UndoneCommand::Update;
    bool nothing = false;  // the stack was empty
    std::vector<UndoneFile> files;
    std::vector<NativeName> bots_back;       // made: into the trash; renamed: by its old name
    std::vector<NativeName> bots_elsewhere;  // renamed, removed or replaced since: not touched
    std::vector<NativeName> name_taken;      // renamed: its old name is taken, so it stays
    std::vector<std::pair<NativeName, std::error_code>> bots_failed;
    UndoReport deletion;         // Deletion, RemoveAll
    bool stopped = false;        // what a stop did not reach stays for the next Ctrl+Z
    bool failures_kept = false;  // what failed (the system's reason) stays, to be tried again

    std::size_t count(UndoneFile::Outcome outcome) const;
};

class BotUndo {
public:
    BotUndo(std::filesystem::path root, std::optional<platform::Trash> trash,
            std::shared_ptr<records::Ledger> ledger, BotLifecycle lifecycle);

    // What Ctrl+Z would undo now; nullopt where nothing is left.
    std::optional<records::UndoSummary> next() const;
    // Undoes the newest entry; it leaves the stack once undone (what a stop did not reach, and
    // what failed, stay).
    // The progress counts the entry's bots.
    CommandUndo undo_newest(Progress* progress = nullptr) const;
    // How many entries the bound of space dropped since the last ask.
    std::size_t take_dropped() const { return ledger_->undo.take_dropped_for_space(); }
    // Why a command's undo could not be kept, since the last ask.
    std::error_code take_unkept() const { return ledger_->undo.take_unkept(); }

private:
    // The file changes of each bot, file by file through the bot's writer.
    std::optional<records::UndoEntry> undo_files(const records::UndoEntry& entry,
                                                 CommandUndo& report, Progress* progress) const;
    // What of the bot failed, to be tried again; nullopt where nothing did.
    std::optional<records::ChangedBot> undo_bot_files(const records::ChangedBot& bot,
                                                      CommandUndo& report) const;
    std::optional<records::UndoEntry> undo_named(const records::UndoEntry& entry,
                                                 CommandUndo& report, Progress* progress) const;
    void undo_rename(const records::NamedBot& bot, CommandUndo& report) const;
    void undo_creation(const records::NamedBot& bot, CommandUndo& report) const;

    std::filesystem::path root_;
    std::optional<platform::Trash> trash_;
    std::shared_ptr<records::Ledger> ledger_;
    BotLifecycle lifecycle_;
};

}  // namespace morvane::bots
