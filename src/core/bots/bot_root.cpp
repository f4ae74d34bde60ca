#include "bots/bot_root.h"

#include <algorithm>

#include "bots/bot_names.h"
#include "name_order.h"
#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/path_text.h"

namespace morvane::bots {

namespace fs = std::filesystem;

namespace {

// The bots of entries in order, each labelled with its place among them.
std::vector<BotEntry> bots_of(std::vector<NamedEntry> sorted) {
    std::vector<BotEntry> bots;
    bots.reserve(sorted.size());
    for (std::size_t position = 0; position < sorted.size(); ++position) {
        NamedEntry& named = sorted[position];
        if (named.entry.leads_to_folder) {
            bots.push_back({make_label(static_cast<qsizetype>(position), named.text),
                            std::move(named.entry.name)});
        }
    }
    return bots;
}

}  // namespace

BotListing read_bot_root(const fs::path& root, const std::set<NativeName>& hidden) {
    return read_bot_root(root, hidden, 0, {});
}

BotListing read_bot_root(const fs::path& root, const std::set<NativeName>& hidden,
                         std::size_t first_count, const std::function<void(BotListing)>& first) {
    BotListing listing;
    platform::FolderListing read = platform::list_folder(root, platform::OnReadError::ListNothing);
    listing.error = read.error;
    // A bot being made is no bot until it is whole under its name.
    if (!hidden.empty()) {
        std::erase_if(read.entries, [&](const platform::FolderEntry& entry) {
            return hidden.contains(entry.name);
        });
    }
    const auto give_first = [&](std::vector<NamedEntry> lines) {
        first({bots_of(std::move(lines)), listing.error});
    };
    listing.bots = bots_of(in_name_order(std::move(read.entries), {}, first_count,
                                         first ? std::function(give_first) : nullptr));
    return listing;
}

BotRoot::BotRoot(fs::path root, std::shared_ptr<records::Ledger> ledger)
    : root_(std::move(root)), ledger_(std::move(ledger)) {}

BotListing BotRoot::list() const {
    const std::error_code created = platform::make_folders(root_);
    BotListing listing = read_bot_root(root_, work_folders());
    if (!listing.error) {
        listing.error = created;
    }
    return listing;
}

std::set<NativeName> BotRoot::work_folders() const {
    return ledger_->work.names_in(root_);
}

QString BotRoot::copy_name(const fs::path& name) const {
    const QString base = platform::to_qstring(name);
    for (int n = 1;; ++n) {
        const QString suffix =
            n == 1 ? QStringLiteral(" (cópia)") : QStringLiteral(" (cópia %1)").arg(n);
        const QString candidate = fit_name(base, suffix);
        if (!platform::entry_present(folder_of(platform::to_path(candidate)))) {
            return candidate;
        }
    }
}

QString BotRoot::free_name(const QString& base) const {
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? base : fit_name(base, QStringLiteral(" (%1)").arg(n));
        if (!platform::entry_present(folder_of(platform::to_path(candidate)))) {
            return candidate;
        }
    }
}

}  // namespace morvane::bots
