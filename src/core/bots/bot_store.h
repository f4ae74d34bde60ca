// The bots on disk: one folder per bot in the bot root. No state of its own; nothing is cached.
// A bot is named by its folder's exact native name, as the listing gives it.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "outcome.h"
#include "platform/trash.h"

namespace morvane::bots {

struct BotEntry {
    QString label;                            // what the list shows: "<position> - <name>"
    std::filesystem::path::string_type name;  // the folder's own name, exactly as on disk
};

struct BotListing {
    std::vector<BotEntry> bots;
    std::error_code error;  // why the root could not be made or read; then there are no bots
};

// The bots of `root` in the order and with the labels of `BotStore::list`, without making the
// root: it changes nothing on disk, so it may run before anything else at start. It touches no
// Qt global state (only QString's own text functions), so it may run on a thread while the
// application object is being built; keep it so.
BotListing read_bot_root(const std::filesystem::path& root);

// A deleted bot that went to the trash, so that the deletion can be undone.
struct TrashedBot {
    std::filesystem::path original;  // where it was
    std::filesystem::path in_trash;  // where it is now
    bool whole_root = false;         // the bot root itself, moved by removal of all
};

struct Removal {
    std::vector<std::filesystem::path> left;  // names still there afterwards, in list order
    std::vector<TrashedBot> trashed;
};

enum class CreateOutcome { Created, InvalidName, NameTaken, TemplateMissing, Failed };

// Failed only: the error says why the bot folder itself could not be made; it is empty when the
// folder was made and some entries of the template could not be copied into it.
using CreateResult = Outcome<CreateOutcome>;

enum class RenameOutcome { Done, InvalidName, NameTaken, Failed };

using RenameResult = Outcome<RenameOutcome>;  // with the system's reason when Failed

class BotStore {
public:
    using FolderOpener = std::function<void(const std::filesystem::path&)>;

    // `template_folder` is usually relative, so it is found in the working directory of the
    // moment it is used.
    // With a `trash`, deleted bots go there; without one (or where it cannot take them) they are
    // deleted for good.
    BotStore(std::filesystem::path root, std::filesystem::path template_folder,
             FolderOpener open_folder, std::optional<platform::Trash> trash = std::nullopt);

    // Every bot in case-blind order, numbered over all entries of the root (plain files too).
    // Creates the root first; a root that cannot be read lists nothing, with the reason.
    BotListing list() const;
    QStringList list_labels() const;  // the labels of `list()`

    // The typed name is judged first, then taken before the template's absence.
    CreateResult create(const QString& typed_name) const;

    // Deletes the named bots, last to first, going on past every error and following no link.
    Removal remove(const std::vector<std::filesystem::path>& names_in_list_order) const;

    // Renames in place; never replaces an entry of the new name. The same name is done.
    RenameResult rename(const std::filesystem::path& old_name, const QString& new_name) const;

    // Opens the bot's folder in the file browser; a missing folder does nothing.
    void open(const std::filesystem::path& name) const;

    // Deletes the whole root as `remove` does; the next listing makes it again, empty. What is
    // left are the entries still in the root afterwards.
    Removal remove_all() const;

    // Puts trashed bots back into the root under their names; a name taken meanwhile keeps its bot
    // in the trash. Returns those names.
    std::vector<std::filesystem::path> restore(const std::vector<TrashedBot>& trashed) const;

    // The bot's folder. Every operation above refuses a name that is not one plain entry of the
    // root (empty, ".", "..", a separator), whatever called it.
    std::filesystem::path folder_of(const std::filesystem::path& name) const;
    const std::filesystem::path& root() const { return root_; }

private:
    std::optional<std::filesystem::path> to_trash(const std::filesystem::path& folder) const;

    std::filesystem::path root_;
    std::filesystem::path template_;
    FolderOpener open_folder_;
    std::optional<platform::Trash> trash_;
};

}  // namespace morvane::bots
