#include "bots/bot_store.h"

#include <QScopeGuard>
#include <algorithm>

#include "bots/bot_names.h"
#include "diagnostics.h"
#include "name_order.h"
#include "names/windows_names.h"
#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/in_use.h"
#include "platform/path_text.h"
#include "platform/tree_copy.h"
#include "records/copy_recording.h"
#include "writer/bot_writer.h"
#include "writer/journal.h"

namespace morvane::bots {

namespace fs = std::filesystem;

namespace {

// Files one restore outcome under its list in the report; only a failure keeps its error. Whole
// bots and the single children of a restored root both come through here, so `name` is the bot's
// name in either case.
void record(const platform::RestoreResult& result, const fs::path& name, UndoReport& report) {
    switch (result.outcome) {
        case platform::RestoreOutcome::Restored:
            report.restored.push_back(name);
            return;
        case platform::RestoreOutcome::AlreadyBack:
            report.already_back.push_back(name);
            return;
        case platform::RestoreOutcome::NotInTrash:
            report.not_in_trash.push_back(name);
            return;
        case platform::RestoreOutcome::NameTaken:
            report.name_taken.push_back(name);
            return;
        case platform::RestoreOutcome::Failed:
            report.failed.emplace_back(name, result.error);
            return;
    }
}

// Why a copy that did not end at an entry is not whole: a folder of it went away meanwhile.
std::error_code not_whole() {
    return std::make_error_code(std::errc::no_such_file_or_directory);
}

// What the original's record says of a copied file, with the copy's stamp where it vouches:
// false where it says nothing (the file was never the tool's). A file whose content is not what
// the tool wrote keeps the tool's version as its ancestor under a stamp that vouches for nothing,
// so that the next update reads it and keeps it as the user's.
bool as_vouched(const records::FileTable& vouched, const NativeName& relative,
                records::RecordedFile& entry) {
    const auto found = vouched.find(relative);
    if (found == vouched.end()) {
        return false;
    }
    if (found->second.sha256 != entry.sha256) {
        entry.sha256 = found->second.sha256;
        entry.stamp.modified = records::kUnsettled;
    }
    return true;
}

}  // namespace

// The trash may be absent, and deletions then need the user's consent to be final. The ledger may
// not be null: create, rename and the update methods use it unchecked.
BotStore::BotStore(fs::path root, fs::path template_folder, FolderOpener open_folder,
                   std::optional<platform::Trash> trash, std::shared_ptr<records::Ledger> ledger)
    : root_(std::move(root)),
      template_(std::move(template_folder)),
      open_folder_(std::move(open_folder)),
      trash_(std::move(trash)),
      ledger_(std::move(ledger)) {}

// A bare join with no check of its own: an absolute name would replace the root and ".." would
// leave it. Callers with a name from outside test it first, with is_valid_bot_name or
// is_plain_entry_name.
fs::path BotStore::folder_of(const fs::path& name) const {
    return root_ / name;
}

BotListing read_bot_root(const fs::path& root, const std::set<NativeName>& hidden) {
    BotListing listing;
    platform::FolderListing read = platform::list_folder(root, platform::OnReadError::ListNothing);
    listing.error = read.error;
    // A bot being made is no bot until it is whole under its name.
    if (!hidden.empty()) {
        std::erase_if(read.entries, [&](const platform::FolderEntry& entry) {
            return hidden.contains(entry.name);
        });
    }
    std::vector<NamedEntry> sorted = in_name_order(std::move(read.entries));
    listing.bots.reserve(sorted.size());
    for (std::size_t position = 0; position < sorted.size(); ++position) {
        NamedEntry& named = sorted[position];
        if (named.entry.leads_to_folder) {
            listing.bots.push_back({make_label(static_cast<qsizetype>(position), named.text),
                                    std::move(named.entry.name)});
        }
    }
    return listing;
}

BotListing BotStore::list() const {
    const std::error_code created = platform::make_folders(root_);
    BotListing listing = read_bot_root(root_, work_folders());
    if (!listing.error) {
        listing.error = created;
    }
    return listing;
}

std::set<NativeName> BotStore::work_folders() const {
    return ledger_->work.names_in(root_);
}

void BotStore::recover() const {
    writer::recover(ledger_->journals);
}

void BotStore::tidy_leftovers() const {
    ledger_->bots.prune();
    ledger_->sources.drop_unfinished();
    if (trash_) {
        trash_->sweep_records(root_);
    }
    for (const NativeName& name : ledger_->work.leftovers(root_)) {
        const fs::path folder = root_ / name;
        if (to_trash(folder)) {
            ledger_->work.release(root_, name);
        } else {
            diagnostics::failure("pasta incompleta mantida, nenhuma lixeira a aceitou",
                                 platform::to_qstring(folder));
        }
    }
}

CreateResult BotStore::create(const QString& typed_name, Progress* progress) const {
    if (!is_valid_bot_name(typed_name)) {
        return {CreateOutcome::InvalidName, {}};
    }
    const fs::path name = platform::to_path(typed_name);
    if (platform::entry_present(folder_of(name))) {
        return {CreateOutcome::NameTaken, {}};
    }
    if (!platform::entry_present(template_)) {
        return {CreateOutcome::TemplateMissing, {}};
    }
    // A plain file of the template's name is no template: nothing is made then.
    const platform::Result<platform::Folder> from = platform::Folder::open(template_);
    if (!from) {
        return {CreateOutcome::Failed, from.error};
    }
    const NativeName source = records::record_key(template_).native() + platform::kSeparator;
    records::SourceHashes& hashes = ledger_->sources;
    const CreateResult result = copy_into_new_bot(
        *from, name.native(),
        [&](const NativeName& relative, const platform::EntryState& state) {
            return hashes.known(source + relative, state.stamp);
        },
        [&](const NativeName& relative, const platform::EntryState& state, const QByteArray& hash) {
            hashes.learn(source + relative, state.stamp, hash);
        },
        progress);
    hashes.save();
    return result;
}

CreateResult BotStore::copy_into_new_bot(const platform::Folder& from, const NativeName& name,
                                         const records::CopyRecording::Known& known,
                                         const Learnt& learnt, Progress* progress,
                                         Recording records,
                                         const records::FileTable* vouched) const {
    // A name the bot could never take is said before anything is copied.
    if (std::error_code too_long = platform::name_too_long(name)) {
        return {CreateOutcome::Failed, too_long};
    }
    // Built under a hidden name, so that no half bot ever stands under the name the user gave,
    // whatever stops the copy.
    std::error_code error;
    const std::optional<NativeName> work = ledger_->work.reserve(root_, &error);
    if (!work) {
        return {CreateOutcome::Failed, error};
    }
    const fs::path work_folder = root_ / *work;
    const auto drop_work = [&] {
        platform::remove_tree_ignoring_errors(work_folder);
        ledger_->work.release(root_, *work);
    };
    platform::TreeCopyReport report;
    std::vector<records::CopyRecording::Recorded> files;
    platform::EntryIdentity identity;
    {
        platform::Result<writer::BotWriter> writer = writer::BotWriter::create(root_, *work);
        if (!writer) {
            ledger_->work.release(root_, *work);
            return {CreateOutcome::Failed, writer.error};
        }
        identity = writer->identity();
        ledger_->work.made(root_, *work, identity);
        if (progress != nullptr) {
            progress->set_total(platform::count_files(from));
        }
        records::CopyRecording recorded(ledger_->versions, writer->folder(), known);
        platform::TreeCopyHooks hooks;
        hooks.progress = progress;
        // The tool's own temporaries in a bot (a write under way, or one a crash left) are no
        // part of it.
        hooks.skip = [](const NativeName& entry) {
            return names::is_reserved_name(platform::name_text(entry));
        };
        if (records == Recording::Written) {
            hooks.copied = [&](const NativeName& relative, platform::InFile&& source,
                               platform::OutFile&& copy) {
                recorded.add(relative, std::move(source), std::move(copy));
            };
        }
        report = platform::copy_tree(from, writer->folder(), hooks);
        files = recorded.finish(!report.complete());
    }
    if (progress != nullptr && progress->stopped() && report.stopped) {
        drop_work();  // stopped by the user: nothing is left for them
        return {CreateOutcome::Cancelled, {}};
    }
    if (!report.complete()) {
        // Half a copy is no bot the user asked for; what the copy made goes again.
        drop_work();
        return {CreateOutcome::Failed, report.error ? report.error : not_whole(),
                report.failed_at.value_or(NativeName())};
    }
    // On the disk before it takes its name: a power cut leaves the whole bot or none.
    platform::Flushes flushes;
    flushes.add(root_);
    flushes.add(ledger_->folder);
    flushes.flush();
    const fs::path bot_folder = folder_of(fs::path(name));
    if (const std::error_code placed = platform::rename_no_replace(work_folder, bot_folder)) {
        drop_work();
        if (placed == std::errc::file_exists || placed == std::errc::directory_not_empty) {
            return {CreateOutcome::NameTaken, {}};
        }
        return {CreateOutcome::Failed, placed};
    }
    ledger_->work.release(root_, *work);
    // The name and the record on the disk too, once the command has ended.
    const auto flushed = qScopeGuard([&flushes] { flushes.flush(); });
    if (records == Recording::None) {
        return {CreateOutcome::Created, {}};
    }
    records::FileTable table;
    for (records::CopyRecording::Recorded& file : files) {
        if (file.source && learnt) {
            learnt(file.relative, *file.source, file.sha256);
        }
        records::RecordedFile entry{file.copy.stamp, std::move(file.sha256)};
        if (vouched != nullptr && !as_vouched(*vouched, file.relative, entry)) {
            continue;
        }
        table.insert_or_assign(std::move(file.relative), std::move(entry));
    }
    ledger_->bots.write(bot_folder, identity, std::move(table));
    return {CreateOutcome::Created, {}};
}

CreateResult BotStore::duplicate(const fs::path& name, const QString& typed_name,
                                 Progress* progress) const {
    if (!is_valid_bot_name(typed_name)) {
        return {CreateOutcome::InvalidName, {}};
    }
    const fs::path destination = platform::to_path(typed_name);
    if (platform::entry_present(folder_of(destination))) {
        return {CreateOutcome::NameTaken, {}};
    }
    if (!platform::is_plain_entry_name(name)) {
        return {CreateOutcome::TemplateMissing, {}};
    }
    // A bot that is itself a link to a folder is that folder, as everywhere else.
    const platform::Result<platform::Folder> root = platform::Folder::open(root_);
    platform::Result<platform::Folder> source =
        root ? root->open_folder(name.native(), platform::Links::Followed)
             : platform::Result<platform::Folder>(root.error);
    if (!source) {
        if (source.error == std::errc::no_such_file_or_directory ||
            source.error == std::errc::not_a_directory) {
            return {CreateOutcome::TemplateMissing, {}};
        }
        return {CreateOutcome::Failed, source.error};
    }
    // Where the original's file is still as the tool wrote it, the copy's content is known.
    const records::FileTable original = ledger_->bots.read(folder_of(name), source->identity());
    return copy_into_new_bot(
        *source, destination.native(),
        [&](const NativeName& relative, const platform::EntryState& state) {
            const auto recorded = original.find(relative);
            return recorded != original.end() && recorded->second.stamp == state.stamp
                       ? std::optional<QByteArray>(recorded->second.sha256)
                       : std::nullopt;
        },
        {}, progress, Recording::Written, &original);
}

QString BotStore::copy_name(const fs::path& name) const {
    const QString base = platform::to_qstring(name);
    for (int n = 1;; ++n) {
        const QString suffix =
            n == 1 ? QStringLiteral(" (cópia)") : QStringLiteral(" (cópia %1)").arg(n);
        // The suffix " (cópia)" takes 9 bytes of UTF-8, so a base of 255 plain letters is cut to
        // 246; " (cópia 2)" takes 11 and leaves 244. Each try cuts the original base anew, so
        // suffixes do not pile up.
        const QString candidate = fit_name(base, suffix);
        if (!platform::entry_present(folder_of(platform::to_path(candidate)))) {
            return candidate;
        }
    }
}

void BotStore::flush_root() const {
    platform::Flushes flushes;
    flushes.add(root_);
    flushes.add(ledger_->folder);
    flushes.flush();
}

// Having no trash and being refused by the trash give the same empty answer, and the reason is
// dropped: for the callers both mean that the user must be asked.
std::optional<platform::TrashedEntry> BotStore::to_trash(const fs::path& folder) const {
    return trash_ ? trash_->move_in(folder).entry : std::nullopt;
}

Removal BotStore::remove(const std::vector<fs::path>& names_in_list_order,
                         const ConfirmDeletionForGood& for_good, Progress* progress) const {
    Removal removal;
    std::vector<fs::path> refused;  // in list order
    if (progress != nullptr) {
        progress->set_total(names_in_list_order.size());
    }
    for (auto it = names_in_list_order.rbegin(); it != names_in_list_order.rend(); ++it) {
        if (progress != nullptr && it != names_in_list_order.rbegin()) {
            progress->advance();
        }
        if (progress != nullptr && progress->stopped()) {
            break;
        }
        if (!platform::is_plain_entry_name(*it)) {
            continue;  // names no bot; "" or ".." would be the root or what lies above it
        }
        const fs::path folder = folder_of(*it);
        if (!platform::folder_identity(folder)) {
            continue;  // a link stays, as does anything that is no folder
        }
        if (std::optional<platform::TrashedEntry> in_trash = to_trash(folder)) {
            removal.deleted.push_back({*it, std::move(in_trash), false});
        } else {
            refused.insert(refused.begin(), *it);
        }
    }
    if (progress != nullptr && !progress->stopped() && !names_in_list_order.empty()) {
        progress->advance();  // the last one
    }
    // Those the trash refused are untouched until the user says they may go for good.
    const bool stopped = progress != nullptr && progress->stopped();
    const bool asked_and_agreed = !stopped && !refused.empty() && for_good(refused);
    if (asked_and_agreed) {
        for (auto it = refused.rbegin(); it != refused.rend(); ++it) {
            if (progress != nullptr && progress->stopped()) {
                break;
            }
            platform::remove_tree_ignoring_errors(folder_of(*it));
            ledger_->bots.forget(folder_of(*it));
            removal.deleted.push_back({*it, std::nullopt, false});
        }
    }
    flush_root();
    for (const fs::path& name : names_in_list_order) {
        const bool kept_on_request =
            (!asked_and_agreed || stopped) &&
            std::find(refused.begin(), refused.end(), name) != refused.end();
        if (!kept_on_request && platform::is_plain_entry_name(name) &&
            platform::entry_present(folder_of(name))) {
            removal.left.push_back(name);
        }
    }
    return removal;
}

// Undoes the deletion of the whole root. The caller has made sure that `in_trash` and the trash
// itself are present, as both are used here unchecked.
void BotStore::restore_root(const DeletedBot& root, UndoReport& report) const {
    const platform::TrashedEntry& entry = *root.in_trash;
    // The root has been made again since: its bots go back one by one.
    std::vector<platform::FolderEntry> children =
        platform::folder_identity(entry.in_trash) == entry.identity
            ? platform::list_folder(entry.in_trash, platform::OnReadError::KeepWhatWasRead).entries
            : std::vector<platform::FolderEntry>{};
    if (children.empty()) {
        // Nothing of it left to take back: either it is all back, or the trash lost it.
        const platform::RestoreResult whole = trash_->restore(entry);
        // The root's name is in use again and no child waits in the trash, so the root counts as
        // back already, not as a conflict.
        if (whole.outcome == platform::RestoreOutcome::NameTaken) {
            trash_->drop_emptied(entry);  // an empty root in the trash is nothing to keep
            report.already_back.push_back(root.name);
            return;
        }
        record(whole, root.name, report);
        return;
    }
    // The children are moved into the root one at a time, so it has to exist first.
    platform::make_folders(root_);
    for (const platform::FolderEntry& child : children) {
        // Each child gets its own outcome: a bot made since under the same name blocks only its
        // namesake, and the others still return.
        record(trash_->restore_child(entry, child.name, root_ / child.name), child.name, report);
    }
    trash_->drop_emptied(entry);
}

UndoReport BotStore::restore(const Deletion& deletion, Progress* progress) const {
    UndoReport report;
    if (progress != nullptr) {
        progress->set_total(deletion.size());
    }
    for (const DeletedBot& bot : deletion) {
        if (progress != nullptr) {
            if (progress->stopped()) {
                break;
            }
            progress->advance();
        }
        ++report.handled;
        if (!bot.in_trash || !trash_) {
            report.deleted_for_good.push_back(bot.name);
        } else if (bot.whole_root) {
            restore_root(bot, report);
        } else {
            record(trash_->restore(*bot.in_trash), bot.name, report);
        }
    }
    flush_root();
    return report;
}

RenameResult BotStore::rename(const fs::path& old_name, const QString& new_name) const {
    if (!is_valid_bot_name(new_name)) {
        return {RenameOutcome::InvalidName, {}};
    }
    if (!platform::is_plain_entry_name(old_name)) {
        return {RenameOutcome::Failed, std::make_error_code(std::errc::invalid_argument)};
    }
    const fs::path new_path = platform::to_path(new_name);
    if (old_name == new_path) {
        return {RenameOutcome::Done, {}};
    }
    const std::error_code error =
        platform::rename_no_replace(folder_of(old_name), folder_of(new_path));
    if (!error) {
        ledger_->bots.move(folder_of(old_name), folder_of(new_path));
        flush_root();
        return {RenameOutcome::Done, {}};
    }
    if (error == std::errc::file_exists || error == std::errc::directory_not_empty) {
        return {RenameOutcome::NameTaken, error};
    }
    return {RenameOutcome::Failed, error};
}

void BotStore::open(const fs::path& name) const {
    if (!platform::is_plain_entry_name(name)) {
        return;
    }
    const fs::path folder = folder_of(name);
    std::error_code ignored;
    // is_directory follows links, so a bot that is a link to a folder opens too. Where there is no
    // folder the call does nothing and reports nothing.
    if (fs::is_directory(folder, ignored)) {
        open_folder_(folder);
    }
}

UpdatePlan BotStore::plan_update(const std::vector<fs::path>& names,
                                 const cave_manager::CaveSnapshot& caves,
                                 Progress* progress) const {
    UpdatePlan plan;
    const platform::Result<platform::Folder> root = platform::Folder::open(root_);
    // The plan returns here without sources. apply_update can still take it, since it uses the
    // sources only inside its loop over the bots, and there are none.
    if (!platform::Folder::open(template_)) {
        plan.template_missing = true;
        return plan;
    }
    plan.sources = read_sources(template_, caves, *ledger_);
    std::size_t named = 0;
    if (progress != nullptr) {
        progress->set_total(names.size());
    }
    for (const fs::path& name : names) {
        if (progress != nullptr) {
            if (progress->stopped()) {
                plan.cancelled = true;
                break;
            }
            progress->advance();
        }
        // If the root could not be opened, each name is passed over here while the progress still
        // advances, and the plan ends without bots.
        if (!root || !platform::is_plain_entry_name(name)) {
            continue;
        }
        // A bot that is itself a link to a folder is that folder.
        if (const platform::Result<platform::Folder> bot =
                root->open_folder(name.native(), platform::Links::Followed)) {
            // All bots share one limit on the names listed. If it were 10 and 7 were used, 3 would
            // remain; the min keeps an overshoot from wrapping the unsigned subtraction into a
            // huge number.
            const std::size_t room = kMostNamesAsked - std::min(kMostNamesAsked, named);
            BotSummary summary = bots::plan_update(*bot, name.native(), folder_of(name),
                                                   *plan.sources, *ledger_, room);
            named += summary.named.size();
            for (const UpdateAction action :
                 {UpdateAction::Keep, UpdateAction::Unknown, UpdateAction::ReadOnly,
                  UpdateAction::Blocked, UpdateAction::Unreadable, UpdateAction::Merge,
                  UpdateAction::Conflict}) {
                // Adds up the files these actions cover; the subtraction after the loop takes off
                // those listed by name. With 12 counted and 5 named, the total grows by 7. This is
                // right only as long as `named` holds files of just these actions.
                plan.names_left_out += summary.count(action);
            }
            plan.names_left_out -= summary.named.size();
            plan.bots.push_back(std::move(summary));
        }
    }
    // Reached after a cancel as well, so the hashes gathered up to then are not worked out again.
    ledger_->sources.save();
    return plan;
}

// An unfit name, a missing template and a bot that cannot be opened all give an empty result; the
// caller cannot tell them apart.
std::optional<Comparison> BotStore::compare(const fs::path& name,
                                            const cave_manager::CaveSnapshot& caves) const {
    if (!platform::is_plain_entry_name(name) || !platform::Folder::open(template_)) {
        return std::nullopt;
    }
    const platform::Result<platform::Folder> root = platform::Folder::open(root_);
    const platform::Result<platform::Folder> bot =
        root ? root->open_folder(name.native(), platform::Links::Followed)
             : platform::Result<platform::Folder>(root.error);
    if (!bot) {
        return std::nullopt;
    }
    Comparison comparison = compare_bot(*bot, name.native(), folder_of(name),
                                        read_sources(template_, caves, *ledger_), *ledger_);
    ledger_->sources.save();
    return comparison;
}

std::vector<UpdateFailure> BotStore::decide(const NativeName& name,
                                            const platform::EntryIdentity& identity,
                                            const std::vector<Decided>& decisions) const {
    platform::Result<writer::BotWriter> writer = writer::BotWriter::open(root_, name, identity);
    if (!writer) {
        return {{writer::is_not_the_bot(writer.error) ? UpdateFailure::Kind::NotTheBot
                                                      : UpdateFailure::Kind::Failed,
                 {},
                 writer.error}};
    }
    writer::Journal journal(ledger_->journals);
    writer->keep_journal(journal);
    std::vector<UpdateFailure> failures = apply_decisions(*writer, decisions, *ledger_);
    platform::Flushes flushes;
    flushes.add(ledger_->folder);
    flushes.add(writer->folder());
    flushes.flush();
    return failures;
}

namespace {

// Past this many files staged, they are put in place before more are staged: the temporaries of
// a very large update never hold the disk twice over.
constexpr std::size_t kMostStaged = 8192;

}  // namespace

UpdateFailures BotStore::apply_update(const UpdatePlan& plan, const WriterSeam& seam,
                                      Progress* progress) const {
    UpdateFailures failures;
    if (progress != nullptr) {
        std::size_t files = 0;
        for (const BotSummary& bot : plan.bots) {
            files += bot.to_write.size() + bot.to_merge.size();
        }
        progress->set_total(files);
    }
    writer::Journal journal(ledger_->journals);
    platform::Flushes flushes;
    flushes.add(root_);
    flushes.add(ledger_->folder);
    // Every new version is written beside its place first; one flush puts them all on the disk
    // before any takes its place, and another the places and records at the end.
    std::vector<std::pair<const BotSummary*, StagedUpdate>> staged;
    std::size_t staged_files = 0;
    const auto with_writer = [&](const BotSummary& bot) {
        platform::Result<writer::BotWriter> writer =
            writer::BotWriter::open(root_, bot.name, bot.identity);
        if (writer) {
            writer->keep_journal(journal);
            if (seam) {
                writer->seam = [&seam, &bot](writer::Moment moment, const NativeName& relative) {
                    return seam(bot.name, moment, relative);
                };
            }
        }
        return writer;
    };
    const auto place_staged = [&] {
        flushes.flush();
        for (auto& [bot, update] : staged) {
            platform::Result<writer::BotWriter> writer = with_writer(*bot);
            std::vector<UpdateFailure> failed =
                writer ? place_update(*writer, update, *ledger_) : update.failures;
            if (!writer) {
                failed.push_back({UpdateFailure::Kind::NotTheBot, {}, writer.error});
            }
            if (!failed.empty()) {
                failures.emplace_back(bot->name, std::move(failed));
            }
        }
        staged.clear();
        staged_files = 0;
    };
    for (const BotSummary& bot : plan.bots) {
        if (progress != nullptr && progress->stopped()) {
            break;
        }
        platform::Result<writer::BotWriter> writer = with_writer(bot);
        if (!writer) {
            // Gone since the question: nothing of it is made again. Another folder under its
            // name now: left alone, and named.
            if (writer::is_not_the_bot(writer.error)) {
                failures.push_back(
                    {bot.name, {{UpdateFailure::Kind::NotTheBot, {}, writer.error}}});
            }
            continue;
        }
        // A file another program holds would stop its own write half-way through the bot's:
        // the bot is left whole as it is while any is held, and those are named.
        if (std::vector<UpdateFailure> held = held_files_of(bot); !held.empty()) {
            failures.emplace_back(bot.name, std::move(held));
            continue;
        }
        StagedUpdate update = stage_update(*writer, bot, *plan.sources, *ledger_, progress);
        const bool stopped = update.stopped;
        staged_files += update.files.size() + update.merges.size();
        staged.emplace_back(&bot, std::move(update));
        // Stopped: what was copied before the stop still takes its place, whole; no more.
        if (stopped) {
            break;
        }
        if (staged_files >= kMostStaged) {
            place_staged();
        }
    }
    place_staged();
    ledger_->sources.save();
    flushes.flush();
    return failures;
}

std::vector<UpdateFailure> BotStore::held_files_of(const BotSummary& bot) const {
    const fs::path folder = folder_of(fs::path(bot.name));
    std::vector<fs::path> written;
    for (const SourceFile* file : bot.to_write) {
        written.push_back(folder / file->relative);
    }
    for (const Merging& merging : bot.to_merge) {
        written.push_back(folder / merging.source->relative);
    }
    std::vector<UpdateFailure> held;
    for (const fs::path& file : platform::held_files(written)) {
        held.push_back({UpdateFailure::Kind::InUse, file.lexically_relative(folder).native(),
                        platform::in_use_error()});
    }
    return held;
}

Removal BotStore::remove_all(const ConfirmDeletionForGood& for_good, Progress* progress) const {
    Removal removal;
    if (platform::folder_identity(root_)) {
        if (std::optional<platform::TrashedEntry> in_trash = to_trash(root_)) {
            removal.deleted.push_back({root_.filename(), std::move(in_trash), true});
        } else if (for_good({root_.filename()})) {
            // Bot by bot, so that a stop leaves each bot whole or gone.
            const std::vector<platform::FolderEntry> entries =
                platform::list_folder(root_, platform::OnReadError::KeepWhatWasRead).entries;
            if (progress != nullptr) {
                progress->set_total(entries.size());
            }
            for (const platform::FolderEntry& entry : entries) {
                if (progress != nullptr && progress->stopped()) {
                    break;
                }
                ledger_->bots.forget(root_ / entry.name);
                if (entry.kind == platform::EntryKind::Folder) {
                    platform::remove_tree_ignoring_errors(root_ / entry.name);
                } else {
                    platform::remove_file(root_ / entry.name);
                }
                if (progress != nullptr) {
                    progress->advance();
                }
            }
            if (progress == nullptr || !progress->stopped()) {
                platform::remove_tree_ignoring_errors(root_);
            }
            removal.deleted.push_back({root_.filename(), std::nullopt, true});
        } else {
            return removal;  // kept, as the user asked
        }
    }
    flush_root();
    if (platform::entry_present(root_)) {
        for (NamedEntry& named : in_name_order(
                 platform::list_folder(root_, platform::OnReadError::KeepWhatWasRead).entries)) {
            removal.left.emplace_back(std::move(named.entry.name));
        }
        if (removal.left.empty()) {
            removal.left.push_back(
                root_.filename());  // the root itself stayed, empty or unreadable
        }
    }
    return removal;
}

}  // namespace morvane::bots
