#include "bots/bot_lifecycle.h"

#include "bots/bot_names.h"
#include "diagnostics.h"
#include "platform/file_ops.h"
#include "platform/path_text.h"
#include "undo/undo_recording.h"
#include "writer/journal.h"

namespace morvane::bots {

namespace fs = std::filesystem;

BotLifecycle::BotLifecycle(fs::path root, fs::path template_folder, FolderOpener open_folder,
                           std::optional<platform::Trash> trash,
                           std::shared_ptr<records::Ledger> ledger)
    : root_(std::move(root)),
      template_(std::move(template_folder)),
      open_folder_(std::move(open_folder)),
      trash_(std::move(trash)),
      ledger_(std::move(ledger)) {}

void BotLifecycle::recover() const {
    writer::recover(ledger_->journals);
}

void BotLifecycle::tidy_leftovers() const {
    ledger_->bots.prune(ledger_->undo.trashed_bots());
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

CreateResult BotLifecycle::create(const QString& typed_name, Progress* progress) const {
    if (const std::optional<CreateOutcome> refused = new_bot_name_refusal(root_, typed_name)) {
        return {*refused, {}};
    }
    const fs::path name = platform::to_path(typed_name);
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
    CopyRecord record;
    record.known = [&](const NativeName& relative, const platform::EntryState& state) {
        return hashes.known(source + relative, state.stamp);
    };
    record.learnt = [&](const NativeName& relative, const platform::EntryState& state,
                        const QByteArray& hash) {
        hashes.learn(source + relative, state.stamp, hash);
    };
    const CreateResult result =
        copy_into_new_bot(root_, *ledger_, *from, name.native(), record, progress);
    hashes.save();
    if (result.outcome == CreateOutcome::Created) {
        undo::keep_new_bots_for_undo(*ledger_, root_, records::UndoneCommand::Create, {name});
    }
    return result;
}

CreateResult BotLifecycle::duplicate(const fs::path& name, const QString& typed_name,
                                     Progress* progress) const {
    if (const std::optional<CreateOutcome> refused = new_bot_name_refusal(root_, typed_name)) {
        return {*refused, {}};
    }
    const fs::path destination = platform::to_path(typed_name);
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
    CopyRecord record;
    record.known = [&](const NativeName& relative, const platform::EntryState& state) {
        const auto recorded = original.find(relative);
        return recorded != original.end() && recorded->second.stamp == state.stamp
                   ? std::optional<QByteArray>(recorded->second.sha256)
                   : std::nullopt;
    };
    record.vouched = &original;
    const CreateResult result =
        copy_into_new_bot(root_, *ledger_, *source, destination.native(), record, progress);
    if (result.outcome == CreateOutcome::Created) {
        undo::keep_new_bots_for_undo(*ledger_, root_, records::UndoneCommand::Duplicate,
                                     {destination});
    }
    return result;
}

RenameResult BotLifecycle::rename(const fs::path& old_name, const QString& new_name) const {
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
        if (const std::optional<platform::EntryIdentity> identity =
                platform::folder_identity(folder_of(new_path))) {
            undo::keep_for_undo(*ledger_,
                                {records::UndoneCommand::Rename,
                                 {},
                                 {},
                                 {{new_path.native(), old_name.native(), *identity}}},
                                "renomear", records::UndoFlush::WithTheCommand);
        }
        flush_root();
        return {RenameOutcome::Done, {}};
    }
    if (error == std::errc::file_exists || error == std::errc::directory_not_empty) {
        return {RenameOutcome::NameTaken, error};
    }
    return {RenameOutcome::Failed, error};
}

void BotLifecycle::open(const fs::path& name) const {
    if (!platform::is_plain_entry_name(name)) {
        return;
    }
    const fs::path folder = folder_of(name);
    std::error_code ignored;
    if (fs::is_directory(folder, ignored)) {
        open_folder_(folder);
    }
}

void BotLifecycle::flush_root() const {
    platform::Flushes flushes;
    flushes.add(root_);
    flushes.add(ledger_->folder);
    flushes.flush();
}

std::optional<platform::TrashedEntry> BotLifecycle::to_trash(const fs::path& folder) const {
    return trash_ ? trash_->move_in(folder).entry : std::nullopt;
}

}  // namespace morvane::bots
