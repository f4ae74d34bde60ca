/*
 * Turns an archive into bots in two stages: everything is first unpacked into a hidden folder of
 * the root, then each bot is moved out of it under a name the caller picks. In the first stage
 * `unpack` reserves the folder, and an `Unpacker` reads the entries once, in archive order,
 * writing files and folders as they come but only noting links and folder times. Its `finish` must
 * follow a `run` that reached the end, since only the full list of paths tells where the bots
 * begin, which links are acceptable and which bots a damaged file spoils. What comes out is an
 * `Unpacked`, which owns the hidden folder: its destructor removes the folder with whatever was
 * not placed, so a refusal, a failure or a stop cleans up by the same path.
 */
#include "archive/archive_import.h"

#include <archive.h>
#include <archive_entry.h>

#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "archive/archive_source.h"
#include "archive/archive_text.h"
#include "archive/bot_layout.h"
#include "archive/zip_names.h"
#include "platform/file_ops.h"
#include "platform/folder_cursor.h"
#include "platform/optional_library.h"
#include "platform/path_text.h"
#include "records/travelling_record.h"
#include "records/version_store.h"
#include "writer/bot_writer.h"

namespace morvane::archive {

namespace fs = std::filesystem;

namespace {

// The most that write_file asks of libarchive at once, 65,536 bytes; limits, progress and a stop
// are looked at after each such piece, not only after each entry.
constexpr std::size_t kChunk = 1 << 16;
// What a decompressor may have taken in ahead of the entry it unpacks: the packed size an entry
// is measured against is what the reading took meanwhile, give or take this much.
constexpr std::uint64_t kReadAhead = 1 << 16;

// Lets unique_ptr free the reader on every way out of `unpack`, the early returns included.
struct ReaderFree {
    void operator()(::archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<::archive, ReaderFree>;

// The filters undo a compression wrapped around the whole archive, as in a .tar.gz; the formats
// are named one by one, so that anything else libarchive could read is not recognised here.
Reader make_reader() {
    Reader reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_7zip(reader.get());
    archive_read_support_format_rar(reader.get());
    archive_read_support_format_rar5(reader.get());
    archive_read_support_format_tar(reader.get());
    return reader;
}

// libarchive may have no message to give, and its null then becomes an empty string. The text is
// in the local 8-bit encoding, not necessarily UTF-8.
QString library_text(::archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr ? QString::fromLocal8Bit(text) : QString();
}

// Joins the parts with the platform's separator and puts none in front, so the name stays relative
// to the folder it is used in. No parts give an empty name.
NativeName native_of(const QStringList& parts) {
    NativeName relative;
    for (const QString& part : parts) {
        if (!relative.empty()) {
            relative += platform::kSeparator;
        }
        relative += platform::to_path(part).native();
    }
    return relative;
}

// An entry without a time of its own gets the present moment; otherwise the seconds and
// nanoseconds of the archive are both kept.
std::int64_t modified_of(::archive_entry* entry) {
    if (!archive_entry_mtime_is_set(entry)) {
        return platform::stamp_time({std::time(nullptr), 0});
    }
    return platform::stamp_time({archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)});
}

// A stranger's permission bits, but the user's own to read and write, and nobody else's to
// write or run as another.
platform::EntryState state_of(::archive_entry* entry, std::uint32_t owner_bits) {
    // The mask comes first, then the owner's bits. A file with 04777 becomes 0755, losing
    // set-user-id and the write bits of group and others; a file with 0000 becomes 0600. Folders
    // pass 0700 as `owner_bits`, so that one stored as 0644 becomes 0744 and can still be entered
    // when its contents are reached.
    platform::EntryState state;
    state.stamp.modified = modified_of(entry);
    state.accessed = state.stamp.modified;
    state.mode = (static_cast<std::uint32_t>(archive_entry_perm(entry)) & 0755) | owner_bits;
    return state;
}

// What `twins` remembers of a path: the spelling it was first seen with, and whether it is a
// folder, be it by an entry of its own or because something lies below it.
struct Named {
    QString exact;
    bool folder = false;
};

// A link is made last, once the archive's shape says where its bot begins and every link is
// known to stay inside it.
struct LinkSeen {
    // `climb` is how many levels the target goes up from the link's own folder; it is checked once
    // against the archive's top in write_link and again against the bot's top in `finish`. `entry`
    // is the name as the archive has it, kept for the failure report.
    QStringList parts;
    int climb = 0;
    QString entry;
    NativeName relative;
    NativeName target;
    std::int64_t modified = 0;
};

// A folder entry's metadata, held back until `finish`, because entries written into the folder
// later would change its time again. `depth` is the number of parts in its path.
struct FolderTime {
    NativeName relative;
    int depth = 0;
    platform::EntryState state;
};

class Unpacker {
public:
    // The reader, writer, markers, limits, progress and version store are all held by reference or
    // pointer, not copied: they must outlive the Unpacker.
    Unpacker(::archive* reader, writer::BotWriter& writer, const QStringList& markers,
             const ImportLimits& limits, Progress* progress, const records::VersionStore* versions)
        : reader_(reader),
          writer_(writer),
          markers_(markers),
          limits_(limits),
          progress_(progress),
          versions_(versions) {}

    // Every entry, until the end or the first that stops it.
    ImportFailure run(bool& cancelled);
    // For one call, after `run` has returned with neither a failure nor a stop. Fills `tops` with
    // a path for each bot, relative to the hidden folder; a single empty path means that the
    // folder itself is the bot.
    ImportFailure finish(std::vector<NativeName>& tops);
    // The bots left out for a damaged file, once `finish` knows where the bots begin.
    std::vector<DamagedBot>& damaged_bots() { return damaged_bots_; }
    // The records that came with the bots, by the bot's top folder (case_key).
    QHash<QString, records::FileTable>& travelled() { return travelled_; }

private:
    ImportFailure entry(::archive_entry* entry, const QString& name);
    ImportFailure twins(const QStringList& parts, bool folder, const QString& name);
    ImportFailure write_file(const NativeName& relative, ::archive_entry* entry,
                             const QString& name);
    ImportFailure write_link(const NativeName& relative, const QStringList& parts,
                             ::archive_entry* entry, const QString& name);
    ImportFailure make_links();
    ImportFailure tool_entry(::archive_entry* entry, const QStringList& parts, const QString& name);
    ImportFailure read_tool_file(::archive_entry* entry, const QString& name, qsizetype most,
                                 QByteArray& content);
    void report_read();

    ::archive* reader_;
    writer::BotWriter& writer_;
    const QStringList& markers_;
    const ImportLimits& limits_;
    Progress* progress_;
    const records::VersionStore* versions_;  // where the versions that came along are kept
    QHash<QString, records::FileTable> travelled_;
    struct Damaged {
        QStringList parts;  // of the entry
        ImportFailure failure;
    };
    // Entries whose content could not be read whole, in archive order. Their half-written files
    // stay in the hidden folder until it is removed; `finish` decides which bots they cost.
    std::vector<Damaged> damaged_;
    std::vector<DamagedBot> damaged_bots_;
    QHash<QString, Named> names_;  // every path and folder on the way, by case_key
    std::vector<LinkSeen> links_;
    std::vector<FolderTime> folders_;
    std::optional<QStringList> declared_;  // the tool's own list of the bots in its zip
    // The paths the layout is read from, in the order first seen: its bots are offered so.
    std::vector<LayoutEntry> layout_entries_;
    // Counts every header read, the tool's own entries and the archive's top included.
    std::uint64_t entries_ = 0;
    // Unpacked bytes over all entries so far, the tool's own files included, so that many small
    // files meet the same limit as one large one.
    std::uint64_t bytes_ = 0;
    // Archive bytes already passed to the progress, so that report_read adds only the difference.
    std::uint64_t reported_ = 0;
};

// The parts of an entry inside the tool's own folder at the zip's top; none for any other.
QStringList tool_folder_parts(const QString& name) {
    // Backslashes count as separators, and empty and "." parts drop out, so that `./T\a` and `T/a`
    // give the same two parts (T standing for kToolFolder). The result is compared and used as a
    // key, never as a path to write to, which is why the checks of split_entry_path are not needed
    // for it.
    QStringList parts;
    for (const QString& part : QString(name)
                                   .replace(QLatin1Char('\\'), QLatin1Char('/'))
                                   .split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part != QLatin1String(".")) {
            parts.append(part);
        }
    }
    return !parts.isEmpty() && parts.front() == QLatin1String(kToolFolder) ? parts : QStringList();
}

// `refused` is for what the archive is or holds, `failed` for what the system reported. `unpack`
// tells the two apart by `refusal` alone when it picks the outcome, so a system error must leave
// that at None.
ImportFailure refused(Refusal refusal, const QString& entry, const QString& detail = {}) {
    return {refusal, entry, detail, {}};
}

ImportFailure failed(std::error_code error, const QString& entry) {
    return {Refusal::None, entry, {}, error};
}

// A default ImportFailure means "go on": returning {} is success throughout, and each caller asks
// here before it continues.
bool stops(const ImportFailure& failure) {
    return failure.refusal != Refusal::None || static_cast<bool>(failure.error);
}

void Unpacker::report_read() {
    if (progress_ == nullptr) {
        return;
    }
    // Index -1 asks for the count at the filter nearest the source, that is, bytes of the archive
    // itself and not unpacked ones; this matches the total `unpack` sets from the file's size.
    // Only growth is reported, as the progress is advanced by an unsigned difference.
    const auto read =
        static_cast<std::uint64_t>(std::max<la_int64_t>(archive_filter_bytes(reader_, -1), 0));
    if (read > reported_) {
        progress_->advance(read - reported_);
        reported_ = read;
    }
}

ImportFailure Unpacker::run(bool& cancelled) {
    for (;;) {
        ::archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader_, &entry);
        if (status == ARCHIVE_EOF) {
            return {};
        }
        // A warning does not end the import: libarchive still delivers a usable entry with it.
        // Below that there is no entry to go on from, so the whole archive is refused, unlike
        // damage in one file's content.
        if (status < ARCHIVE_WARN) {
            return refused(Refusal::Corrupt, entry != nullptr ? entry_name(entry) : QString(),
                           library_text(reader_));
        }
        const QString name = entry_name(entry);
        if (ImportFailure failure = this->entry(entry, name); stops(failure)) {
            // A file whose content is damaged spoils only the bot it is in: the others of an
            // archive of several still come, and it is named (see finish).
            const QStringList parts = split_entry_path(name).parts;
            // Only damaged content is forgiven, and only below a folder: a damaged file at the
            // archive's top has no folder that could be left out in its place. Every other
            // refusal, such as a limit passed or a password, and every system error ends the
            // import at once.
            if (failure.refusal != Refusal::Corrupt || parts.size() < 2) {
                return failure;
            }
            damaged_.push_back({parts, std::move(failure)});
        }
        report_read();
        // Checked after the entry, since write_file returns without a failure when it is stopped
        // halfway; this is where such a stop becomes `cancelled`.
        if (progress_ != nullptr && progress_->stopped()) {
            cancelled = true;
            return {};
        }
    }
}

// The tool's own notes about the zip it wrote, read and never unpacked: the list of its bots,
// each bot's record, and the versions the records name (kept where they hold what their names
// say).
ImportFailure Unpacker::tool_entry(::archive_entry* entry, const QStringList& parts,
                                   const QString& name) {
    // A folder or link in the tool's folder is passed over, as is a file that matches none of the
    // places below; libarchive skips its unread content at the next header.
    if (archive_entry_filetype(entry) != AE_IFREG) {
        return {};
    }
    QByteArray content;
    if (parts.size() == 2 && parts.at(1) == QLatin1String(kBotList)) {
        // The list may take up to 1 MiB. One name stands on each line, and empty lines are
        // dropped. Once the list was read, `declared_` holds a value even if it names no bot,
        // which differs from an archive that brought no list.
        if (ImportFailure failure = read_tool_file(entry, name, 1 << 20, content); stops(failure)) {
            return failure;
        }
        declared_ = QString::fromUtf8(content).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } else if (parts.size() == 3 && parts.at(1) == QLatin1String(kRecordsFolder)) {
        if (ImportFailure failure = read_tool_file(entry, name, records::kMaxRecordBytes, content);
            stops(failure)) {
            return failure;
        }
        // Keyed the way Unpacked::record_of looks it up, by the case_key of a bot's top folder
        // name; a second record under the same key replaces the first.
        travelled_.insert(case_key(parts.at(2)), records::from_travelling_text(content));
    } else if (parts.size() == 3 && parts.at(1) == QLatin1String(kVersionsFolder) &&
               versions_ != nullptr) {
        // A version has no limit of its own beyond the one for the whole import; the minimum keeps
        // that from overflowing qsizetype where it is narrower than 64 bits.
        const qsizetype most = static_cast<qsizetype>(
            std::min<std::uint64_t>(limits_.bytes, std::numeric_limits<qsizetype>::max()));
        if (ImportFailure failure = read_tool_file(entry, name, most, content); stops(failure)) {
            return failure;
        }
        // Kept under the hash of what it holds: one whose name lies serves no record.
        static_cast<void>(versions_->keep(content));
    }
    return {};
}

// Collects the file in memory, at most `most` bytes. The limits are tested before the piece is
// appended, so `content` never grows past them; reaching a limit exactly is allowed.
ImportFailure Unpacker::read_tool_file(::archive_entry* entry, const QString& name, qsizetype most,
                                       QByteArray& content) {
    char buffer[1 << 14];
    for (;;) {
        const la_ssize_t got = archive_read_data(reader_, buffer, sizeof buffer);
        if (got == 0) {
            return {};
        }
        if (got < 0) {
            // Encryption of the content may come to light only on reading, so a failed read asks
            // for it before the archive is called corrupt.
            return refused(
                archive_entry_is_data_encrypted(entry) ? Refusal::Encrypted : Refusal::Corrupt,
                name, library_text(reader_));
        }
        bytes_ += static_cast<std::uint64_t>(got);
        if (content.size() + got > most || bytes_ > limits_.bytes) {
            return refused(Refusal::TooLarge, name);
        }
        content.append(buffer, got);
    }
}

// Walks the path from its top, one level at a time, because a clash can lie in a folder on the way
// as well as in the last name. For `bot/cfg/a` it looks up `bot`, `bot/cfg` and `bot/cfg/a`,
// recording those not yet known; everything but the last part is a folder by necessity.
ImportFailure Unpacker::twins(const QStringList& parts, bool folder, const QString& name) {
    QString exact;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        exact += (i == 0 ? QString() : QStringLiteral("/")) + parts.at(i);
        const bool last = i + 1 == parts.size();
        const QString key = case_key(exact);
        const auto seen = names_.constFind(key);
        if (seen == names_.cend()) {
            names_.insert(key, {exact, !last || folder});
            if (i < kLayoutLevels) {
                layout_entries_.push_back({parts.mid(0, i + 1), !last || folder});
            }
            continue;
        }
        // Two spellings with one key would fall together where the file system ignores case. After
        // `Bot/a`, the entry `bot/b` is refused at its first part, with `Bot` as the detail.
        if (seen->exact != exact) {
            return refused(Refusal::CaseTwin, name, seen->exact);
        }
        // A folder may be named more than once, or get its own entry after its contents: `bot/`
        // after `bot/a` passes. A file or link met a second time is refused, as is a path that is
        // a folder in one entry and something else in another.
        if (last && (!folder || !seen->folder)) {
            return refused(Refusal::Duplicate, name);
        }
    }
    return {};
}

// Sorts one entry to where it belongs, with the cheap checks on name, kind and claimed size first,
// so that nothing is created in the hidden folder for an entry refused by them.
ImportFailure Unpacker::entry(::archive_entry* entry, const QString& name) {
    // With the default limit the 100,000th entry still passes and the next one is refused.
    if (++entries_ > limits_.entries) {
        return refused(Refusal::TooManyEntries, name);
    }
    // Before all other checks and before `twins`: these entries never reach the disk as files, nor
    // do they count as part of the layout.
    if (const QStringList tool = tool_folder_parts(name); !tool.isEmpty()) {
        return tool_entry(entry, tool, name);
    }
    const EntryPath path = split_entry_path(name);
    if (path.refusal != Refusal::None) {
        return refused(path.refusal, name);
    }
    if (archive_entry_is_encrypted(entry)) {
        return refused(Refusal::Encrypted, name);
    }
    if (archive_entry_hardlink(entry) != nullptr) {
        return refused(Refusal::HardLink, name);
    }
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
        return refused(Refusal::Special, name);
    }
    if (path.parts.isEmpty()) {
        return {};  // the archive's top itself ("./")
    }
    // The size in the header is only a claim, used to refuse early: with 1.5 GiB unpacked and 600
    // MiB announced, the default 2 GiB would be passed, and no file is begun. write_file counts
    // the real bytes in any case. The max keeps a negative size from turning into a huge unsigned
    // one.
    if (type == AE_IFREG && archive_entry_size_is_set(entry) &&
        bytes_ + static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)) >
            limits_.bytes) {
        return refused(Refusal::TooLarge, name);
    }
    if (ImportFailure twin = twins(path.parts, type == AE_IFDIR, name); stops(twin)) {
        return twin;
    }
    const NativeName relative = native_of(path.parts);
    if (type == AE_IFDIR) {
        const platform::FolderCursor::Reached reached = writer_.reach(relative, true);
        if (reached.folder == nullptr) {
            return failed(reached.error, name);
        }
        // The folder exists from here on, but its time and mode wait for `finish`.
        folders_.push_back({relative, static_cast<int>(path.parts.size()), state_of(entry, 0700)});
        return {};
    }
    if (type == AE_IFLNK) {
        return write_link(relative, path.parts, entry, name);
    }
    return write_file(relative, entry, name);
}

ImportFailure Unpacker::write_file(const NativeName& relative, ::archive_entry* entry,
                                   const QString& name) {
    // Archives need not list a folder before its files, or at all, so the folders on the way are
    // made as needed.
    const platform::FolderCursor::Reached reached =
        writer_.reach(platform::parent_of(relative), true);
    if (reached.folder == nullptr) {
        return failed(reached.error, name);
    }
    platform::Result<platform::OutFile> out =
        reached.folder->create_file(platform::name_of(relative));
    if (!out) {
        // A name already on the disk is reported as a duplicate: the file system may take two
        // names for one that `twins` held apart.
        return out.error == std::errc::file_exists ? refused(Refusal::Duplicate, name)
                                                   : failed(out.error, name);
    }
    // The ratio is measured per entry, from the archive position at which this one's content
    // starts.
    const auto packed_from = static_cast<std::uint64_t>(archive_filter_bytes(reader_, -1));
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    std::uint64_t produced = 0;
    for (;;) {
        const la_ssize_t got = archive_read_data(reader_, buffer.get(), kChunk);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (archive_entry_is_data_encrypted(entry)) {
                return refused(Refusal::Encrypted, name);
            }
            return refused(Refusal::Corrupt, name, library_text(reader_));
        }
        produced += static_cast<std::uint64_t>(got);
        bytes_ += static_cast<std::uint64_t>(got);
        if (bytes_ > limits_.bytes) {
            return refused(Refusal::TooLarge, name);
        }
        const auto packed =
            static_cast<std::uint64_t>(archive_filter_bytes(reader_, -1)) - packed_from;
        // The read-ahead allowance keeps small, well-packed files from being refused when their
        // packed bytes were taken in before `packed_from` was read. With the default ratio of
        // 1,000 and no further archive bytes read, up to 65,536,000 bytes may come out; 10,000
        // more packed bytes raise that to 75,536,000.
        if (produced > limits_.ratio * (packed + kReadAhead)) {
            return refused(Refusal::Bomb, name);
        }
        if (std::error_code error =
                platform::write_piece(*out, buffer.get(), static_cast<std::size_t>(got))) {
            return failed(error, name);
        }
        report_read();
        if (progress_ != nullptr && progress_->stopped()) {
            return {};  // the caller sees the stop
        }
    }
    // After the last write, since each write would set the modification time anew.
    if (std::error_code error = out->take_metadata(state_of(entry, 0600))) {
        return failed(error, name);
    }
    if (platform::kFlushEachFile) {
        if (std::error_code error = out->flush()) {  // on the disk before its bot takes a name
            return failed(error, name);
        }
    }
    return {};
}

ImportFailure Unpacker::write_link(const NativeName& relative, const QStringList& parts,
                                   ::archive_entry* entry, const QString& name) {
    const QString target = entry_link_target(entry);
    const int climb = link_climb(target);
    // A first check, while the bot's place is still unknown: the link must stay within the
    // archive. `bot/cfg/l` has three parts and may climb two levels, to the archive's top. A
    // negative climb is refused whatever the link's depth.
    if (climb < 0 || climb > static_cast<int>(parts.size()) - 1) {
        return refused(Refusal::LinkOutside, name);
    }
    links_.push_back(
        {parts, climb, name, relative, platform::to_path(target).native(), modified_of(entry)});
    return {};
}

// Runs after all files are written, so that no file of the archive can be written through a link
// that the same archive brought.
ImportFailure Unpacker::make_links() {
    for (const LinkSeen& link : links_) {
        const platform::FolderCursor::Reached reached =
            writer_.reach(platform::parent_of(link.relative), true);
        if (reached.folder == nullptr) {
            return failed(reached.error, link.entry);
        }
        if (std::error_code error = reached.folder->make_link(platform::name_of(link.relative),
                                                              link.target, link.modified)) {
            // The name can be taken although `twins` let it pass: with a link `a` followed by a
            // file `a/b`, the file had `a` made as a folder before the link's turn came.
            return error == std::errc::file_exists ? refused(Refusal::Duplicate, link.entry)
                                                   : failed(error, link.entry);
        }
    }
    return {};
}

ImportFailure Unpacker::finish(std::vector<NativeName>& tops) {
    // Paths are recorded only by `twins`, so an archive with nothing but its top entry or the
    // tool's own folder counts as empty too.
    if (names_.isEmpty()) {
        return refused(Refusal::Empty, {});
    }
    BotLayout layout = read_layout(layout_entries_, markers_, declared_);
    if (!layout.read) {
        return refused(Refusal::NoBot, {}, listed_names(layout.seen));
    }
    if (!damaged_.empty()) {
        // When the archive's whole content is one bot, there is no other bot to save, and the
        // first damage refuses the import.
        if (layout.loose) {
            return damaged_.front().failure;
        }
        QList<QStringList> whole;
        for (const QStringList& bot : std::as_const(layout.bots)) {
            // A damaged entry belongs to a bot if its path begins with the bot's. With the bot at
            // `set/alpha`, the entry `set/alpha/x.cfg` is cut to its first two parts and matches.
            // Damage outside every bot's folder keeps none of them out.
            const auto damage = std::find_if(
                damaged_.cbegin(), damaged_.cend(),
                [&bot](const Damaged& damaged) { return damaged.parts.mid(0, bot.size()) == bot; });
            if (damage == damaged_.cend()) {
                whole.append(bot);
            } else {
                damaged_bots_.push_back({bot.constLast(), damage->failure});
            }
        }
        if (whole.isEmpty()) {
            return damaged_.front().failure;
        }
        // Only the whole bots go on to `tops`; the files of the others are never placed and
        // disappear with the hidden folder.
        layout.bots = whole;
    }
    // Below the folder that becomes a bot, a link climbs that many levels less before it
    // leaves it.
    const int below_top = layout.depth();
    // All links are checked before the first is made. With bots one level down, `bot/cfg/l` may
    // now climb 3 - 1 - 1 = 1 level: `../x` stays in the bot, while `../../x`, which write_link
    // let pass, is refused. A link lying beside the bots, with one part, gets a bound of -1 and is
    // refused even if it does not climb.
    for (const LinkSeen& link : links_) {
        if (link.climb > static_cast<int>(link.parts.size()) - 1 - below_top) {
            return refused(Refusal::LinkOutside, link.entry);
        }
    }
    if (ImportFailure failure = make_links(); stops(failure)) {
        return failure;
    }
    // A folder's time is the last thing it takes: every entry made in it moved it.
    std::stable_sort(folders_.begin(), folders_.end(),
                     [](const FolderTime& a, const FolderTime& b) { return a.depth > b.depth; });
    for (const FolderTime& folder : folders_) {
        const platform::FolderCursor::Reached reached = writer_.reach(folder.relative, false);
        if (reached.folder == nullptr) {
            return failed(reached.error, platform::name_text(folder.relative));
        }
        if (std::error_code error = reached.folder->take_metadata(folder.state)) {
            return failed(error, platform::name_text(folder.relative));
        }
    }
    if (!layout.loose) {
        for (const QStringList& bot : layout.bots) {
            tops.push_back(native_of(bot));
        }
    } else {
        // The hidden folder itself becomes the bot here and has no entry to take its metadata
        // from, so it gets the present time and ordinary folder permissions.
        platform::EntryState state;
        state.stamp.modified = platform::stamp_time({std::time(nullptr), 0});
        state.accessed = state.stamp.modified;
        state.mode = 0755;
        if (std::error_code error = writer_.folder().take_metadata(state)) {
            return failed(error, {});
        }
        tops.emplace_back();
    }
    return {};
}

}  // namespace

Unpacked::Unpacked(fs::path root, const records::WorkFolders& work, QString archive_name)
    : root_(std::move(root)), work_(&work), archive_name_(std::move(archive_name)) {}

// `folder_` is exchanged, not merely moved, because the destructor goes by it: the object moved
// from must be left with an empty name, or it would remove the folder now owned by the new one.
Unpacked::Unpacked(Unpacked&& other) noexcept
    : root_(std::move(other.root_)),
      work_(other.work_),
      folder_(std::exchange(other.folder_, {})),
      tops_(std::move(other.tops_)),
      travelled_(std::move(other.travelled_)),
      damaged_(std::move(other.damaged_)),
      archive_name_(std::move(other.archive_name_)),
      flushed_(other.flushed_) {}

Unpacked::~Unpacked() {
    if (!folder_.empty()) {
        drop_folder();
    }
}

void Unpacked::drop_folder() {
    // The folder goes before its note is released, so that a run cut short between the two still
    // has the note to find it by.
    platform::remove_tree_ignoring_errors(root_ / folder_);
    work_->release(root_, folder_);
    folder_.clear();
}

// The pointer leads into this object's own table and must not be used after it is gone. An index
// past the last bot throws, here as in offered_name and `place`.
const records::FileTable* Unpacked::record_of(std::size_t bot) const {
    const NativeName& top = tops_.at(bot);
    if (top.empty() || platform::name_of(top) != top) {
        return nullptr;  // only a bot at the zip's top: the tool's own zips put them there
    }
    const auto found = travelled_.constFind(case_key(platform::name_text(top)));
    return found != travelled_.cend() ? &*found : nullptr;
}

QString Unpacked::offered_name(std::size_t bot) const {
    return tops_.at(bot).empty() ? archive_name_
                                 : platform::name_text(platform::name_of(tops_.at(bot)));
}

// May be called once for each bot. On an error the hidden folder is still owned and the bot still
// in it, so the caller can try again with another name.
std::error_code Unpacked::place(std::size_t bot, const NativeName& name) {
    if (folder_.empty()) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    const platform::Result<platform::Folder> root = platform::Folder::open(root_);
    if (!root) {
        return root.error;
    }
    // What was unpacked is on the disk before a bot of it takes a name; the name once placed.
    platform::Flushes flushes;
    flushes.add(*root);
    // Needed once for the whole folder, not for each bot: placing a bot writes no new content into
    // it.
    if (!flushed_) {
        flushes.flush();
        flushed_ = true;
    }
    // Runs on each return from here on, failed attempts included.
    const auto named = qScopeGuard([&flushes] { flushes.flush(); });
    if (tops_.at(bot).empty()) {
        std::error_code error = root->rename(folder_, name);
        // The folder now has the bot's name and is no longer a hidden one: its note is released,
        // and the empty name keeps the destructor from removing the bot just placed.
        if (!error) {
            work_->release(root_, folder_);
            folder_.clear();
        }
        return error;
    }
    const platform::Result<platform::Folder> folder = root->open_folder(folder_);
    if (!folder) {
        return folder.error;
    }
    // The bot may lie below a folder around it: reached one name at a time, never through a link.
    platform::FolderCursor cursor(*folder);
    const platform::FolderCursor::Reached around = cursor.reach(platform::parent_of(tops_.at(bot)));
    if (around.folder == nullptr) {
        return around.error;
    }
    const NativeName top = platform::name_of(tops_.at(bot));
    // A folder moved to another parent changes its ".." and with it its own time: the time
    // the archive gave it is put back.
    const platform::EntryState unpacked = around.folder->state(top);
    if (std::error_code error = around.folder->move_to(top, *root, name)) {
        return error;
    }
    // The bot is already in place at this point, so failing to restore its time is not reported as
    // a failure to place it.
    if (const platform::Result<platform::Folder> placed = root->open_folder(name)) {
        static_cast<void>(placed->take_metadata(unpacked));
    }
    return {};
}

namespace {

// The archive's file name without its archive endings, for an archive whose content is one bot.
QString archive_base_name(const fs::path& archive) {
    // At most one ending is taken off, whatever its case: `Alpha.TAR.GZ` gives `Alpha`. Without
    // the break `alpha.tar.zip` would lose both endings, as `.tar` comes after `.zip` in the list;
    // with it, `alpha.tar` remains.
    QString name = platform::to_qstring(archive.filename());
    for (const char* ending :
         {".tar.gz", ".tar.bz2", ".tar.xz", ".tgz", ".zip", ".7z", ".rar", ".tar"}) {
        if (name.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) {
            name.chop(static_cast<qsizetype>(std::strlen(ending)));
            break;
        }
    }
    return name;
}

}  // namespace

UnpackResult unpack(const fs::path& root, const fs::path& archive, const QStringList& markers,
                    const records::WorkFolders& work, const ImportLimits& limits,
                    Progress* progress, const records::VersionStore* versions) {
    // The outcome starts as Failed, so the returns for a missing library or a system error set
    // only the failure. The library is asked for before the first call into it.
    UnpackResult result;
    if (QString missing = platform::library_failure(platform::OptionalLibrary::Archive);
        !missing.isEmpty()) {
        result.failure.detail = std::move(missing);
        return result;
    }
    platform::Result<platform::InFile> file = open_regular_file(archive);
    if (!file) {
        result.failure = failed(file.error, {});
        return result;
    }
    // Looked up before the file is moved into `source`, after which it can no longer be read here.
    const std::optional<std::string> charset = unflagged_names_charset(*file);
    ArchiveSource source(std::move(*file));
    if (progress != nullptr) {
        progress->set_total(source.size());
        progress->count_bytes();
    }
    const ArchiveText text;
    // Declared after `source` and thus destroyed before it: the reader draws its bytes from the
    // source and must not outlive it.
    Reader reader = make_reader();
    if (charset) {
        // Names without the zip's UTF-8 flag, read as their maker wrote them.
        archive_read_set_format_option(reader.get(), "zip", "hdrcharset", charset->c_str());
    }
    if (source.open(reader.get()) != ARCHIVE_OK) {
        result.outcome = UnpackOutcome::Refused;
        result.failure = refused(Refusal::Corrupt, {}, library_text(reader.get()));
        return result;
    }
    Unpacked unpacked(root, work, archive_base_name(archive));
    ImportFailure failure;
    bool cancelled = false;
    {
        // The writer and the unpacker live only in this block, so both are gone before the returns
        // below let `unpacked` remove the folder or hand it on.
        std::error_code error;
        const std::optional<NativeName> folder = work.reserve(root, &error);
        if (!folder) {
            result.failure = failed(error, {});
            return result;
        }
        platform::Result<writer::BotWriter> writer = writer::BotWriter::create(root, *folder);
        if (!writer) {
            // Until `unpacked` takes over the folder a few lines below, the reservation has to be
            // given back by hand.
            work.release(root, *folder);
            result.failure = failed(writer.error, {});
            return result;
        }
        work.made(root, *folder, writer->identity());
        unpacked.folder_ = *folder;  // from here on, it goes unless it is handed on whole
        Unpacker unpacker(reader.get(), *writer, markers, limits, progress, versions);
        failure = unpacker.run(cancelled);
        // The stop is asked for once more, as it may have come after the last look in `run`; links
        // and folder times are then not begun.
        if (!stops(failure) && !cancelled && !(progress != nullptr && progress->stopped())) {
            failure = unpacker.finish(unpacked.tops_);
            unpacked.travelled_ = std::move(unpacker.travelled());
            unpacked.damaged_ = std::move(unpacker.damaged_bots());
        }
    }
    // A stop outranks a failure: if both happened, the caller hears only of the cancelling. On
    // this return and the next, the destructor of `unpacked` clears the root.
    if (cancelled || (progress != nullptr && progress->stopped())) {
        result.outcome = UnpackOutcome::Cancelled;
        return result;
    }
    if (stops(failure)) {
        result.outcome =
            failure.refusal != Refusal::None ? UnpackOutcome::Refused : UnpackOutcome::Failed;
        result.failure = std::move(failure);
        return result;
    }
    result.outcome = UnpackOutcome::Unpacked;
    // The move hands over the folder's ownership; the local object is left with an empty `folder_`
    // and removes nothing when it goes.
    result.unpacked.emplace(std::move(unpacked));
    return result;
}

}  // namespace morvane::archive
