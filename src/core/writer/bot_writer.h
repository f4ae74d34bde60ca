// Every write the tool makes into a bot goes through here: the bot's folder held open by what it
// is, every file reached from it one folder at a time and never through a link, a new version put
// in place whole or not at all, and never over what the user saved meanwhile.
#pragma once

#include <QByteArray>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/folder.h"
#include "platform/folder_cursor.h"

namespace morvane::writer {

using platform::NativeName;

enum class Written {
    Done,
    Blocked,           // a link, or no folder, where a folder is needed: nothing written through
    Present,           // an entry holds the name already: left as it is
    ChangedMeanwhile,  // not the version planned any more: kept as it is
    ReadOnly,          // made read-only by the user: kept as it is
    Failed,            // the system's reason
};

enum class Moment { Checked, Placed };

struct FileWrite {
    Written outcome = Written::Done;
    std::error_code error;  // the system's reason, where it refused
    NativeName at;          // the entry that stopped it: the file itself or a folder on the way
    // What was written, for the record: the file's stamp in the bot and the hash of the bytes
    // written; no hash where nothing vouches for them (the file was written to again at once).
    // A file `remove` took away: its stamp, and which of the contents expected it held.
    platform::FileStamp stamp;
    QByteArray hash;
    platform::EntryState removed{};  // `remove`: the file as it was (none where there was none)

    bool done() const { return outcome == Written::Done; }
};

// What a file must hold for the writer to replace or remove it: one of these contents, where the
// stamp (when given and settled) vouches for the first without reading it.
struct Expected {
    std::optional<platform::FileStamp> stamp;
    std::vector<QByteArray> contents;
};

class Journal;

// A new version written beside its place, checked, waiting to take it (see BotWriter::place).
struct Staged {
    enum class Kind { Add, Replace };
    Kind kind = Kind::Add;
    NativeName relative;        // inside the bot
    NativeName temporary;       // in the same folder
    platform::EntryState seen;  // Replace: the file as it was checked
    Expected expected;          // Replace
    std::int64_t checked_at = 0;
    platform::FileStamp written;  // the temporary as written
    QByteArray hash;              // of the bytes written; empty where nothing vouches for them
};

class BotWriter {
public:
    // The bot `name` in `root`; a bot that is itself a link to a folder is that folder. With
    // `expected`, only the very folder the caller saw there (not_the_bot otherwise).
    static platform::Result<BotWriter> open(
        const std::filesystem::path& root, const NativeName& name,
        const std::optional<platform::EntryIdentity>& expected = std::nullopt);
    // A new bot `name` in `root`, made here and never one that is there already (file_exists);
    // private until its content is in.
    static platform::Result<BotWriter> create(const std::filesystem::path& root,
                                              const NativeName& name);

    BotWriter(BotWriter&&) noexcept;
    BotWriter& operator=(BotWriter&&) = delete;
    ~BotWriter();

    const platform::Folder& folder() const { return bot_; }
    const platform::EntryIdentity& identity() const { return identity_; }
    const std::filesystem::path& path() const { return path_; }  // where it was opened

    // The folder `relative` inside the bot, each name on the way a real folder; `make` makes
    // the missing ones.
    platform::FolderCursor::Reached reach(const NativeName& relative, bool make);

    // A new file at `relative` with the content of `source`, never over any entry (Present).
    // `known`, where given, is the source's content as it was opened. Staged and placed at once:
    // nothing is flushed (a command writing for good stages, flushes, then places).
    FileWrite add(const NativeName& relative, const platform::InFile& source,
                  const std::optional<QByteArray>& known = std::nullopt);
    // The file at `relative` in its new version, only while it is still what `expected` says:
    // the new version is swapped in at once, and the file that came out is checked, so that a
    // save made meanwhile goes back in its place. Staged and placed at once, as `add`.
    FileWrite replace(const NativeName& relative, const platform::InFile& source,
                      const Expected& expected,
                      const std::optional<QByteArray>& known = std::nullopt);
    // Removes the file at `relative` (a link as a link) only while it is what `expected` says;
    // what it was is told in `removed` and `hash` (which of `expected`'s contents it held).
    FileWrite remove(const NativeName& relative, const Expected& expected);

    // The first half of `add` and `replace`: the checks, and the new version written beside its
    // place (written down in the journal first, where there is one). A Staged waits for
    // `place`; an outcome is returned where the write goes no further.
    std::variant<Staged, FileWrite> stage_add(const NativeName& relative,
                                              const platform::InFile& source,
                                              const std::optional<QByteArray>& known);
    std::variant<Staged, FileWrite> stage_replace(const NativeName& relative,
                                                  const platform::InFile& source,
                                                  const Expected& expected,
                                                  const std::optional<QByteArray>& known);
    // The second half, once the new version is on the disk: it takes its place, never over what
    // the user saved meanwhile. `staged` must come from this very bot.
    FileWrite place(const Staged& staged);
    // A staged version that will not be placed (the command stopped) goes.
    void drop(const Staged& staged);

    // Where the writer writes down its temporaries first, from now on.
    void keep_journal(Journal& journal) { journal_ = &journal; }
    // Puts on the disk what was written into the bot so far (see platform::Flushes).
    std::error_code flush() const;

    // The seam for what may happen at the worst moment: told `Checked` once a file is checked
    // and its new version written, before either takes or leaves a place (true stops there, as a
    // kill would: interrupted), and `Placed` once the new version is in its place, before what
    // it holds is taken for the record.
    std::function<bool(Moment moment, const NativeName& relative)> seam;

private:
    BotWriter(platform::Folder bot, platform::EntryIdentity identity, std::filesystem::path path);

    struct Target;
    enum class Look { AtTheName, NotAtTheName };
    bool stopped_at(const NativeName& relative) const;
    void placed(const NativeName& relative) const;
    FileWrite find(const NativeName& relative, bool make, Target& target,
                   Look look = Look::AtTheName);
    std::variant<Staged, FileWrite> write_beside(Target& target, const NativeName& relative,
                                                 const platform::InFile& source,
                                                 const std::optional<QByteArray>& known,
                                                 const std::vector<QByteArray>& old);
    FileWrite swap_in(Target& target, const NativeName& temporary, const platform::EntryState& now,
                      const Expected& expected, std::int64_t checked_at);
    bool write_down(const NativeName& temporary, const NativeName& relative,
                    const QByteArray& new_hash, const std::vector<QByteArray>& old, bool aside);
    void settled(const NativeName& temporary);

    platform::Folder bot_;
    platform::EntryIdentity identity_;
    platform::FolderCursor cursor_;
    Journal* journal_ = nullptr;
    std::filesystem::path path_;
};

// Where a bot's folder is no longer the one planned (renamed, replaced meanwhile).
std::error_code not_the_bot();
bool is_not_the_bot(const std::error_code& error);

// The temporary names the writer and the copies use beside a file; never taken for a cave file.
NativeName temporary_name();
bool is_temporary_name(const NativeName& name);
// The name a changed file is kept under when its own place was taken meanwhile: never one the
// tool clears away.
NativeName kept_name(const NativeName& name);

}  // namespace morvane::writer
