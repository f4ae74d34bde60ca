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

// The bots among `entries`, in the order of `indices` (the positions their labels show).
std::vector<BotEntry> bots_of(std::vector<platform::FolderEntry>& entries,
                              const std::vector<std::size_t>& indices, bool take_names) {
    std::vector<BotEntry> bots;
    bots.reserve(indices.size());
    for (std::size_t position = 0; position < indices.size(); ++position) {
        platform::FolderEntry& entry = entries[indices[position]];
        if (entry.leads_to_folder) {
            bots.push_back({take_names ? std::move(entry.name) : entry.name,
                            static_cast<qsizetype>(position)});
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
    if (first && read.entries.size() > first_count) {
        first({bots_of(read.entries, first_by_name(read.entries, {}, first_count), false),
               listing.error});
    }
    listing.bots = bots_of(read.entries, order_by_name(read.entries), true);
    return listing;
}

QString BotEntry::label() const {
    return make_label(position, platform::name_text(name));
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
