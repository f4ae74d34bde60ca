// The bots on disk: one folder per bot in the bot root. No state of its own; nothing is cached.
#pragma once

#include <QStringList>
#include <filesystem>
#include <functional>
#include <system_error>

namespace morvane::bots {

enum class CreateOutcome { Created, InvalidName, NameTaken, TemplateMissing, Failed };

enum class RenameOutcome { Done, InvalidName, NameTaken, Failed };

struct RenameResult {
    RenameOutcome outcome;
    std::error_code error;  // the system's reason when the outcome is Failed
};

class BotStore {
public:
    using FolderOpener = std::function<void(const std::filesystem::path&)>;

    // `template_folder` is usually relative, so it is found in the working directory of the
    // moment it is used.
    BotStore(std::filesystem::path root, std::filesystem::path template_folder,
             FolderOpener open_folder);

    // The labels of every bot in case-blind order, numbered over all entries of the root (plain
    // files too). Creates the root first; a root that cannot be read lists nothing.
    QStringList list_labels() const;

    // The typed name is judged first, then taken before the template's absence.
    CreateOutcome create(const QString& name) const;

    // Deletes the named bots, last to first, ignoring every error and following no link.
    void remove(const QStringList& names_in_list_order) const;

    // Renames in place; never replaces an entry of the new name. The same name is done.
    RenameResult rename(const QString& old_name, const QString& new_name) const;

    // Opens the bot's folder in the file browser; a missing folder does nothing.
    void open(const QString& name) const;

    // Deletes the whole root as `remove` does; the next listing makes it again, empty.
    void remove_all() const;

    std::filesystem::path folder_of(const QString& name) const;

private:
    std::filesystem::path root_;
    std::filesystem::path template_;
    FolderOpener open_folder_;
};

}  // namespace morvane::bots
