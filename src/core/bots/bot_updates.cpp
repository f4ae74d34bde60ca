#include "bots/bot_updates.h"

#include <algorithm>

#include "platform/file_ops.h"
#include "platform/in_use.h"
#include "platform/path_text.h"
#include "undo/undo_recording.h"
#include "writer/bot_writer.h"
#include "writer/journal.h"

namespace morvane::bots {

namespace fs = std::filesystem;

BotUpdates::BotUpdates(fs::path root, fs::path template_folder,
                       std::shared_ptr<records::Ledger> ledger)
    : root_(std::move(root)), template_(std::move(template_folder)), ledger_(std::move(ledger)) {}

UpdatePlan BotUpdates::plan(const std::vector<fs::path>& names,
                            const cave_manager::CaveSnapshot& caves, Progress* progress) const {
    UpdatePlan plan;
    const platform::Result<platform::Folder> root = platform::Folder::open(root_);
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
        if (!root || !platform::is_plain_entry_name(name)) {
            continue;
        }
        // A bot that is itself a link to a folder is that folder.
        if (const platform::Result<platform::Folder> bot =
                root->open_folder(name.native(), platform::Links::Followed)) {
            const std::size_t room = kMostNamesAsked - std::min(kMostNamesAsked, named);
            BotSummary summary =
                plan_bot_update(*bot, name.native(), root_ / name, *plan.sources, *ledger_, room);
            named += summary.named.size();
            for (const UpdateAction action :
                 {UpdateAction::Keep, UpdateAction::Unknown, UpdateAction::ReadOnly,
                  UpdateAction::Blocked, UpdateAction::Unreadable, UpdateAction::Merge,
                  UpdateAction::Conflict}) {
                plan.names_left_out += summary.count(action);
            }
            plan.names_left_out -= summary.named.size();
            plan.bots.push_back(std::move(summary));
        }
    }
    ledger_->sources.save();
    return plan;
}

std::optional<Comparison> BotUpdates::compare(const fs::path& name,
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
    Comparison comparison = compare_bot(*bot, name.native(), root_ / name,
                                        read_sources(template_, caves, *ledger_), *ledger_);
    ledger_->sources.save();
    return comparison;
}

std::vector<UpdateFailure> BotUpdates::decide(const NativeName& name,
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
    records::ChangedBot changes{name, identity, {}};
    std::vector<UpdateFailure> failures = apply_decisions(*writer, decisions, *ledger_, &changes);
    if (!changes.files.empty()) {
        undo::keep_for_undo(*ledger_, {records::UndoneCommand::Decide, {std::move(changes)}},
                            "apply_decisions", records::UndoFlush::WithTheCommand);
    }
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

UpdateFailures BotUpdates::apply(const UpdatePlan& plan, const WriterSeam& seam,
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
    // Written bot by bot as they are placed: an update of thousands of bots holds none of it.
    records::UndoDraft undone = ledger_->undo.draft(records::UndoneCommand::Update);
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
            records::ChangedBot changes{bot->name, bot->identity, {}};
            std::vector<UpdateFailure> failed =
                writer ? place_update(*writer, update, *ledger_, &changes) : update.failures;
            undone.add(changes);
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
    undo::keep_for_undo(*ledger_, std::move(undone), "apply_update",
                        records::UndoFlush::WithTheCommand);
    flushes.flush();
    return failures;
}

std::vector<UpdateFailure> BotUpdates::held_files_of(const BotSummary& bot) const {
    const fs::path folder = root_ / fs::path(bot.name);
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

}  // namespace morvane::bots
