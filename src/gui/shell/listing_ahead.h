// The bot root read on a thread of its own while the toolkit starts: its first lines as soon as
// they are known, then every bot. A long root then shows its first screenful in the first frame,
// and the rest once the window is drawn.
#pragma once

#include <filesystem>
#include <future>
#include <optional>

#include "bots/bot_root.h"

namespace morvane::shell {

struct ListingAhead {
    // The first kFirstLines entries' bots; nullopt where the root holds no more than those.
    std::future<std::optional<bots::BotListing>> first_lines;
    std::future<bots::BotListing> whole;
    // The root's own modification time just before it was read: a change of its entries after
    // that moves it.
    std::filesystem::file_time_type root_time;
};

// More lines than the list shows at any scale.
inline constexpr std::size_t kFirstLines = 100;

ListingAhead read_root_ahead(const std::filesystem::path& root);

}  // namespace morvane::shell
