/*
 * Exports the named bot folders of a root into one zip, which takes the target's name only when it
 * is complete. `export_bots` opens the root and the target's folder, creates a temporary beside
 * the target and passes the bots one by one to `export_bot`, where a `BotWalk` turns the folder
 * tree into zip headers and data. The bytes libarchive produces come back through `write_to_file`
 * into the `ZipSink`, whose `broken` flag both the walk and `export_bots` must look at, since
 * libarchive is not told of a failed write. The bot list and the caller's files go in last, before
 * the zip is closed, flushed and renamed.
 */
#include "archive/archive_export.h"

#include <archive.h>
#include <archive_entry.h>

#include <ctime>
#include <memory>
#include <optional>

#include "archive/archive_text.h"
#include "archive/bot_layout.h"
#include "names/windows_names.h"
#include "platform/folder.h"
#include "platform/folder_cursor.h"
#include "platform/in_use.h"
#include "platform/optional_library.h"
#include "platform/path_text.h"
#include "platform/tree_copy.h"
#include "platform/tree_walk.h"
#include "writer/bot_writer.h"
#include "writer/journal.h"

namespace morvane::archive {

namespace fs = std::filesystem;

namespace {

using platform::EntryKind;
using platform::Folder;
using platform::NativeName;
using platform::Result;
using platform::WalkLevel;

struct WriterFree {
    void operator()(::archive* writer) const { archive_write_free(writer); }
};
struct EntryFree {
    void operator()(::archive_entry* entry) const { archive_entry_free(entry); }
};
using Entry = std::unique_ptr<::archive_entry, EntryFree>;

// The zip being written beside its target under a name of its own (written down first, so that
// a run cut short leaves nothing), and why writing it failed where it did: the disk's reason is
// the zip's, never that of the bot's file being read into it at the moment.
struct ZipSink {
    std::filesystem::path temporary;
    // Empty before the file is created and again once it is closed.
    std::optional<platform::OutFile> file;
    std::error_code error;
    bool broken = false;  // a write failed: nothing more goes into the file

    // The first reason is the one kept; a later failure does not replace it.
    void failed(std::error_code why) {
        broken = true;
        if (!error) {
            error = why;
        }
    }
};

// A write that fails is taken as done for libarchive, which ends its entry's compression only
// where no write failed (it would keep the deflater's memory otherwise); the walk stops at the
// failure it keeps, and the zip is thrown away.
la_ssize_t write_to_file(::archive*, void* sink, const void* data, std::size_t size) {
    auto* zip = static_cast<ZipSink*>(sink);
    // After one failed piece all later ones are dropped, so nothing is written behind a gap.
    if (!zip->broken) {
        if (std::error_code error =
                platform::write_piece(*zip->file, static_cast<const char*>(data), size)) {
            zip->failed(error);
        }
    }
    return static_cast<la_ssize_t>(size);
}

// The text belongs to the writer, so it is copied here and has to be asked for before the writer
// is freed. Without an error it is null, which gives an empty string.
QString library_text(::archive* writer) {
    const char* text = archive_error_string(writer);
    return text != nullptr ? QString::fromLocal8Bit(text) : QString();
}

// Zip names use "/" whatever the system's separator.
QString zip_name(const QString& bot, const NativeName& relative) {
    // An empty `relative` names the bot's own folder: bot "a" gives "a/", and "sub\x.lua" in it
    // gives "a/sub/x.lua".
    QString name = bot + QLatin1Char('/') + platform::name_text(relative);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

void set_times_and_mode(::archive_entry* entry, const platform::EntryState& state, unsigned type) {
    const platform::UnixTime modified = platform::unix_time(state.stamp.modified);
    archive_entry_set_mtime(entry, modified.seconds, static_cast<long>(modified.nanoseconds));
    archive_entry_set_filetype(entry, type);
    const std::uint32_t fallback = type == AE_IFDIR ? 0755 : 0644;
    // A mode of 0 counts as not known and takes the fallback. The mask drops the file type bits,
    // which are set apart above: 0100640 becomes 0640. A folder of 0600 then becomes 0711 by the
    // next step.
    std::uint32_t mode = state.mode != 0 ? (state.mode & 07777) : fallback;
    if (type == AE_IFDIR && (mode & 0111) == 0) {
        mode |= 0111;  // Windows gives a folder no search bits: without them it opens nowhere
    }
    archive_entry_set_perm(entry, static_cast<__LA_MODE_T>(mode));  // 16 bits on Windows
}

// A file in the tool's own folder of the zip.
bool add_tool_file(::archive* writer, const QString& name, const QByteArray& content) {
    const Entry entry(archive_entry_new());
    set_entry_name(entry.get(), QStringLiteral("%1/%2").arg(QLatin1String(kToolFolder), name));
    platform::EntryState state;
    state.stamp.modified = platform::stamp_time({std::time(nullptr), 0});
    set_times_and_mode(entry.get(), state, AE_IFREG);
    // The size has to be in the entry before its header is written; the data that follows is held
    // to it.
    archive_entry_set_size(entry.get(), content.size());
    // libarchive's codes fall as they get worse (OK 0, WARN -20, FAILED -25, FATAL -30), so a
    // header written with a mere warning passes. The data must go in whole: a short count is a
    // failure too.
    return archive_write_header(writer, entry.get()) >= ARCHIVE_WARN &&
           archive_write_data(writer, content.constData(),
                              static_cast<std::size_t>(content.size())) == content.size();
}

// The list of the zip's bots, then the caller's files: a bot that holds none of the template's
// names (an empty one, a bot of the user's own files) still comes back as a bot.
bool add_tool_files(::archive* writer, const std::vector<fs::path>& names,
                    const std::vector<ToolFile>& tool_files) {
    // One UTF-8 name per line, the last one ended as well: bots "a" and "b" give "a\nb\n".
    QByteArray list;
    for (const fs::path& name : names) {
        list += platform::to_qstring(name).toUtf8() + '\n';
    }
    if (!add_tool_file(writer, QLatin1String(kBotList), list)) {
        return false;
    }
    for (const ToolFile& file : tool_files) {
        // The content is asked for only now, after the bots are in the zip. A file without content
        // is left out and does not fail the export.
        const std::optional<QByteArray> content = file.content();
        if (content && !add_tool_file(writer, file.name, *content)) {
            return false;
        }
    }
    return true;
}

// The visitor `walk_tree` drives over one bot. `enter` writes a folder's files and links and
// leaves its subfolders in `pending`; `open` writes a subfolder's own header. A false return stops
// the walk: a failure has by then been put in `result_`, while a stop asked for by the user leaves
// it at Written, which is how `export_bot` tells the two apart.
class BotWalk {
public:
    BotWalk(::archive* writer, const ZipSink& zip, QString bot, Progress* progress)
        : writer_(writer), zip_(zip), bot_(std::move(bot)), progress_(progress) {}

    bool enter(WalkLevel<1>& level) {
        if (result_.outcome != ExportOutcome::Written) {
            return false;
        }
        for (const platform::FolderEntry& entry : level.folders[0].list().entries) {
            if (progress_ != nullptr && progress_->stopped()) {
                return false;
            }
            // The tool's own temporaries in a bot are no part of it.
            if (names::is_reserved_name(platform::name_text(entry.name))) {
                continue;
            }
            // Plain joining: `level.relative` has to be empty or end in a separator.
            const NativeName relative = level.relative + entry.name;
            switch (entry.kind) {
                case EntryKind::Folder:
                    level.pending.push_back(entry.name);
                    break;
                case EntryKind::File:
                    if (!add_file(level.folders[0], entry.name, relative)) {
                        return false;
                    }
                    break;
                case EntryKind::Link:
                    if (!add_link(level.folders[0], entry.name, relative)) {
                        return false;
                    }
                    break;
                default:
                    // An entry that is no folder, file or link fails the bot, rather than being
                    // missing from the zip without a word.
                    return fail(relative, std::make_error_code(std::errc::not_supported));
            }
        }
        return true;
    }

    bool open(WalkLevel<1>& parent, const NativeName& name, WalkLevel<1>& child) {
        Result<Folder> folder = parent.folders[0].open_folder(name);
        const NativeName relative = parent.relative + name;
        if (!folder) {
            return fail(relative, folder.error);
        }
        // The trailing separator makes the name a folder's in the zip. Each folder gets an entry
        // of its own, so empty ones are kept too. The state is read before the folder is moved
        // into `child`.
        if (!add_header(relative + platform::kSeparator, folder->own_state(), AE_IFDIR)) {
            return false;
        }
        child.folders[0] = std::move(*folder);
        return true;
    }

    void leave(WalkLevel<1>&, WalkLevel<1>*) {}

    // Writes one entry's header; a file's data must follow before the next header. No size is set
    // for files here, so what is then read decides it. A link has no data step: its target must be
    // in the entry before the header is written.
    bool add_header(const NativeName& relative, const platform::EntryState& state, unsigned type,
                    const QString& link = {}) {
        const Entry entry(archive_entry_new());
        set_entry_name(entry.get(), zip_name(bot_, relative));
        set_times_and_mode(entry.get(), state, type);
        if (type == AE_IFLNK) {
            set_entry_link_target(entry.get(), link);
        }
        if (archive_write_header(writer_, entry.get()) < ARCHIVE_WARN) {
            return fail(relative, {}, library_text(writer_));
        }
        return true;
    }

    ExportResult& result() { return result_; }

private:
    bool add_file(const Folder& folder, const NativeName& name, const NativeName& relative) {
        // Opened before the header is written, so a file that cannot be opened leaves no entry
        // behind, and the times and mode are those of the very file that is read.
        Result<platform::InFile> file = folder.open_file(name);
        if (!file) {
            return fail(relative, file.error);
        }
        if (!add_header(relative, file->state(), AE_IFREG)) {
            return false;
        }
        const std::error_code error =
            platform::read_pieces(*file, [this](const char* data, std::size_t size) {
                // `archive_write_data` alone would not show a full disk, because `write_to_file`
                // reports each piece as written; hence the look at the sink. The error made here
                // serves to stop the reading: `export_bots` puts the sink's own reason in its
                // place.
                return archive_write_data(writer_, data, size) < 0 || zip_failed()
                           ? std::make_error_code(std::errc::io_error)
                           : std::error_code{};
            });
        if (error) {
            return fail(relative, error, library_text(writer_));
        }
        if (progress_ != nullptr) {
            progress_->advance();
        }
        return true;
    }

    // The link is stored as a link, with its target as text; what it points to is not read.
    bool add_link(const Folder& folder, const NativeName& name, const NativeName& relative) {
        const Result<std::string> target = folder.link_target(name);
        if (!target) {
            return fail(relative, target.error);
        }
        return add_header(
            relative, folder.state(name), AE_IFLNK,
            platform::name_text(
                platform::from_native_bytes(QByteArray::fromStdString(*target)).native()));
    }

    // Returns false so that a caller can record the failure and stop the walk in one statement.
    bool fail(const NativeName& relative, std::error_code error, const QString& detail = {}) {
        result_ = {ExportOutcome::Failed, zip_name(bot_, relative), error, detail};
        return false;
    }

    bool zip_failed() const { return zip_.broken; }

    ::archive* writer_;
    const ZipSink& zip_;
    QString bot_;
    Progress* progress_;
    ExportResult result_{ExportOutcome::Written, {}, {}, {}};
};

ExportResult export_bot(::archive* writer, const ZipSink& zip, const Folder& root,
                        const fs::path& name, Progress* progress) {
    const QString bot = platform::to_qstring(name);
    // A bot that is itself a link to a folder is that folder, as everywhere else.
    Result<Folder> folder = root.open_folder(name.native(), platform::Links::Followed);
    if (!folder) {
        return {ExportOutcome::Failed, bot, folder.error, {}};
    }
    BotWalk walk(writer, zip, bot, progress);
    // The walk opens only what lies below the bot, so the bot's own folder entry is written here,
    // and first.
    if (!walk.add_header({}, folder->own_state(), AE_IFDIR)) {
        return walk.result();
    }
    WalkLevel<1> top;
    top.folders[0] = std::move(*folder);
    // A walk that ended early with the result still at Written was either stopped by the user or
    // failed without `BotWalk` recording why.
    if (!platform::walk_tree(std::move(top), walk) &&
        walk.result().outcome == ExportOutcome::Written) {
        return {progress != nullptr && progress->stopped() ? ExportOutcome::Cancelled
                                                           : ExportOutcome::Failed,
                bot,
                std::make_error_code(std::errc::no_such_file_or_directory),
                {}};
    }
    return walk.result();
}

}  // namespace

ExportResult export_bots(const fs::path& root, const std::vector<fs::path>& names,
                         const fs::path& target, const fs::path& journals, Progress* progress,
                         const std::vector<ToolFile>& tool_files) {
    // Comes before the first libarchive call and before anything is created on disk.
    if (QString missing = platform::library_failure(platform::OptionalLibrary::Archive);
        !missing.isEmpty()) {
        return {ExportOutcome::Failed, {}, {}, std::move(missing)};
    }
    const Result<Folder> root_folder = Folder::open(root);
    if (!root_folder) {
        return {ExportOutcome::Failed, {}, root_folder.error, {}};
    }
    if (progress != nullptr) {
        std::size_t files = 0;
        for (const fs::path& name : names) {
            // A bot that cannot be opened adds nothing to the total; `export_bot` reports it when
            // its turn comes. Progress then advances once per file, not for folders, links or the
            // tool's files.
            if (Result<Folder> bot =
                    root_folder->open_folder(name.native(), platform::Links::Followed)) {
                files += platform::count_files(*bot);
            }
        }
        progress->set_total(files);
    }
    const QString zip_text = platform::to_qstring(target);
    const platform::Result<Folder> target_folder = Folder::open(target.parent_path());
    if (!target_folder) {
        return {ExportOutcome::Failed, zip_text, target_folder.error, {}};
    }
    writer::Journal journal(journals);
    ZipSink zip;
    // In the target's own folder, so that the last step is a rename within one folder and not a
    // copy between disks.
    zip.temporary =
        target.parent_path() / fs::path(target.filename().native() + writer::temporary_name());
    // The system's reason wins over libarchive's text, which is passed on only where there is no
    // such reason.
    const auto zip_failed = [&](const QString& library) {
        if (zip.file) {
            zip.file.reset();
            platform::remove_file(zip.temporary);
            journal.settled(zip.temporary);
        }
        // Another program holding the old zip (Windows) is said as such, not as "access denied".
        if (!platform::held_files({target}).empty()) {
            zip.error = platform::in_use_error();
        }
        return ExportResult{ExportOutcome::Failed, zip_text, zip.error,
                            zip.error ? QString() : library};
    };
    // No file exists yet, so there is nothing to remove and the plain return is enough.
    if (!journal.spare(zip.temporary)) {
        return {ExportOutcome::Failed, {}, std::make_error_code(std::errc::io_error), {}};
    }
    Result<platform::OutFile> made = target_folder->create_file(zip.temporary.filename().native());
    if (!made) {
        journal.settled(zip.temporary);
        zip.error = made.error;
        return zip_failed({});
    }
    zip.file.emplace(std::move(*made));
    const ArchiveText text;
    const std::unique_ptr<::archive, WriterFree> writer(archive_write_new());
    archive_write_set_format_zip(writer.get());
    archive_write_set_format_option(writer.get(), "zip", "hdrcharset", "UTF-8");
    // Without this libarchive pads the last block to its full 10240 bytes: a zip of 10250 bytes
    // would end at 20480.
    archive_write_set_bytes_in_last_block(writer.get(), 1);
    // The writer keeps the address of `zip`, which is therefore declared before it and outlives
    // it. No open, close or free callback is given: the file stays this function's to close.
    if (archive_write_open2(writer.get(), &zip, nullptr, &write_to_file, nullptr, nullptr) !=
        ARCHIVE_OK) {
        return zip_failed(library_text(writer.get()));
    }
    for (const fs::path& name : names) {
        // The first bot that fails or is cancelled ends the whole export; no zip with only some of
        // the bots is left as the target.
        ExportResult bot = export_bot(writer.get(), zip, *root_folder, name, progress);
        if (bot.outcome != ExportOutcome::Written) {
            // Where writing the zip failed, it is the zip that could not be written.
            if (zip.broken) {
                return zip_failed({});
            }
            zip_failed({});
            return bot;
        }
    }
    // The order matters: closing writes the zip's directory, so the tool's files must be in before
    // it, and `broken` is read after it, since a write that fails during the close still counts as
    // done for libarchive.
    if (!add_tool_files(writer.get(), names, tool_files) ||
        archive_write_close(writer.get()) != ARCHIVE_OK || zip.broken) {
        return zip_failed(library_text(writer.get()));
    }
    // The user's own file, as any program saves one: readable by others as a document is, on the
    // disk whole before it takes the target's name, and the old one as it was until then.
    platform::EntryState state;
    state.stamp.modified = platform::stamp_time({std::time(nullptr), 0});
    state.accessed = state.stamp.modified;
    state.mode = 0644;
    // Set before the flush, so that the flush covers the times and mode as well.
    if (std::error_code error = zip.file->take_metadata(state)) {
        zip.failed(error);
        return zip_failed({});
    }
    if (std::error_code error = zip.file->flush()) {
        zip.failed(error);
        return zip_failed({});
    }
    // Closed before the rename, which Windows can refuse for a file still held open.
    zip.file.reset();
    // `zip_failed` removes the temporary only while `zip.file` is set, and it is closed by now, so
    // this branch does its own clean-up.
    if (std::error_code error = platform::replace_file(zip.temporary, target)) {
        zip.file.reset();
        platform::remove_file(zip.temporary);
        journal.settled(zip.temporary);
        zip.error = error;
        if (!platform::held_files({target}).empty()) {
            zip.error = platform::in_use_error();
        }
        return {ExportOutcome::Failed, zip_text, zip.error, {}};
    }
    // Settled only once the temporary's name is gone, so that a run cut short before this still
    // has it written down.
    journal.settled(zip.temporary);
    platform::Flushes flushes;
    // The new name is a change to the folder, not to the file, so the folder is flushed too. The
    // zip is in place by then, and the outcome is Written whatever comes of it.
    flushes.add(*target_folder);
    flushes.flush();
    return {ExportOutcome::Written, {}, {}, {}};
}

}  // namespace morvane::archive
