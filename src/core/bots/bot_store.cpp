#include "bots/bot_store.h"

#include <algorithm>

#include "bots/bot_names.h"
#include "name_order.h"
#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/path_text.h"
#include "platform/tree_copy.h"

namespace morvane::bots {

namespace fs = std::filesystem;

namespace {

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

}  // namespace

BotStore::BotStore(fs::path root, fs::path template_folder, FolderOpener open_folder,
                   std::optional<platform::Trash> trash, std::shared_ptr<records::Ledger> ledger)
    : root_(std::move(root)),
      template_(std::move(template_folder)),
      open_folder_(std::move(open_folder)),
      trash_(std::move(trash)),
      ledger_(std::move(ledger)) {}

fs::path BotStore::folder_of(const fs::path& name) const {
    return root_ / name;
}

BotListing read_bot_root(const fs::path& root) {
    BotListing listing;
    platform::FolderListing read = platform::list_folder(root, platform::OnReadError::ListNothing);
    listing.error = read.error;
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
    BotListing listing = read_bot_root(root_);
    if (!listing.error) {
        listing.error = created;
    }
    return listing;
}

QStringList BotStore::list_labels() const {
    QStringList labels;
    for (const BotEntry& bot : list().bots) {
        labels.append(bot.label);
    }
    return labels;
}

CreateResult BotStore::create(const QString& typed_name) const {
    if (!is_valid_bot_name(typed_name)) {
        return {CreateOutcome::InvalidName, {}};
    }
    const fs::path destination = folder_of(platform::to_path(typed_name));
    if (platform::entry_present(destination)) {
        return {CreateOutcome::NameTaken, {}};
    }
    std::error_code ignored;
    if (!fs::exists(template_, ignored)) {
        return {CreateOutcome::TemplateMissing, {}};
    }
    CopiedFiles copied;
    const platform::TreeCopyReport report = platform::copy_tree(
        template_, destination,
        [&copied](const fs::path::string_type& relative, const platform::FileStamp& stamp) {
            copied.emplace_back(relative, stamp);
        });
    if (report.destination_created) {
        record_template_copy(destination, std::move(copied));
    }
    if (report.complete()) {
        return {CreateOutcome::Created, {}};
    }
    return {CreateOutcome::Failed, report.destination_error};
}

void BotStore::record_template_copy(const fs::path& bot_folder, CopiedFiles copied) const {
    fs::path::string_type source = records::record_key(template_).native();
    source += fs::path::preferred_separator;
    records::FileTable files;
    files.reserve(copied.size());
    for (auto& [relative, stamp] : copied) {
        // The copy has the source's size and time, so a known state of the source is the copy's.
        if (std::optional<QByteArray> hash = ledger_->sources.hash_at(source + relative, stamp)) {
            files.emplace(std::move(relative), records::RecordedFile{stamp, std::move(*hash)});
        }
    }
    ledger_->bots.write(bot_folder, std::move(files));
    ledger_->sources.save();
}

CreateResult BotStore::duplicate(const fs::path& name, const QString& typed_name) const {
    if (!is_valid_bot_name(typed_name)) {
        return {CreateOutcome::InvalidName, {}};
    }
    const fs::path destination = folder_of(platform::to_path(typed_name));
    if (platform::entry_present(destination)) {
        return {CreateOutcome::NameTaken, {}};
    }
    const fs::path source = folder_of(name);
    if (!platform::is_plain_entry_name(name) ||
        platform::entry_kind(source) != platform::EntryKind::Folder) {
        return {CreateOutcome::TemplateMissing, {}};
    }
    const platform::TreeCopyReport report = platform::copy_tree(source, destination);
    if (report.complete()) {
        ledger_->bots.copy(source, destination);
        return {CreateOutcome::Created, {}};
    }
    // Half a copy is no bot the user asked for; what the copy made goes again.
    if (report.destination_created) {
        platform::remove_tree_ignoring_errors(destination);
    }
    return {CreateOutcome::Failed, report.destination_error};
}

QString BotStore::copy_name(const fs::path& name) const {
    const QString base = platform::to_qstring(name);
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? base + QStringLiteral(" (cópia)")
                                         : base + QStringLiteral(" (cópia %1)").arg(n);
        if (!platform::entry_present(folder_of(platform::to_path(candidate)))) {
            return candidate;
        }
    }
}

std::optional<platform::TrashedEntry> BotStore::to_trash(const fs::path& folder) const {
    return trash_ ? trash_->move_in(folder).entry : std::nullopt;
}

Removal BotStore::remove(const std::vector<fs::path>& names_in_list_order,
                         const ConfirmDeletionForGood& for_good) const {
    Removal removal;
    std::vector<fs::path> refused;  // in list order
    for (auto it = names_in_list_order.rbegin(); it != names_in_list_order.rend(); ++it) {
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
    // Those the trash refused are untouched until the user says they may go for good.
    const bool asked_and_agreed = !refused.empty() && for_good(refused);
    if (asked_and_agreed) {
        for (auto it = refused.rbegin(); it != refused.rend(); ++it) {
            platform::remove_tree_ignoring_errors(folder_of(*it));
            ledger_->bots.forget(folder_of(*it));
            removal.deleted.push_back({*it, std::nullopt, false});
        }
    }
    for (const fs::path& name : names_in_list_order) {
        const bool kept_on_request =
            !asked_and_agreed && std::find(refused.begin(), refused.end(), name) != refused.end();
        if (!kept_on_request && platform::is_plain_entry_name(name) &&
            platform::entry_present(folder_of(name))) {
            removal.left.push_back(name);
        }
    }
    return removal;
}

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
        if (whole.outcome == platform::RestoreOutcome::NameTaken) {
            trash_->drop_emptied(entry);  // an empty root in the trash is nothing to keep
            report.already_back.push_back(root.name);
            return;
        }
        record(whole, root.name, report);
        return;
    }
    platform::make_folders(root_);
    for (const platform::FolderEntry& child : children) {
        record(trash_->restore_child(entry, child.name, root_ / child.name), child.name, report);
    }
    trash_->drop_emptied(entry);
}

UndoReport BotStore::restore(const Deletion& deletion) const {
    UndoReport report;
    for (const DeletedBot& bot : deletion) {
        if (!bot.in_trash || !trash_) {
            report.deleted_for_good.push_back(bot.name);
        } else if (bot.whole_root) {
            restore_root(bot, report);
        } else {
            record(trash_->restore(*bot.in_trash), bot.name, report);
        }
    }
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
    if (fs::is_directory(folder, ignored)) {
        open_folder_(folder);
    }
}

UpdatePlan BotStore::plan_update(const std::vector<fs::path>& names,
                                 const cave_manager::CaveSnapshot& caves) const {
    UpdatePlan plan;
    if (platform::entry_kind(template_) != platform::EntryKind::Folder) {
        plan.template_missing = true;
        return plan;
    }
    const UpdateSources sources = read_sources(template_, caves, *ledger_);
    for (const fs::path& name : names) {
        const fs::path folder = folder_of(name);
        if (platform::is_plain_entry_name(name) &&
            platform::entry_kind(folder) == platform::EntryKind::Folder) {
            plan.bots.push_back(bots::plan_update(name, folder, sources, *ledger_));
        }
    }
    ledger_->sources.save();
    return plan;
}

UpdateFailures BotStore::apply_update(const UpdatePlan& plan) const {
    UpdateFailures failures;
    for (const BotUpdate& bot : plan.bots) {
        if (std::vector<UpdateFailure> failed = bots::apply_update(bot, *ledger_);
            !failed.empty()) {
            failures.emplace_back(bot.name, std::move(failed));
        }
    }
    return failures;
}

Removal BotStore::remove_all(const ConfirmDeletionForGood& for_good) const {
    Removal removal;
    if (platform::folder_identity(root_)) {
        if (std::optional<platform::TrashedEntry> in_trash = to_trash(root_)) {
            removal.deleted.push_back({root_.filename(), std::move(in_trash), true});
        } else if (for_good({root_.filename()})) {
            platform::remove_tree_ignoring_errors(root_);
            removal.deleted.push_back({root_.filename(), std::nullopt, true});
        } else {
            return removal;  // kept, as the user asked
        }
    }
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
