#include "platform/folder_listing.h"

#include "platform/native.h"

namespace morvane::platform {

FolderListing list_folder(const std::filesystem::path& folder, OnReadError on_error) {
    FolderListing listing = read_folder_entries(folder);
    if (listing.error && on_error == OnReadError::ListNothing) {
        listing.entries.clear();
    }
    return listing;
}

}  // namespace morvane::platform
