#include "bots/bot_store.h"

#include <algorithm>

#include "bots/bot_names.h"
#include "bots/tree_copy.h"
#include "name_order.h"
#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/path_text.h"

namespace morvane::bots {

namespace fs = std::filesystem;

BotStore::BotStore(fs::path root, fs::path template_folder, FolderOpener open_folder,
                   std::optional<platform::Trash> trash)
    : root_(std::move(root)),
      template_(std::move(template_folder)),
      open_folder_(std::move(open_folder)),
      trash_(std::move(trash)) {}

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
    std::error_code created;
    fs::create_directories(root_, created);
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
    const TreeCopyReport report = copy_tree(template_, destination);
    if (report.complete()) {
        return {CreateOutcome::Created, {}};
    }
    return {CreateOutcome::Failed, report.destination_error};
}

std::optional<fs::path> BotStore::to_trash(const fs::path& folder) const {
    return trash_ ? trash_->move_in(folder) : std::nullopt;
}

Removal BotStore::remove(const std::vector<fs::path>& names_in_list_order) const {
    Removal removal;
    for (auto it = names_in_list_order.rbegin(); it != names_in_list_order.rend(); ++it) {
        if (!platform::is_plain_entry_name(*it)) {
            continue;  // names no bot; "" or ".." would be the root or what lies above it
        }
        const fs::path folder = folder_of(*it);
        if (const std::optional<fs::path> in_trash = to_trash(folder)) {
            removal.trashed.push_back({folder, *in_trash});
        } else {
            platform::remove_tree_ignoring_errors(folder);
        }
        if (platform::entry_present(folder)) {
            removal.left.insert(removal.left.begin(), *it);
        }
    }
    return removal;
}

std::vector<fs::path> BotStore::restore(const std::vector<TrashedBot>& trashed) const {
    std::vector<fs::path> taken;
    std::error_code ignored;
    fs::create_directories(root_, ignored);
    const auto put_back = [&](const fs::path& in_trash, const fs::path& original) {
        if (!trash_ || trash_->restore(in_trash, original)) {
            taken.push_back(original.filename());
        }
    };
    for (const TrashedBot& bot : trashed) {
        if (!bot.whole_root) {
            put_back(bot.in_trash, bot.original);
            continue;
        }
        // The root has been made again since: its bots go back one by one.
        for (const platform::FolderEntry& entry :
             platform::list_folder(bot.in_trash, platform::OnReadError::KeepWhatWasRead).entries) {
            if (platform::rename_no_replace(bot.in_trash / entry.name, root_ / entry.name)) {
                taken.push_back(entry.name);
            }
        }
        if (trash_) {
            trash_->drop_emptied(bot.in_trash);
        }
    }
    return taken;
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

Removal BotStore::remove_all() const {
    Removal removal;
    if (const std::optional<fs::path> in_trash = to_trash(root_)) {
        removal.trashed.push_back({root_, *in_trash, true});
    } else {
        platform::remove_tree_ignoring_errors(root_);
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
