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

// Until the listing is ordered, a bot's position says only whether its entry leads to a folder:
// an entry that does not is no bot, but takes its place in the numbering all the same.
constexpr qsizetype kNoBot = -1;

// The root's entries as they are read, each straight into the listing: a root of 100,000 bots is
// never held twice. A bot being made is no bot until it is whole under its name.
class RootEntries final : public platform::EntrySink {
public:
    RootEntries(std::vector<BotEntry>& bots, const std::set<NativeName>& hidden)
        : bots_(bots), hidden_(hidden) {}
    void expect(std::size_t count) override { bots_.reserve(count); }
    void add(platform::FolderEntry entry) override {
        if (!hidden_.contains(entry.name)) {
            bots_.push_back({std::move(entry.name), entry.leads_to_folder ? 0 : kNoBot});
        }
    }

private:
    std::vector<BotEntry>& bots_;
    const std::set<NativeName>& hidden_;
};

// The bots among the first entries of `order` (the indices of `entries` in order), numbered by
// their places there.
std::vector<BotEntry> first_bots(const std::vector<BotEntry>& entries,
                                 const std::vector<std::size_t>& order) {
    std::vector<BotEntry> bots;
    for (std::size_t place = 0; place < order.size(); ++place) {
        const BotEntry& entry = entries[order[place]];
        if (entry.position != kNoBot) {
            bots.push_back({entry.name, static_cast<qsizetype>(place)});
        }
    }
    return bots;
}

// Puts the entries in order where they lie, numbers the bots by their places and drops the
// entries that are no bots: a root of 100,000 bots is sorted with no second copy of itself and
// no key made for an ASCII name. Meanwhile an entry's position notes what the order needs of it
// besides its name: twice the number of its key among those made for the names that are not
// ASCII (0 for none), plus 1 for a bot.
void put_in_order(std::vector<BotEntry>& entries) {
    std::vector<std::u16string> keys;
    for (BotEntry& entry : entries) {
        std::u16string key = native_key(entry.name);
        const bool own_units = key.empty();
        if (!own_units) {
            keys.push_back(std::move(key));
        }
        const auto key_number = static_cast<qsizetype>(own_units ? 0 : keys.size());
        entry.position = 2 * key_number + (entry.position == kNoBot ? 0 : 1);
    }
    static const std::u16string kOwnUnits;
    const auto key_of = [&keys](const BotEntry& entry) -> const std::u16string& {
        const qsizetype number = entry.position / 2;
        return number == 0 ? kOwnUnits : keys[static_cast<std::size_t>(number - 1)];
    };
    std::sort(entries.begin(), entries.end(), [&](const BotEntry& a, const BotEntry& b) {
        return comes_before(a.name, key_of(a), b.name, key_of(b));
    });
    for (std::size_t place = 0; place < entries.size(); ++place) {
        BotEntry& entry = entries[place];
        entry.position = entry.position % 2 == 1 ? static_cast<qsizetype>(place) : kNoBot;
    }
    std::erase_if(entries, [](const BotEntry& entry) { return entry.position == kNoBot; });
}

}  // namespace

BotListing read_bot_root(const fs::path& root, const std::set<NativeName>& hidden) {
    return read_bot_root(root, hidden, 0, {});
}

BotListing read_bot_root(const fs::path& root, const std::set<NativeName>& hidden,
                         std::size_t first_count, const std::function<void(BotListing)>& first) {
    BotListing listing;
    RootEntries entries(listing.bots, hidden);
    listing.error = platform::list_folder_into(root, entries);
    if (listing.error) {
        listing.bots.clear();  // an unreadable root counts as empty
    }
    if (first && listing.bots.size() > first_count) {
        first({first_bots(listing.bots, first_by_name(names_of(listing.bots), first_count)),
               listing.error});
    }
    put_in_order(listing.bots);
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
