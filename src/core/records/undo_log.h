// The undo's stack, kept in the tool's own data folder beside the records so that it outlasts the
// run: a player closes the tool, sees the damage in the game and comes back. The newest commands
// only, bounded in number and in the space of the versions they hold in the version store; each
// entry a file of its own, written whole and on the disk before the command is said done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "records/undo_draft.h"
#include "records/undo_entry.h"
#include "records/version_store.h"

namespace morvane::records {

inline constexpr std::size_t kMostUndoEntries = 20;

// When an entry is on the disk: at once, or with the flush that ends the command that wrote it
// (one flush of the file system serves both).
enum class UndoFlush { Now, WithTheCommand };
inline constexpr std::uint64_t kMostUndoBytes = 500ull * 1024 * 1024;

class UndoLog {
public:
    // An empty `folder` keeps the entries in memory only (tools and tests with no data folder);
    // a log of no entries keeps none, and writes nothing.
    explicit UndoLog(std::filesystem::path folder, std::size_t most_entries = kMostUndoEntries,
                     std::uint64_t most_bytes = kMostUndoBytes);

    // A new entry, to be written as its command goes and kept once it ends.
    UndoDraft draft(UndoneCommand command, QByteArray category = {}) const;
    // Keeps the draft as the newest; past the bounds the oldest go. An entry that changed nothing
    // is not kept.
    std::error_code keep(UndoDraft draft, const VersionStore& versions,
                         UndoFlush flush = UndoFlush::Now);
    // `keep` of an entry made whole.
    std::error_code push(UndoEntry entry, const VersionStore& versions,
                         UndoFlush flush = UndoFlush::Now);
    // The newest, read from the disk (entries another run left included).
    std::optional<UndoEntry> newest() const;
    // What the newest is, without a copy of its files.
    std::optional<UndoSummary> newest_summary() const;
    // The newest is undone: it goes. With `rest`, what of it is still to undo stays instead.
    void pop_newest(std::optional<UndoEntry> rest = std::nullopt);

    // How many entries went for the bound of space since the last ask: said once.
    std::size_t take_dropped_for_space();
    // Why the last entry that could not be kept was not, since the last ask: said once.
    std::error_code take_unkept();
    // Every version an entry needs: kept by the version store's tidying.
    Hashes hashes() const;
    // The bots an entry will put back from the trash, by their old folders: their records stay.
    std::vector<std::filesystem::path> trashed_bots() const;

private:
    // What the stack needs of an entry: the rest is read from its file when it is undone.
    struct Kept {
        std::uint64_t number = 0;  // in the file's name: the order of the stack
        UndoSummary summary;
        Hashes versions;
        std::vector<std::filesystem::path> trashed;
        std::optional<UndoEntry> held;  // the whole entry, where the log keeps no folder
    };
    static Kept index(std::uint64_t number, const UndoDraft& draft);
    static Kept index(std::uint64_t number, const UndoEntry& entry);
    UndoDraft draft_of(const UndoEntry& entry) const;  // once loaded
    void load() const;                                 // under the lock
    std::optional<UndoEntry> read(std::uint64_t number) const;
    // The finished draft takes the entry's name (`replacing`: the one it had).
    std::error_code place(UndoDraft& draft, std::uint64_t number, bool replacing,
                          UndoFlush flush) const;
    void remove(const Kept& kept) const;
    void bound(const VersionStore& versions);  // under the lock

    std::filesystem::path folder_;
    std::size_t most_entries_;
    std::uint64_t most_bytes_;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable std::vector<Kept> entries_;  // oldest first
    std::size_t dropped_for_space_ = 0;
    std::error_code unkept_;
};

}  // namespace morvane::records
