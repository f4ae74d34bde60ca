// Deletions into the trash, and their undo.
#include <algorithm>

#include "bots/bot_lifecycle.h"
#include "name_order.h"
#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/path_text.h"
#include "undo/undo_recording.h"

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

Removal BotLifecycle::remove(const std::vector<fs::path>& names_in_list_order,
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
    undo::keep_for_undo(*ledger_, {records::UndoneCommand::Deletion, {}, removal.deleted},
                        "excluir", records::UndoFlush::WithTheCommand);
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

Removal BotLifecycle::remove_all(const ConfirmDeletionForGood& for_good, Progress* progress) const {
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
    undo::keep_for_undo(*ledger_, {records::UndoneCommand::RemoveAll, {}, removal.deleted},
                        "desinstalar", records::UndoFlush::WithTheCommand);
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

void BotLifecycle::restore_root(const DeletedBot& root, UndoReport& report) const {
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

UndoReport BotLifecycle::restore(const Deletion& deletion, Progress* progress) const {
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

}  // namespace morvane::bots
