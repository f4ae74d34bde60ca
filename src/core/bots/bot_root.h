// The bot root and the names in it: one folder per bot, listed in the list's order, and the names
// offered for a new bot. No state of its own; nothing is cached. A bot is named by its folder's
// exact native name, as the listing gives it.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "platform/folder.h"
#include "records/ledger.h"

namespace morvane::bots {

using platform::NativeName;

struct BotEntry {
    std::filesystem::path::string_type name;  // the folder's own name, exactly as on disk
    qsizetype position;                       // its place among the root's entries
    // What the list shows: "<position> - <name>". Made when asked: a listing of 100,000 bots
    // keeps no text of its own.
    QString label() const;
};

struct BotListing {
    std::vector<BotEntry> bots;
    std::error_code error;  // why the root could not be made or read; then there are no bots
};

// The bots of `root` in the order and with the labels of `BotRoot::list`, without making the
// root: it changes nothing on disk, so it may run before anything else at start. It touches no
// Qt global state (only QString's own text functions), so it may run on a thread while the
// application object is being built; keep it so. The entries named in `hidden` (the tool's own
// folders) are no bots and take no place in the numbering.
BotListing read_bot_root(const std::filesystem::path& root,
                         const std::set<NativeName>& hidden = {});
// The same, and where the root holds more entries than `first_count`, `first` is given the first
// `first_count` entries' bots, in order and labelled as in the whole listing, before the whole
// root is ordered (called on the same thread).
BotListing read_bot_root(const std::filesystem::path& root, const std::set<NativeName>& hidden,
                         std::size_t first_count, const std::function<void(BotListing)>& first);

class BotRoot {
public:
    // The `ledger` tells the tool's own hidden folders in the root.
    BotRoot(std::filesystem::path root, std::shared_ptr<records::Ledger> ledger);

    // Every bot in case-blind order, numbered over all entries of the root (plain files too).
    // Creates the root first; a root that cannot be read lists nothing, with the reason.
    BotListing list() const;
    // The root's entries that are the tool's own hidden folders (bots being made, or left by a run
    // cut short): never bots.
    std::set<NativeName> work_folders() const;

    // The name the copy of `name` is offered under: "<name> (cópia)", then " (cópia 2)", ...,
    // the first that no entry of the root has.
    QString copy_name(const std::filesystem::path& name) const;
    // The name offered for a bot that comes from outside: `base` where no entry of the root has
    // it, else "<base> (2)", " (3)", ...
    QString free_name(const QString& base) const;

    // The bot's folder. Every command on bots refuses a name that is not one plain entry of the
    // root (empty, ".", "..", a separator), whatever called it.
    std::filesystem::path folder_of(const std::filesystem::path& name) const {
        return root_ / name;
    }
    const std::filesystem::path& path() const { return root_; }

private:
    std::filesystem::path root_;
    std::shared_ptr<records::Ledger> ledger_;
};

}  // namespace morvane::bots
