// Reads the entries directly inside a folder, with what each entry is taken from the listing
// itself where the system says (no stat per entry).
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/file_ops.h"

namespace morvane::platform {

// An entry's exact native name, kept as the string the system gave: a listing of 100,000 bots
// would otherwise parse 100,000 paths.
using NativeName = std::filesystem::path::string_type;

struct FolderEntry {
    NativeName name;
    EntryKind kind;        // the entry itself; a link is a link
    bool leads_to_folder;  // a folder, or a link whose target is a folder
};

// What a caller wants when the folder cannot be read to its end.
enum class OnReadError {
    ListNothing,      // an unreadable folder counts as empty
    KeepWhatWasRead,  // the entries read before the error
};

struct FolderListing {
    std::vector<FolderEntry> entries;  // in the order the system lists them
    std::error_code error;             // why the folder could not be read (to its end)
};

FolderListing list_folder(const std::filesystem::path& folder, OnReadError on_error);

// Where a reading puts each entry as it is read, for a caller that keeps entries of its own kind:
// a listing of 100,000 bots is then never held twice.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    // About how many entries the folder holds, where its size tells; before the first `add`.
    virtual void expect(std::size_t count) = 0;
    virtual void add(FolderEntry entry) = 0;
};

// Every entry of `folder` given to `sink`, in the order the system lists them; why the folder
// could not be read to its end, where it could not (what was read before is given).
std::error_code list_folder_into(const std::filesystem::path& folder, EntrySink& sink);

}  // namespace morvane::platform
