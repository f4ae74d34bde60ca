// The user's trash: deleted bots go there so that a deletion can be undone. The freedesktop trash
// on Linux and other Unix desktops, the Recycle Bin on Windows.
#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

namespace morvane::platform {

class Trash {
public:
    // The user's own trash; nullopt where none is known.
    static std::optional<Trash> for_user();

    // Moves `entry` into the trash as it is (a link inside stays a link), and returns where it
    // went. nullopt when this trash cannot take it (another file system, an entry that is itself
    // a link): the caller deletes it instead.
    std::optional<std::filesystem::path> move_in(const std::filesystem::path& entry) const;

    // Puts a trashed entry back at `original`, never replacing an entry there, and drops what the
    // trash kept about it.
    std::error_code restore(const std::filesystem::path& in_trash,
                            const std::filesystem::path& original) const;

    // A trashed folder whose entries have all been put back elsewhere goes, with its record.
    void drop_emptied(const std::filesystem::path& in_trash) const;

private:
    explicit Trash(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path folder_;  // the freedesktop home trash; unused by the Recycle Bin
};

}  // namespace morvane::platform
