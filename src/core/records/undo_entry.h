// What one command changed, as its undo needs it: the bots it made, renamed or deleted, and the
// files it wrote, each with the stamp and hash it left (nothing the user changed afterwards is
// ever undone) and the version it replaced, kept by its hash in the version store.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/file_ops.h"
#include "platform/folder.h"
#include "platform/trash.h"
#include "records/record_file.h"

namespace morvane::records {

using platform::NativeName;

// The commands that can be undone.
enum class UndoneCommand {
    Deletion,   // "Excluir"
    RemoveAll,  // "Desinstalar"
    Update,     // "Atualizar do modelo"
    Decide,     // the compare window's "Aplicar"
    CaveOn,     // the cave window's switch, on
    CaveOff,    // and off
    Rename,
    Create,
    Duplicate,
    Import,
};

// A file's content and what the system kept with it, to put it back as it was.
struct KeptVersion {
    QByteArray sha256;  // in the version store
    std::uint32_t mode = 0;
    std::int64_t accessed = 0;
    std::int64_t modified = 0;
    friend bool operator==(const KeptVersion&, const KeptVersion&) = default;
};

// One file of a bot as the command changed it.
struct ChangedFile {
    NativeName relative;                              // inside the bot
    std::optional<KeptVersion> before{};              // none: the command made it
    std::optional<RecordedFile> after{};              // none: the command removed it
    std::optional<RecordedFile> record_before{};      // the bot's record of it before the command
    std::optional<platform::TrashedEntry> trashed{};  // into the trash: it comes back from there
    friend bool operator==(const ChangedFile&, const ChangedFile&) = default;
};

// The files one command changed in one bot: only in the very folder it wrote to.
struct ChangedBot {
    NativeName name;
    platform::EntryIdentity identity;
    std::vector<ChangedFile> files;
    friend bool operator==(const ChangedBot&, const ChangedBot&) = default;
};

// One bot of a deletion.
struct TrashedBot {
    std::filesystem::path name;  // its folder's name (the root's own name for the whole root)
    std::optional<platform::TrashedEntry> in_trash;  // where it went; none: deleted for good
    bool whole_root = false;                         // the bot root itself, by removal of all
    friend bool operator==(const TrashedBot&, const TrashedBot&) = default;
};

// A bot the command made (created, duplicated, imported) or renamed.
struct NamedBot {
    NativeName name;      // as the command left it
    NativeName old_name;  // Rename: before it
    platform::EntryIdentity identity;
    friend bool operator==(const NamedBot&, const NamedBot&) = default;
};

struct UndoEntry {
    UndoneCommand command = UndoneCommand::Update;
    std::vector<ChangedBot> changed{};  // Update, Decide, CaveOn, CaveOff
    std::vector<TrashedBot> deleted{};  // Deletion, RemoveAll
    std::vector<NamedBot> named{};      // Rename, Create, Duplicate, Import
    QByteArray category{};              // CaveOn, CaveOff: the category's name, UTF-8

    // How many bots the command changed.
    std::size_t bot_count() const { return changed.size() + deleted.size() + named.size(); }
    friend bool operator==(const UndoEntry&, const UndoEntry&) = default;
};

// What the undo's next entry is, as its menu entry names it.
struct UndoSummary {
    UndoneCommand command = UndoneCommand::Update;
    std::size_t bots = 0;
    QByteArray category;  // CaveOn, CaveOff
};

}  // namespace morvane::records
