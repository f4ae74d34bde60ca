// The hidden folders the tool builds bots in, inside a bot root (a new bot, a copy, an archive
// unpacked), until each is renamed into place: written down in the tool's own data folder before
// each is made, so that they are known by that, never by their name. A folder the user made is
// never taken for one of them, and one that a run cut short left is found at the next start.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "platform/file_ops.h"
#include "platform/folder_listing.h"

namespace morvane::records {

class WorkFolders {
public:
    // An empty `folder` writes nothing down: only this run's own folders are known.
    explicit WorkFolders(std::filesystem::path folder);

    // A new name for a hidden folder of `root`, written down before the folder is made; nullopt
    // (with the reason) where it cannot be written down, and then nothing may be made.
    std::optional<platform::NativeName> reserve(const std::filesystem::path& root,
                                                std::error_code* error = nullptr) const;
    // The folder reserved is made: its identity is written down with it.
    void made(const std::filesystem::path& root, const platform::NativeName& name,
              const platform::EntryIdentity& identity) const;
    // The folder is gone from its hidden name (renamed into place, or removed).
    void release(const std::filesystem::path& root, const platform::NativeName& name) const;

    // The hidden folders of `root` the tool knows, this run's and those another left.
    std::set<platform::NativeName> names_in(const std::filesystem::path& root) const;
    // Those a run cut short left in `root`, each still the very folder written down (or, where a
    // run ended before it could write its identity, there under the name it reserved). What
    // names nothing any more is forgotten.
    std::vector<platform::NativeName> leftovers(const std::filesystem::path& root) const;

private:
    struct Entry {
        std::filesystem::path record;
        std::filesystem::path folder;
        std::optional<platform::EntryIdentity> identity;
    };
    // What a record's write cut short left beside it is Dropped only under the lock: a write of
    // this run's may be under way.
    enum class Unfinished { Kept, Dropped };
    std::vector<Entry> written_down(Unfinished unfinished) const;
    std::filesystem::path record_of(const platform::NativeName& name) const;

    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    mutable std::set<std::filesystem::path> this_run_;  // the hidden folders' paths
};

}  // namespace morvane::records
