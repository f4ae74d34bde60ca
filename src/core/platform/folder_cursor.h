// Reaches the folders inside a held folder one name at a time, never through a link, keeping the
// last one reached open: files of one folder, asked for one after another, cost one open in all.
#pragma once

#include <cstdint>
#include <system_error>

#include "platform/folder.h"

namespace morvane::platform {

// Paths inside a tree are the system's strings with its separator, as the records keep them.
inline constexpr NativeName::value_type kSeparator = std::filesystem::path::preferred_separator;

// The folder part and the name of a path inside a tree.
NativeName parent_of(const NativeName& relative);
NativeName name_of(const NativeName& relative);

class FolderCursor {
public:
    // `top` must outlive the cursor.
    explicit FolderCursor(const Folder& top) : top_(top) {}

    struct Reached {
        const Folder* folder = nullptr;  // valid until the next reach
        std::error_code error;           // link_refused where a link stood, not_a_directory ...
        NativeName blocked_at;           // the path of the entry that stopped the way
    };
    // The folder `relative` inside the top (empty: the top itself); with `make`, the folders
    // missing on the way are made.
    Reached reach(const NativeName& relative, bool make = false);

private:
    const Folder& top_;
    NativeName cached_path_;
    Folder cached_;
};

}  // namespace morvane::platform
