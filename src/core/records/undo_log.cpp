#include "records/undo_log.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "content_hash.h"
#include "diagnostics.h"
#include "platform/error_text.h"
#include "platform/folder_listing.h"
#include "platform/path_text.h"

namespace morvane::records {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "morvane-bot-manager undo 1\n";
constexpr std::string_view kEnding = ".undo";
constexpr qsizetype kHashBytes = 32;
// No entry the tool writes is larger (a million files' worth): one that is is refused unread.
constexpr qint64 kMostEntryBytes = 512 * 1024 * 1024;

using Unit = fs::path::value_type;

void put(QDataStream& out, const fs::path::string_type& name) {
    out << QByteArray(reinterpret_cast<const char*>(name.data()),
                      static_cast<qsizetype>(name.size() * sizeof(Unit)));
}

bool get(QDataStream& in, fs::path::string_type& name) {
    QByteArray bytes;
    in >> bytes;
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
    count = static_cast<std::size_t>(read);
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

fs::path::string_type file_name(std::uint64_t number) {
    std::array<char, 17> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + 16, number, 16).ptr;
    std::string text(digits.data(), end);
    text.insert(0, 16 - text.size(), '0');
    return platform::to_path(QString::fromLatin1(text + std::string(kEnding))).native();
}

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

QByteArray format_undo_entry(const UndoEntry& entry) {
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << quint32(entry.command) << entry.category;
        put_all(out, entry.changed);
        put_all(out, entry.deleted);
        put_all(out, entry.named);
    }
    QByteArray text(kHeader.data(), static_cast<qsizetype>(kHeader.size()));
    text += body;
    text += ContentHash::of(body);  // a file cut short or damaged reads as none
    return text;
}

std::optional<UndoEntry> parse_undo_entry(const QByteArray& bytes) {
    const qsizetype header = static_cast<qsizetype>(kHeader.size());
    if (bytes.size() < header + kHashBytes ||
        !bytes.startsWith(QByteArrayView(kHeader.data(), header))) {
        return std::nullopt;
    }
    const QByteArray body = bytes.mid(header, bytes.size() - header - kHashBytes);
    if (ContentHash::of(body) != bytes.right(kHashBytes)) {
        return std::nullopt;
    }
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    UndoEntry entry;
    quint32 command = 0;
    in >> command >> entry.category;
    if (command > static_cast<quint32>(UndoneCommand::Import)) {
        return std::nullopt;
    }
    entry.command = static_cast<UndoneCommand>(command);
    if (!get_all(in, entry.changed) || !get_all(in, entry.deleted) || !get_all(in, entry.named) ||
        in.status() != QDataStream::Ok || !in.atEnd()) {
        return std::nullopt;
    }
    return entry;
}

UndoLog::UndoLog(fs::path folder, std::size_t most_entries, std::uint64_t most_bytes)
    : folder_(std::move(folder)), most_entries_(most_entries), most_bytes_(most_bytes) {}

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
            // What a write cut short left beside an entry.
            if (is_unfinished_record_name(listed.name, kEnding)) {
                platform::remove_file(folder_ / listed.name);  // read once, before any write
            }
            continue;
        }
        std::optional<UndoEntry> entry;
        {
            QFile in(platform::to_qstring(folder_ / listed.name));  // closed before any removal
            if (in.open(QIODevice::ReadOnly) && in.size() <= kMostEntryBytes) {
                entry = parse_undo_entry(in.read(in.size()));
            }
        }
        if (entry) {
            entries_.push_back({*number, std::move(*entry)});
        } else {
            // Cut short by a power cut, or damaged: it can undo nothing, and would be said at
            // every start.
            diagnostics::failure("entrada do desfazer ilegível, descartada",
                                 platform::to_qstring(folder_ / listed.name));
            platform::remove_file(folder_ / listed.name);
        }
    }
    std::sort(entries_.begin(), entries_.end(),
              [](const Kept& a, const Kept& b) { return a.number < b.number; });
}

std::error_code UndoLog::write(const Kept& kept, UndoFlush flush) const {
    if (folder_.empty()) {
        return {};
    }
    if (std::error_code error = platform::make_folders(folder_)) {
        return error;
    }
    const QByteArray text = format_undo_entry(kept.entry);
    if (text.size() > kMostEntryBytes) {
        return std::make_error_code(std::errc::file_too_large);
    }
    const fs::path file = folder_ / file_name(kept.number);
    if constexpr (platform::kFlushEachFile) {
        // Flushed by itself, as every file the tool writes here, then renamed over its name.
        QSaveFile out(platform::to_qstring(file));
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
            return std::make_error_code(out.error() == QFileDevice::ResourceError
                                            ? std::errc::no_space_on_device
                                            : std::errc::io_error);
        }
        return {};
    }
    // A crash leaves it whole or absent (what it leaves beside goes at the next start). The flush
    // of the file system that puts it on the disk is the command's own, or this one's.
    if (std::error_code error = write_whole(file, text)) {
        return error;
    }
    if (flush == UndoFlush::WithTheCommand) {
        return {};
    }
    platform::Flushes flushes;
    flushes.add(folder_);
    return flushes.flush();
}

void UndoLog::remove(const Kept& kept) const {
    if (!folder_.empty()) {
        platform::remove_file(folder_ / file_name(kept.number));
    }
}

std::error_code UndoLog::push(UndoEntry entry, const VersionStore& versions, UndoFlush flush) {
    if (entry.bot_count() == 0 || most_entries_ == 0) {
        return {};
    }
    const std::lock_guard lock(mutex_);
    load();
    Kept kept{entries_.empty() ? 1 : entries_.back().number + 1, std::move(entry)};
    if (std::error_code error = write(kept, flush)) {
        unkept_ = error;
        return error;
    }
    entries_.push_back(std::move(kept));
    while (entries_.size() > most_entries_) {
        remove(entries_.front());
        entries_.erase(entries_.begin());
    }
    bound(versions);
    return {};
}

void UndoLog::bound(const VersionStore& versions) {
    // The newest entries keep their versions first; an entry whose versions no longer fit goes,
    // with every older one. A version shared by many entries counts once.
    Hashes counted;
    std::uint64_t bytes = 0;
    for (std::size_t i = entries_.size(); i-- > 0;) {
        for (const ChangedBot& bot : entries_[i].entry.changed) {
            for (const ChangedFile& file : bot.files) {
                if (file.before && counted.insert(file.before->sha256).second) {
                    bytes += versions.size_of(file.before->sha256).value_or(0);
                }
            }
        }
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
    return entries_.empty() ? std::nullopt : std::optional(entries_.back().entry);
}

std::optional<UndoSummary> UndoLog::newest_summary() const {
    const std::lock_guard lock(mutex_);
    load();
    if (entries_.empty()) {
        return std::nullopt;
    }
    const UndoEntry& newest = entries_.back().entry;
    return UndoSummary{newest.command, newest.bot_count(), newest.category};
}

void UndoLog::pop_newest(std::optional<UndoEntry> rest) {
    const std::lock_guard lock(mutex_);
    load();
    if (entries_.empty()) {
        return;
    }
    if (rest && rest->bot_count() > 0) {
        entries_.back().entry = std::move(*rest);
        if (std::error_code error = write(entries_.back(), UndoFlush::Now)) {
            diagnostics::failure("entrada do desfazer não gravada", platform::error_text(error));
        }
        return;
    }
    remove(entries_.back());
    entries_.pop_back();
}

std::size_t UndoLog::take_dropped_for_space() {
    const std::lock_guard lock(mutex_);
    return std::exchange(dropped_for_space_, 0);
}

std::error_code UndoLog::take_unkept() {
    const std::lock_guard lock(mutex_);
    return std::exchange(unkept_, {});
}

Hashes UndoLog::hashes() const {
    const std::lock_guard lock(mutex_);
    load();
    Hashes all;
    for (const Kept& kept : entries_) {
        for (const ChangedBot& bot : kept.entry.changed) {
            for (const ChangedFile& file : bot.files) {
                if (file.before) {
                    all.insert(file.before->sha256);
                }
            }
        }
    }
    return all;
}

std::vector<fs::path> UndoLog::trashed_bots() const {
    const std::lock_guard lock(mutex_);
    load();
    std::vector<fs::path> bots;
    for (const Kept& kept : entries_) {
        for (const TrashedBot& bot : kept.entry.deleted) {
            if (bot.in_trash) {
                bots.push_back(bot.in_trash->original);
            }
        }
    }
    return bots;
}

}  // namespace morvane::records
