#include "bots/bot_undo.h"

#include <algorithm>
#include <variant>

#include "bots/template_update.h"
#include "content_hash.h"
#include "platform/file_ops.h"
#include "platform/folder_cursor.h"
#include "platform/path_text.h"
#include "writer/bot_writer.h"
#include "writer/journal.h"

namespace morvane::bots {

namespace fs = std::filesystem;
using Outcome = UndoneFile::Outcome;
using records::ChangedFile;

namespace {

bool is_gone(const std::error_code& error) {
    return writer::is_not_the_bot(error) || error == std::errc::no_such_file_or_directory ||
           error == std::errc::not_a_directory;
}

// What a write the writer refused means for the file's undo.
Outcome refused(writer::Written written) {
    switch (written) {
        case writer::Written::ChangedMeanwhile:
        case writer::Written::Present:
        case writer::Written::ReadOnly:
            return Outcome::Changed;
        default:
            return Outcome::Failed;
    }
}

Outcome from_trash(platform::RestoreOutcome restored) {
    switch (restored) {
        case platform::RestoreOutcome::Restored:
        case platform::RestoreOutcome::AlreadyBack:
            return Outcome::Back;
        case platform::RestoreOutcome::NameTaken:
            return Outcome::NameTaken;
        case platform::RestoreOutcome::NotInTrash:
            return Outcome::NotInTrash;
        case platform::RestoreOutcome::Failed:
            break;
    }
    return Outcome::Failed;
}

// The entry with `part` holding what is left to undo: what a stop did not reach (the oldest),
// then what failed, to be tried again by the next Ctrl+Z; nullopt where nothing is left.
template <typename T>
std::optional<records::UndoEntry> left_to_undo(const records::UndoEntry& entry,
                                               std::vector<T> records::UndoEntry::*part,
                                               std::size_t done, const std::vector<T>& failed) {
    const std::vector<T>& all = entry.*part;
    std::vector<T> left(all.begin(), all.end() - static_cast<std::ptrdiff_t>(done));
    left.insert(left.end(), failed.rbegin(), failed.rend());  // undone newest first
    if (left.empty()) {
        return std::nullopt;
    }
    records::UndoEntry rest = entry;
    rest.*part = std::move(left);
    return rest;
}

// Undoes each of `items`, the newest first as every part of an undo (a stop leaves the oldest
// to undo); the progress counts them. How many were undone.
template <typename T, typename Undo>
std::size_t newest_first(const std::vector<T>& items, Progress* progress, Undo&& undo) {
    if (progress != nullptr) {
        progress->set_total(items.size());
    }
    std::size_t done = 0;
    for (auto item = items.rbegin(); item != items.rend(); ++item, ++done) {
        if (progress != nullptr) {
            if (progress->stopped()) {
                break;
            }
            progress->advance();
        }
        undo(*item);
    }
    return done;
}

// One bot's files, undone newest first through its writer.
class BotFilesUndo {
public:
    BotFilesUndo(writer::BotWriter& writer, const records::ChangedBot& bot,
                 const records::Ledger& ledger, const platform::Trash* trash, CommandUndo& report)
        : writer_(writer),
          bot_(bot),
          ledger_(ledger),
          trash_(trash),
          report_(report),
          record_(ledger.bots.read(writer.path(), writer.identity())) {}

    // What failed, for the next Ctrl+Z.
    std::vector<ChangedFile> run() {
        for (auto file = bot_.files.rbegin(); file != bot_.files.rend(); ++file) {
            if (file->trashed) {
                from_the_trash(*file);
            } else if (!file->before) {
                take_away(*file);
            } else {
                stage_back(*file);
            }
        }
        // Every version put back is on the disk before any takes its place.
        writer_.flush();
        for (const auto& [file, staged] : staged_) {
            const writer::FileWrite written = writer_.place(staged);
            if (written.done()) {
                back(*file, written);
            } else {
                not_put_back(*file, written);
            }
        }
        if (record_changed_) {
            save_written_record(writer_.path(), writer_.identity(), std::move(record_), ledger_,
                                "desfazer");
        }
        std::reverse(failed_.begin(), failed_.end());  // in the entry's order again
        return failed_;
    }

private:
    void said(const ChangedFile& file, Outcome outcome, std::error_code error = {}) {
        report_.files.push_back({bot_.name, file.relative, outcome, error});
        if (outcome == Outcome::Failed) {
            failed_.push_back(file);
        }
    }

    // Put back just now: where it is the tool's version again, its new stamp vouches for it.
    void back(const ChangedFile& file, const writer::FileWrite& written) {
        back_already(file);
        if (file.record_before && file.before && !written.hash.isEmpty() &&
            file.record_before->sha256 == file.before->sha256) {
            record_[file.relative] = {written.stamp, written.hash};
        }
    }

    // Back as it was (or put there by an undo cut short): the record says what it said before;
    // its stamp is the old file's, so the file is read again, and found as it was.
    void back_already(const ChangedFile& file) {
        said(file, Outcome::Back);
        if (file.record_before) {
            record_[file.relative] = *file.record_before;
        } else {
            record_.erase(file.relative);
        }
        record_changed_ = true;
    }

    // The writer would not put the version back, at the check or at the placing: where the file
    // holds it already (an undo cut short put it there), it is back all the same.
    void not_put_back(const ChangedFile& file, const writer::FileWrite& refusal) {
        const Outcome outcome = refused(refusal.outcome);
        if (outcome == Outcome::Changed && holds_before(file)) {
            back_already(file);
        } else {
            said(file, outcome, refusal.error);
        }
    }

    // Whether the file holds what it held before the command already (an undo cut short did it).
    bool holds_before(const ChangedFile& file) {
        const platform::FolderCursor::Reached reached =
            writer_.reach(platform::parent_of(file.relative), false);
        if (reached.folder == nullptr) {
            return false;
        }
        const platform::Result<platform::InFile> in =
            reached.folder->open_file(platform::name_of(file.relative));
        return in && platform::hash_content(*in) == file.before->sha256;
    }

    void from_the_trash(const ChangedFile& file) {
        if (trash_ == nullptr) {
            said(file, Outcome::NotInTrash);
            return;
        }
        const platform::FolderCursor::Reached reached =
            writer_.reach(platform::parent_of(file.relative), true);
        if (reached.folder == nullptr) {
            said(file, Outcome::Failed, reached.error);
            return;
        }
        const platform::RestoreResult restored =
            trash_->restore_file(*file.trashed, *reached.folder, platform::name_of(file.relative));
        if (from_trash(restored.outcome) == Outcome::Back) {
            back_already(file);  // the user's: read again, as before
        } else {
            said(file, from_trash(restored.outcome), restored.error);
        }
    }

    // The command made it: it goes while it is as made.
    void take_away(const ChangedFile& file) {
        if (!file.after || file.after->sha256.isEmpty()) {
            said(file, Outcome::Changed);
            return;
        }
        const writer::FileWrite removed =
            writer_.remove(file.relative, {file.after->stamp, {file.after->sha256}});
        if (!removed.done()) {
            said(file, refused(removed.outcome), removed.error);
            return;
        }
        said(file, Outcome::Back);
        if (record_.erase(file.relative) > 0) {
            record_changed_ = true;
        }
    }

    // It held a version the store keeps: that version is written beside it, to take its place.
    void stage_back(const ChangedFile& file) {
        const records::KeptVersion& before = *file.before;
        platform::Result<platform::InFile> version = ledger_.versions.open(before.sha256);
        if (!version) {
            if (holds_before(file)) {
                back_already(file);
            } else {
                said(file, Outcome::Unrecoverable);
            }
            return;
        }
        version->copy_as(before.mode, before.accessed, before.modified);
        std::variant<writer::Staged, writer::FileWrite> staged;
        if (!file.after) {
            staged = writer_.stage_add(file.relative, *version, before.sha256);
        } else if (file.after->sha256.isEmpty()) {
            staged =
                writer::FileWrite{writer::Written::ChangedMeanwhile, {}, file.relative, {}, {}};
        } else {
            staged = writer_.stage_replace(
                file.relative, *version, {file.after->stamp, {file.after->sha256}}, before.sha256);
        }
        if (const writer::FileWrite* stopped = std::get_if<writer::FileWrite>(&staged)) {
            not_put_back(file, *stopped);
            return;
        }
        staged_.emplace_back(&file, std::move(std::get<writer::Staged>(staged)));
    }

    writer::BotWriter& writer_;
    const records::ChangedBot& bot_;
    const records::Ledger& ledger_;
    const platform::Trash* trash_;
    CommandUndo& report_;
    records::FileTable record_;
    bool record_changed_ = false;
    std::vector<std::pair<const ChangedFile*, writer::Staged>> staged_;
    std::vector<ChangedFile> failed_;
};

}  // namespace

std::size_t CommandUndo::count(UndoneFile::Outcome outcome) const {
    return static_cast<std::size_t>(
        std::count_if(files.begin(), files.end(),
                      [outcome](const UndoneFile& f) { return f.outcome == outcome; }));
}

BotUndo::BotUndo(fs::path root, std::optional<platform::Trash> trash,
                 std::shared_ptr<records::Ledger> ledger, BotLifecycle lifecycle)
    : root_(std::move(root)),
      trash_(std::move(trash)),
      ledger_(std::move(ledger)),
      lifecycle_(std::move(lifecycle)) {}

std::optional<records::UndoSummary> BotUndo::next() const {
    return ledger_->undo.newest_summary();
}

CommandUndo BotUndo::undo_newest(Progress* progress) const {
    CommandUndo report;
    const std::optional<records::UndoEntry> entry = ledger_->undo.newest();
    if (!entry) {
        report.nothing = true;
        return report;
    }
    report.command = entry->command;
    std::optional<records::UndoEntry> rest;
    switch (entry->command) {
        case records::UndoneCommand::Deletion:
        case records::UndoneCommand::RemoveAll:
            report.deletion = lifecycle_.restore(entry->deleted, progress);
            if (report.deletion.handled < entry->deleted.size()) {
                rest = *entry;
                rest->deleted.erase(
                    rest->deleted.begin(),
                    rest->deleted.begin() + static_cast<std::ptrdiff_t>(report.deletion.handled));
                report.stopped = true;
            }
            break;
        case records::UndoneCommand::Update:
        case records::UndoneCommand::Decide:
        case records::UndoneCommand::CaveOn:
        case records::UndoneCommand::CaveOff:
            rest = undo_files(*entry, report, progress);
            break;
        case records::UndoneCommand::Rename:
        case records::UndoneCommand::Create:
        case records::UndoneCommand::Duplicate:
        case records::UndoneCommand::Import:
            rest = undo_named(*entry, report, progress);
            break;
    }
    ledger_->undo.pop_newest(std::move(rest));
    return report;
}

std::optional<records::UndoEntry> BotUndo::undo_files(const records::UndoEntry& entry,
                                                      CommandUndo& report,
                                                      Progress* progress) const {
    std::vector<records::ChangedBot> failed;
    const std::size_t done =
        newest_first(entry.changed, progress, [&](const records::ChangedBot& bot) {
            if (std::optional<records::ChangedBot> again = undo_bot_files(bot, report)) {
                failed.push_back(std::move(*again));
            }
        });
    platform::Flushes flushes;
    flushes.add(ledger_->folder);
    flushes.flush();
    report.stopped = done < entry.changed.size();
    report.failures_kept = !failed.empty();
    return left_to_undo(entry, &records::UndoEntry::changed, done, failed);
}

std::optional<records::ChangedBot> BotUndo::undo_bot_files(const records::ChangedBot& bot,
                                                           CommandUndo& report) const {
    platform::Result<writer::BotWriter> writer =
        writer::BotWriter::open(root_, bot.name, bot.identity);
    if (!writer) {
        if (is_gone(writer.error)) {
            report.bots_elsewhere.push_back(bot.name);
            return std::nullopt;
        }
        report.bots_failed.emplace_back(bot.name, writer.error);
        return bot;
    }
    writer::Journal journal(ledger_->journals);
    writer->keep_journal(journal);
    std::vector<ChangedFile> failed =
        BotFilesUndo(*writer, bot, *ledger_, trash_ ? &*trash_ : nullptr, report).run();
    if (failed.empty()) {
        return std::nullopt;
    }
    return records::ChangedBot{bot.name, bot.identity, std::move(failed)};
}

std::optional<records::UndoEntry> BotUndo::undo_named(const records::UndoEntry& entry,
                                                      CommandUndo& report,
                                                      Progress* progress) const {
    std::vector<records::NamedBot> failed;
    const std::size_t done = newest_first(entry.named, progress, [&](const records::NamedBot& bot) {
        const std::size_t failures = report.bots_failed.size();
        if (entry.command == records::UndoneCommand::Rename) {
            undo_rename(bot, report);
        } else {
            undo_creation(bot, report);
        }
        if (report.bots_failed.size() > failures) {
            failed.push_back(bot);
        }
    });
    platform::Flushes flushes;
    flushes.add(root_);
    flushes.add(ledger_->folder);
    flushes.flush();
    report.stopped = done < entry.named.size();
    report.failures_kept = !failed.empty();
    return left_to_undo(entry, &records::UndoEntry::named, done, failed);
}

void BotUndo::undo_rename(const records::NamedBot& bot, CommandUndo& report) const {
    const fs::path now = root_ / bot.name;
    const fs::path old = root_ / bot.old_name;
    if (platform::folder_identity(now) != bot.identity) {
        report.bots_elsewhere.push_back(bot.name);
        return;
    }
    const std::error_code error = platform::rename_no_replace(now, old);
    if (!error) {
        ledger_->bots.move(now, old);
        report.bots_back.push_back(bot.old_name);
    } else if (error == std::errc::file_exists || error == std::errc::directory_not_empty) {
        report.name_taken.push_back(bot.name);
    } else {
        report.bots_failed.emplace_back(bot.name, error);
    }
}

void BotUndo::undo_creation(const records::NamedBot& bot, CommandUndo& report) const {
    const fs::path folder = root_ / bot.name;
    if (platform::folder_identity(folder) != bot.identity) {
        report.bots_elsewhere.push_back(bot.name);
        return;
    }
    // Into the trash as a deletion goes, never for good: what the user added since is there.
    if (!trash_) {
        report.bots_failed.emplace_back(bot.name,
                                        std::make_error_code(std::errc::operation_not_supported));
        return;
    }
    const platform::TrashMove moved = trash_->move_in(folder);
    if (moved.entry) {
        report.bots_back.push_back(bot.name);
    } else {
        report.bots_failed.emplace_back(bot.name, moved.refusal);
    }
}

}  // namespace morvane::bots
