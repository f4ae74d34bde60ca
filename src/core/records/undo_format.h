// The file of one undo entry: a header, the entry, and the SHA-256 of the entry, so that one cut
// short or damaged reads as none. Written whole, or piece by piece as its command goes (see
// UndoDraft): the changed bots come one after another, each marked as one more, and a mark ends
// them, so that nothing before them waits for their number.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

#include "records/undo_entry.h"

namespace morvane::records {

// No entry the tool writes is larger (a million files' worth): one that is is refused unread.
inline constexpr std::uint64_t kMostUndoEntryBytes = 512ull * 1024 * 1024;

// The entry's whole file, and the entry read back from it (nullopt: damaged, or not ours). The
// first format (the changed bots counted first) still reads.
QByteArray format_undo_entry(const UndoEntry& entry);
std::optional<UndoEntry> parse_undo_entry(const QByteArray& bytes);

// The pieces of the file, in their order: the header, then what the hash is of (the opening,
// each changed bot, the closing), then the hash.
QByteArray undo_header();
QByteArray undo_opening(UndoneCommand command, const QByteArray& category);
QByteArray undo_bot(const ChangedBot& bot);
QByteArray undo_closing(const std::vector<TrashedBot>& deleted, const std::vector<NamedBot>& named);

}  // namespace morvane::records
