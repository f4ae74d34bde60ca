#include "shell/listing_ahead.h"

#include <memory>

#include "shell/run_ahead.h"

namespace morvane::shell {

ListingAhead read_root_ahead(const std::filesystem::path& root) {
    auto lines = std::make_shared<std::promise<std::optional<bots::BotListing>>>();
    ListingAhead ahead;
    std::error_code unknown;  // a root that is not there yet is read as such, and made later
    ahead.root_time = std::filesystem::last_write_time(root, unknown);
    ahead.first_lines = lines->get_future();
    ahead.whole = run_ahead([root, lines] {
        bool given = false;
        bots::BotListing whole =
            bots::read_bot_root(root, {}, kFirstLines, [&](bots::BotListing first) {
                given = true;
                lines->set_value(std::move(first));
            });
        if (!given) {
            lines->set_value(std::nullopt);
        }
        return whole;
    });
    return ahead;
}

}  // namespace morvane::shell
