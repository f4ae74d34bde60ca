/*
 * Keeps the stack of undoable commands as numbered files, with a small index of them in memory,
 * ordered oldest first. A finished draft becomes an entry by taking a numbered name; then the
 * oldest entries go until both the count and the space of their versions fit. The index is loaded
 * from the folder on first use, and one mutex guards it together with the two values that are
 * handed out once. With no folder, the whole entry is held in the index instead of a file.
 */
#include "records/undo_log.h"

#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "diagnostics.h"
#include "platform/error_text.h"
#include "platform/folder_listing.h"
#include "platform/path_text.h"
#include "records/undo_format.h"

namespace morvane::records {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEnding = ".undo";

// Sixteen hex digits, padded with zeros: 26 becomes 000000000000001a.undo. A 64-bit number needs
// no more than 16 digits, so the conversion cannot run out of room.
fs::path::string_type file_name(std::uint64_t number) {
    std::array<char, 17> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + 16, number, 16).ptr;
    std::string text(digits.data(), end);
    text.insert(0, 16 - text.size(), '0');
    return platform::to_path(QString::fromLatin1(text + std::string(kEnding))).native();
}

// The reverse of file_name: nullopt for a name that is not 21 characters long, lacks the ending or
// does not start with a hex number, so that load passes over other files.
std::optional<std::uint64_t> number_of(const NativeName& name) {
    const QString text = platform::name_text(name);
    if (text.size() != 16 + static_cast<qsizetype>(kEnding.size()) ||
        !text.endsWith(QLatin1String(kEnding.data(), kEnding.size()))) {
        return std::nullopt;
    }
    bool ok = false;
    const std::uint64_t number = text.left(16).toULongLong(&ok, 16);
    return ok ? std::optional(number) : std::nullopt;
}

}  // namespace

UndoLog::UndoLog(fs::path folder, std::size_t most_entries, std::uint64_t most_bytes)
    : folder_(std::move(folder)), most_entries_(most_entries), most_bytes_(most_bytes) {}

// Leaves `held` empty; keep and pop_newest fill it from the draft afterwards.
UndoLog::Kept UndoLog::index(std::uint64_t number, const UndoDraft& draft) {
    return {number, draft.summary(), draft.versions(), draft.trashed_bots(), {}};
}

UndoLog::Kept UndoLog::index(std::uint64_t number, const UndoEntry& entry) {
    Kept kept{number,
              {entry.command, entry.bot_count(), entry.category},
              {},
              trashed_folders(entry.deleted),
              {}};
    for (const ChangedBot& bot : entry.changed) {
        // Versions gather in a set, so one that several bots share is listed once.
        add_needed_versions(bot, kept.versions);
    }
    return kept;
}

UndoDraft UndoLog::draft_of(const UndoEntry& entry) const {
    // An empty path keeps the draft off the disk when the log is to hold no entries.
    UndoDraft draft(entry.command, entry.category, most_entries_ == 0 ? fs::path() : folder_);
    for (const ChangedBot& bot : entry.changed) {
        draft.add(bot);
    }
    for (const TrashedBot& bot : entry.deleted) {
        draft.add(bot);
    }
    for (const NamedBot& bot : entry.named) {
        draft.add(bot);
    }
    return draft;
}

// Runs once, with the mutex held by the caller. It must come before a draft of this run is written
// to the folder, as it clears away unfinished files there.
void UndoLog::load() const {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    if (folder_.empty()) {
        return;
    }
    for (const platform::FolderEntry& listed :
         platform::list_folder(folder_, platform::OnReadError::KeepWhatWasRead).entries) {
        const std::optional<std::uint64_t> number = number_of(listed.name);
        if (!number) {
            // What a write cut short left beside an entry (a draft of a run that stopped too).
            if (is_unfinished_record_name(listed.name, kEnding)) {
                platform::remove_file(folder_ / listed.name);  // read once, before any write
            }
            continue;
        }
        if (const std::optional<UndoEntry> entry = read(*number)) {
            // Only what the stack needs of it stays in memory; the rest is read when undone.
            entries_.push_back(index(*number, *entry));
        } else {
            // Cut short by a power cut, or damaged: it can undo nothing, and would be said at
            // every start.
            diagnostics::failure("entrada do desfazer ilegível, descartada",
                                 platform::to_qstring(folder_ / listed.name));
            platform::remove_file(folder_ / listed.name);
        }
    }
    // The listing's order is not relied on: the back must be the newest, both for undoing and for
    // choosing the next number.
    std::sort(entries_.begin(), entries_.end(),
              [](const Kept& a, const Kept& b) { return a.number < b.number; });
}

std::optional<UndoEntry> UndoLog::read(std::uint64_t number) const {
    QFile in(platform::to_qstring(folder_ / file_name(number)));  // closed before any removal
    // The size is checked before the content is read, so that an oversized file takes no memory.
    if (!in.open(QIODevice::ReadOnly) ||
        static_cast<std::uint64_t>(in.size()) > kMostUndoEntryBytes) {
        return std::nullopt;
    }
    return parse_undo_entry(in.read(in.size()));
}

std::error_code UndoLog::place(UndoDraft& draft, std::uint64_t number, bool replacing,
                               UndoFlush flush) const {
    // The draft must be complete before its file takes an entry's name, or a later load would find
    // a partial entry.
    if (std::error_code error = draft.finish()) {
        return error;
    }
    if (folder_.empty()) {
        return {};
    }
    // A crash leaves it whole or absent (what it leaves beside goes at the next start). The flush
    // of the file system that puts it on the disk is the command's own, or this one's.
    const fs::path file = folder_ / file_name(number);
    // When replacing, the entry's old file still holds the name; a new number has no file yet.
    const std::error_code error =
        replacing ? platform::replace_file(folder_ / draft.name_, file)
                  : draft.folder_->rename(draft.name_, file.filename().native());
    if (error) {
        return error;
    }
    draft.name_.clear();  // its file is the entry now
    if (flush == UndoFlush::WithTheCommand) {
        return {};
    }
    platform::Flushes flushes;
    flushes.add(folder_);
    return flushes.flush();
}

// Removes only the file; the caller takes the entry out of the index.
void UndoLog::remove(const Kept& kept) const {
    if (!folder_.empty()) {
        platform::remove_file(folder_ / file_name(kept.number));
    }
}

UndoDraft UndoLog::draft(UndoneCommand command, QByteArray category) const {
    {
        // What an earlier run left beside the stack goes before this draft joins it.
        const std::lock_guard lock(mutex_);
        load();
    }
    return UndoDraft(command, std::move(category), most_entries_ == 0 ? fs::path() : folder_);
}

// The lock is let go before `keep`, which takes the same mutex; holding it across the call would
// deadlock.
std::error_code UndoLog::push(UndoEntry entry, const VersionStore& versions, UndoFlush flush) {
    {
        const std::lock_guard lock(mutex_);
        load();  // as `draft`
    }
    return keep(draft_of(entry), versions, flush);
}

std::error_code UndoLog::keep(UndoDraft draft, const VersionStore& versions, UndoFlush flush) {
    if (draft.summary().bots == 0 || most_entries_ == 0) {
        return {};
    }
    const std::lock_guard lock(mutex_);
    load();
    // One past the newest, so the numbers rise along the stack. A number is used again once its
    // entry is popped: after 1, 2, 3 and a pop, the next is 3 again.
    const std::uint64_t number = entries_.empty() ? 1 : entries_.back().number + 1;
    if (std::error_code error = place(draft, number, false, flush)) {
        // Remembered as well as returned, so that take_unkept can still report it later; the index
        // is left as it was.
        unkept_ = error;
        return error;
    }
    entries_.push_back(index(number, draft));
    entries_.back().held = std::move(draft.held_);
    // A loop, as the folder may hold more entries than this log's limit allows.
    while (entries_.size() > most_entries_) {
        remove(entries_.front());
        entries_.erase(entries_.begin());
    }
    // After the trimming by count, so that entries already gone take up no space in the sum.
    bound(versions);
    return {};
}

void UndoLog::bound(const VersionStore& versions) {
    // The newest entries keep their versions first; an entry whose versions no longer fit goes,
    // with every older one. A version shared by many entries counts once.
    Hashes counted;
    std::uint64_t bytes = 0;
    for (std::size_t i = entries_.size(); i-- > 0;) {
        for (const QByteArray& version : entries_[i].versions) {
            if (counted.insert(version).second) {
                // A version the store no longer has counts as nothing.
                bytes += versions.size_of(version).value_or(0);
            }
        }
        // With a bound of 500 and entries of 200, 200, 150 and 100 from the newest back, the sum
        // reaches 550 at the third, so the third and fourth go. The newest stays even if it
        // exceeds the bound alone; the one before it is then the first to go.
        if (bytes > most_bytes_ && i + 1 < entries_.size()) {
            for (std::size_t j = 0; j <= i; ++j) {
                remove(entries_[j]);
            }
            dropped_for_space_ += i + 1;
            entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i + 1));
            return;
        }
    }
}

std::optional<UndoEntry> UndoLog::newest() const {
    const std::lock_guard lock(mutex_);
    load();
    if (entries_.empty()) {
        return std::nullopt;
    }
    const Kept& newest = entries_.back();
    // nullopt may also mean that the entry's file could not be read, not only that the stack is
    // empty.
    return newest.held ? newest.held : read(newest.number);
}

std::optional<UndoSummary> UndoLog::newest_summary() const {
    const std::lock_guard lock(mutex_);
    load();
    return entries_.empty() ? std::nullopt : std::optional(entries_.back().summary);
}

void UndoLog::pop_newest(std::optional<UndoEntry> rest) {
    const std::lock_guard lock(mutex_);
    load();
    if (entries_.empty()) {
        return;
    }
    // If five bots were changed and two could not be put back, a `rest` of those two takes the
    // entry's place under the same number. A `rest` with no bots counts as none.
    if (rest && rest->bot_count() > 0) {
        Kept& newest = entries_.back();
        UndoDraft draft = draft_of(*rest);
        // If the rest cannot be written, the index keeps the entry as it was, still the newest.
        if (std::error_code error = place(draft, newest.number, true, UndoFlush::Now)) {
            diagnostics::failure("entrada do desfazer não gravada", platform::error_text(error));
            return;
        }
        newest = index(newest.number, draft);
        // Set after the line above, which replaces the whole index entry and would clear it.
        newest.held = std::move(draft.held_);
        return;
    }
    remove(entries_.back());
    entries_.pop_back();
}

std::size_t UndoLog::take_dropped_for_space() {
    const std::lock_guard lock(mutex_);
    return std::exchange(dropped_for_space_, 0);
}

// Holds the latest failure only, and a later success does not clear it; asking does.
std::error_code UndoLog::take_unkept() {
    const std::lock_guard lock(mutex_);
    return std::exchange(unkept_, {});
}

// The union over the stack, so a version shared by two entries stays listed until both are gone.
Hashes UndoLog::hashes() const {
    const std::lock_guard lock(mutex_);
    load();
    Hashes all;
    for (const Kept& kept : entries_) {
        all.insert(kept.versions.begin(), kept.versions.end());
    }
    return all;
}

std::vector<fs::path> UndoLog::trashed_bots() const {
    const std::lock_guard lock(mutex_);
    load();
    std::vector<fs::path> bots;
    for (const Kept& kept : entries_) {
        bots.insert(bots.end(), kept.trashed.begin(), kept.trashed.end());
    }
    return bots;
}

}  // namespace morvane::records
