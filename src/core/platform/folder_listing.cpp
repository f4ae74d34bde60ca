#include "platform/folder_listing.h"

#include "platform/native.h"

namespace morvane::platform {

namespace {

class EntriesSink final : public EntrySink {
public:
    explicit EntriesSink(std::vector<FolderEntry>& entries) : entries_(entries) {}
    void expect(std::size_t count) override { entries_.reserve(count); }
    void add(FolderEntry entry) override { entries_.push_back(std::move(entry)); }

private:
    std::vector<FolderEntry>& entries_;
};

}  // namespace

FolderListing list_folder(const std::filesystem::path& folder, OnReadError on_error) {
    FolderListing listing;
    EntriesSink sink(listing.entries);
    listing.error = read_folder_entries(folder, sink);
    if (listing.error && on_error == OnReadError::ListNothing) {
        listing.entries.clear();
    }
    return listing;
}

std::error_code list_folder_into(const std::filesystem::path& folder, EntrySink& sink) {
    return read_folder_entries(folder, sink);
}

}  // namespace morvane::platform
