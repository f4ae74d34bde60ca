// An undo entry written as its command goes, bot by bot, so that what a command over thousands of
// bots changed is never held whole in memory: its file is written beside the stack under a name
// of its own, and takes its place in the stack once the command ends (UndoLog::keep). A draft
// that is never kept leaves nothing; one a crash left is taken away at the next start.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "content_hash.h"
#include "platform/folder.h"
#include "records/undo_entry.h"
#include "records/version_store.h"

namespace morvane::records {

class UndoDraft {
public:
    UndoDraft(UndoDraft&&) noexcept;
    UndoDraft& operator=(UndoDraft&&) = delete;
    ~UndoDraft();

    // A bot the command changed: written at once (one with no file changed is none).
    void add(const ChangedBot& bot);
    void add(TrashedBot bot);
    void add(NamedBot bot);

    // What the entry will be, as the stack's menu names it.
    UndoSummary summary() const;
    // The versions its undo needs: kept by the tidying, counted in the stack's bound.
    const Hashes& versions() const { return versions_; }
    // The bots it will put back from the trash, by their old folders.
    std::vector<std::filesystem::path> trashed_bots() const;

private:
    friend class UndoLog;
    // Written in `folder`; an empty one keeps the entry in memory instead.
    UndoDraft(UndoneCommand command, QByteArray category, std::filesystem::path folder);
    void write(const QByteArray& piece, bool hashed);
    // Writes the rest of the file and its hash (on the disk, where each file is flushed): the
    // draft's file then awaits its name.
    std::error_code finish();
    void remove_file();

    UndoneCommand command_;
    QByteArray category_;
    std::size_t changed_ = 0;
    std::vector<TrashedBot> deleted_;
    std::vector<NamedBot> named_;
    Hashes versions_;
    std::optional<UndoEntry> held_;  // where there is no folder
    std::optional<platform::Folder> folder_;
    platform::NativeName name_;
    std::optional<platform::OutFile> out_;
    ContentHash hash_;
    std::uint64_t written_ = 0;
    std::error_code error_;
};

// The versions the undo of the bot's changes puts back, into `versions`.
void add_needed_versions(const ChangedBot& bot, Hashes& versions);
// The bots of a deletion that the undo puts back from the trash, by their old folders.
std::vector<std::filesystem::path> trashed_folders(const std::vector<TrashedBot>& deleted);

}  // namespace morvane::records
