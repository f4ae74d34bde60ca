/*
 * Maps bot names to folders under one root and carries out what the user asks of them: list,
 * create, rename, open, delete. Each call looks at the disk afresh, so entries changed by another
 * program show up at the next call. Names coming from the user are judged before they are joined
 * to the root, and outcomes are returned as values, while deletions report nothing.
 */
#include "bots/bot_store.h"

#include <algorithm>

#include "bots/bot_names.h"
#include "bots/tree_copy.h"
#include "name_order.h"
#include "platform/file_ops.h"
#include "platform/path_text.h"

namespace morvane::bots {

namespace fs = std::filesystem;

namespace {

struct RootEntry {
    QString name;
    bool is_folder;
};

// Every entry of the root, or none at all when the root cannot be read to its end.
std::vector<RootEntry> read_root(const fs::path& root) {
    std::vector<RootEntry> entries;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        entries.push_back({platform::to_qstring(it->path().filename()), it->is_directory(ignored)});
    }
    if (error) {
        return {};
    }
    return entries;
}

}  // namespace

BotStore::BotStore(fs::path root, fs::path template_folder, FolderOpener open_folder)
    : root_(std::move(root)),
      template_(std::move(template_folder)),
      open_folder_(std::move(open_folder)) {}

// Joins the name as given, without judging it; create and rename check a new name before it
// reaches this point.
fs::path BotStore::folder_of(const QString& name) const {
    return root_ / platform::to_path(name);
}

// The position counts plain files too, although they get no label: entries "a", "b.txt" and "c"
// give "0 - a" and "2 - c". A label's number is therefore no index into the returned list.
QStringList BotStore::list_labels() const {
    std::error_code ignored;
    fs::create_directories(root_, ignored);
    std::vector<RootEntry> entries = read_root(root_);
    std::sort(entries.begin(), entries.end(), [](const RootEntry& a, const RootEntry& b) {
        return case_blind_less(a.name, b.name);
    });
    QStringList labels;
    for (std::size_t position = 0; position < entries.size(); ++position) {
        if (entries[position].is_folder) {
            labels.append(make_label(static_cast<qsizetype>(position), entries[position].name));
        }
    }
    return labels;
}

CreateOutcome BotStore::create(const QString& name) const {
    if (!is_valid_bot_name(name)) {
        return CreateOutcome::InvalidName;
    }
    const fs::path destination = folder_of(name);
    if (platform::entry_present(destination)) {
        return CreateOutcome::NameTaken;
    }
    std::error_code ignored;
    if (!fs::exists(template_, ignored)) {
        return CreateOutcome::TemplateMissing;
    }
    // copy_tree refuses a destination that exists, so a folder that appeared since the check above
    // ends as Failed and is not merged into. Entries copied before a failure stay on disk.
    return copy_tree(template_, destination).complete() ? CreateOutcome::Created
                                                        : CreateOutcome::Failed;
}

void BotStore::remove(const QStringList& names_in_list_order) const {
    std::for_each(
        names_in_list_order.rbegin(), names_in_list_order.rend(),
        [this](const QString& name) { platform::remove_tree_ignoring_errors(folder_of(name)); });
}

RenameResult BotStore::rename(const QString& old_name, const QString& new_name) const {
    if (!is_valid_bot_name(new_name)) {
        return {RenameOutcome::InvalidName, {}};
    }
    // Compared exactly, so a change of case alone goes on to the real rename. An unchanged name
    // needs no disk access, but it has already had to pass the validity check.
    if (old_name == new_name) {
        return {RenameOutcome::Done, {}};
    }
    const std::error_code error =
        platform::rename_no_replace(folder_of(old_name), folder_of(new_name));
    if (!error) {
        return {RenameOutcome::Done, {}};
    }
    // Systems differ in how they report a taken name; a folder that holds something may come back
    // as "not empty".
    if (error == std::errc::file_exists || error == std::errc::directory_not_empty) {
        return {RenameOutcome::NameTaken, error};
    }
    return {RenameOutcome::Failed, error};
}

void BotStore::open(const QString& name) const {
    const fs::path folder = folder_of(name);
    std::error_code ignored;
    if (fs::is_directory(folder, ignored)) {
        open_folder_(folder);
    }
}

void BotStore::remove_all() const {
    platform::remove_tree_ignoring_errors(root_);
}

}  // namespace morvane::bots
