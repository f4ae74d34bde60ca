/*
 * Turns an undo entry into the bytes of its file and back. Overloaded put and get functions come
 * in pairs, one pair for each stored type, and larger types are built from smaller ones, so the
 * order of fields in a put must match its get exactly. The get functions mostly report only values
 * that make no sense and leave a stream that ran out to parse_undo_entry, which checks the
 * stream's status at the end. The public pieces joined in order (header, opening, bots, closing)
 * and followed by the body's hash give the same file as format_undo_entry.
 */
#include "records/undo_format.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <filesystem>
#include <string_view>

#include "content_hash.h"

namespace morvane::records {

namespace fs = std::filesystem;

namespace {

// Both headers must have the same length, as parse_undo_entry skips either one by the length of
// kHeader.
constexpr std::string_view kFirstHeader = "morvane-bot-manager undo 1\n";
constexpr std::string_view kHeader = "morvane-bot-manager undo 2\n";
constexpr qsizetype kHashBytes = 32;
// Before each changed bot, and after the last.
constexpr quint8 kOneMoreBot = 1;
constexpr quint8 kNoMoreBots = 0;

using Unit = fs::path::value_type;

// The name goes out as its raw native units, so nothing is lost to a conversion. A five-character
// ASCII name takes 10 bytes where a unit is two bytes and 5 where it is one, so the file is only
// readable on a platform with the same kind of paths.
void put(QDataStream& out, const fs::path::string_type& name) {
    out << QByteArray(reinterpret_cast<const char*>(name.data()),
                      static_cast<qsizetype>(name.size() * sizeof(Unit)));
}

bool get(QDataStream& in, fs::path::string_type& name) {
    QByteArray bytes;
    in >> bytes;
    // A length that is not a whole number of units cannot be a name: 7 bytes are refused where a
    // unit takes two. With one-byte units this cannot happen.
    if (bytes.size() % static_cast<qsizetype>(sizeof(Unit)) != 0) {
        return false;
    }
    name.assign(reinterpret_cast<const Unit*>(bytes.constData()),
                static_cast<std::size_t>(bytes.size()) / sizeof(Unit));
    return true;
}

void put(QDataStream& out, const fs::path& path) {
    put(out, path.native());
}

bool get(QDataStream& in, fs::path& path) {
    fs::path::string_type name;
    if (!get(in, name)) {
        return false;
    }
    path = fs::path(std::move(name));
    return true;
}

void put(QDataStream& out, const platform::EntryIdentity& identity) {
    out << quint64(identity.device) << quint64(identity.index) << qint64(identity.born_ns);
}

bool get(QDataStream& in, platform::EntryIdentity& identity) {
    quint64 device = 0;
    quint64 index = 0;
    qint64 born = 0;
    in >> device >> index >> born;
    // True even if the stream ran out, which leaves zeros here; the stream's status tells the two
    // apart later.
    identity = {device, index, born};
    return true;
}

void put(QDataStream& out, const RecordedFile& file) {
    const platform::FileStamp& s = file.stamp;
    out << quint64(s.size) << qint64(s.modified) << qint64(s.changed) << quint64(s.device)
        << quint64(s.index) << file.sha256;
}

bool get(QDataStream& in, RecordedFile& file) {
    quint64 size = 0;
    qint64 modified = 0;
    qint64 changed = 0;
    quint64 device = 0;
    quint64 index = 0;
    in >> size >> modified >> changed >> device >> index >> file.sha256;
    file.stamp = {size, modified, changed, device, index};
    return true;
}

void put(QDataStream& out, const KeptVersion& version) {
    out << version.sha256 << quint32(version.mode) << qint64(version.accessed)
        << qint64(version.modified);
}

bool get(QDataStream& in, KeptVersion& version) {
    quint32 mode = 0;
    qint64 accessed = 0;
    qint64 modified = 0;
    in >> version.sha256 >> mode >> accessed >> modified;
    version.mode = mode;
    version.accessed = accessed;
    version.modified = modified;
    // A kept version is looked up by its hash, so one of any other length than 32 bytes makes the
    // whole entry unreadable.
    return version.sha256.size() == kHashBytes;
}

void put(QDataStream& out, const platform::TrashedEntry& entry) {
    put(out, entry.original);
    put(out, entry.in_trash);
    put(out, entry.identity);
}

bool get(QDataStream& in, platform::TrashedEntry& entry) {
    return get(in, entry.original) && get(in, entry.in_trash) && get(in, entry.identity);
}

// A presence flag comes first, and the value follows only if there is one.
template <typename T>
void put(QDataStream& out, const std::optional<T>& value) {
    out << value.has_value();
    if (value) {
        put(out, *value);
    }
}

template <typename T>
bool get(QDataStream& in, std::optional<T>& value) {
    bool present = false;
    in >> present;
    if (!present) {
        value.reset();
        return true;
    }
    // Read aside first, so that a failed read does not leave a half-filled value behind.
    T read{};
    if (!get(in, read)) {
        return false;
    }
    value = std::move(read);
    return true;
}

void put(QDataStream& out, const ChangedFile& file) {
    put(out, file.relative);
    put(out, file.before);
    put(out, file.after);
    put(out, file.record_before);
    put(out, file.trashed);
}

bool get(QDataStream& in, ChangedFile& file) {
    return get(in, file.relative) && get(in, file.before) && get(in, file.after) &&
           get(in, file.record_before) && get(in, file.trashed);
}

void put(QDataStream& out, const ChangedBot& bot) {
    put(out, bot.name);
    put(out, bot.identity);
    out << quint64(bot.files.size());
    for (const ChangedFile& file : bot.files) {
        put(out, file);
    }
}

// A count no larger than what the rest of the entry could hold, so that a damaged one sets
// aside no memory for nothing.
bool get_count(QDataStream& in, std::size_t& count) {
    quint64 read = 0;
    in >> read;
    // This may lose high bits where size_t is 32 bits wide, but the comparison below uses the full
    // 64-bit number and refuses such a count.
    count = static_cast<std::size_t>(read);
    // Every counted item takes at least one byte, so with 40 bytes left a count of 41 cannot be
    // true.
    return in.status() == QDataStream::Ok &&
           read <= static_cast<quint64>(in.device()->bytesAvailable());
}

bool get(QDataStream& in, ChangedBot& bot) {
    std::size_t count = 0;
    if (!get(in, bot.name) || !get(in, bot.identity) || !get_count(in, count)) {
        return false;
    }
    bot.files.resize(count);
    return std::all_of(bot.files.begin(), bot.files.end(),
                       [&](ChangedFile& file) { return get(in, file); });
}

void put(QDataStream& out, const TrashedBot& bot) {
    put(out, bot.name);
    put(out, bot.in_trash);
    out << bot.whole_root;
}

bool get(QDataStream& in, TrashedBot& bot) {
    if (!get(in, bot.name) || !get(in, bot.in_trash)) {
        return false;
    }
    in >> bot.whole_root;
    return true;
}

void put(QDataStream& out, const NamedBot& bot) {
    put(out, bot.name);
    put(out, bot.old_name);
    put(out, bot.identity);
}

bool get(QDataStream& in, NamedBot& bot) {
    return get(in, bot.name) && get(in, bot.old_name) && get(in, bot.identity);
}

template <typename T>
void put_all(QDataStream& out, const std::vector<T>& items) {
    out << quint64(items.size());
    for (const T& item : items) {
        put(out, item);
    }
}

template <typename T>
bool get_all(QDataStream& in, std::vector<T>& items) {
    std::size_t count = 0;
    if (!get_count(in, count)) {
        return false;
    }
    items.resize(count);
    return std::all_of(items.begin(), items.end(), [&](T& item) { return get(in, item); });
}

// The pieces are written by streams of their own: QDataStream frames nothing, so they join as
// one stream would have written them.
template <typename Write>
QByteArray streamed(const Write& write) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Fixed, and the same in parse_undo_entry, so that a newer Qt neither writes nor expects
    // another layout.
    out.setVersion(QDataStream::Qt_6_0);
    write(out);
    return bytes;
}

// The first format has a count before the bots; the second has a mark of 1 before each bot and a 0
// after the last.
bool get_changed(QDataStream& in, bool counted, std::vector<ChangedBot>& changed) {
    if (counted) {
        return get_all(in, changed);
    }
    for (;;) {
        quint8 mark = kNoMoreBots;
        in >> mark;
        // A read past the end also leaves 0, the closing mark, so only a stream still in order may
        // end the list. Any mark other than 0 or 1 is damage.
        if (in.status() != QDataStream::Ok || mark != kOneMoreBot) {
            return in.status() == QDataStream::Ok && mark == kNoMoreBots;
        }
        if (!get(in, changed.emplace_back())) {
            return false;
        }
    }
}

}  // namespace

QByteArray undo_header() {
    return QByteArray(kHeader.data(), static_cast<qsizetype>(kHeader.size()));
}

// The command is stored as its position in the enum (Deletion is 0, Import is 9), so reordering
// the enum would change what existing files mean.
QByteArray undo_opening(UndoneCommand command, const QByteArray& category) {
    return streamed([&](QDataStream& out) { out << quint32(command) << category; });
}

QByteArray undo_bot(const ChangedBot& bot) {
    return streamed([&](QDataStream& out) {
        out << kOneMoreBot;
        put(out, bot);
    });
}

// Needed even when no bot was changed, as its first byte is what ends the list of changed bots.
QByteArray undo_closing(const std::vector<TrashedBot>& deleted,
                        const std::vector<NamedBot>& named) {
    return streamed([&](QDataStream& out) {
        out << kNoMoreBots;
        put_all(out, deleted);
        put_all(out, named);
    });
}

QByteArray format_undo_entry(const UndoEntry& entry) {
    QByteArray body = undo_opening(entry.command, entry.category);
    for (const ChangedBot& bot : entry.changed) {
        body += undo_bot(bot);
    }
    body += undo_closing(entry.deleted, entry.named);
    // The hash covers the body alone; the header is checked by comparison when it is read.
    return undo_header() + body + ContentHash::of(body);
}

std::optional<UndoEntry> parse_undo_entry(const QByteArray& bytes) {
    const bool first_format =
        bytes.startsWith(QByteArrayView(kFirstHeader.data(), qsizetype(kFirstHeader.size())));
    const qsizetype header = static_cast<qsizetype>(kHeader.size());
    static_assert(kFirstHeader.size() == kHeader.size());
    // The size comes first so that the body's length below cannot be negative: 27 bytes of header
    // and 32 of hash make 59 the least.
    if (bytes.size() < header + kHashBytes ||
        (!first_format && !bytes.startsWith(QByteArrayView(kHeader.data(), header)))) {
        return std::nullopt;
    }
    const QByteArray body = bytes.mid(header, bytes.size() - header - kHashBytes);
    // Checked before any field is read, so a file cut short or altered in its body stops here.
    if (ContentHash::of(body) != bytes.right(kHashBytes)) {
        return std::nullopt;
    }
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    UndoEntry entry;
    quint32 command = 0;
    in >> command >> entry.category;
    // Import must stay the last command for this bound to hold. A failed read gives 0, which
    // passes as Deletion, and is caught by the status check below.
    if (command > static_cast<quint32>(UndoneCommand::Import)) {
        return std::nullopt;
    }
    entry.command = static_cast<UndoneCommand>(command);
    // The lists are read in the order they were written. Bytes left over after the last one also
    // refuse the entry.
    if (!get_changed(in, first_format, entry.changed) || !get_all(in, entry.deleted) ||
        !get_all(in, entry.named) || in.status() != QDataStream::Ok || !in.atEnd()) {
        return std::nullopt;
    }
    return entry;
}

}  // namespace morvane::records
