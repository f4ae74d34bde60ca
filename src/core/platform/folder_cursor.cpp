#include "platform/folder_cursor.h"

namespace morvane::platform {

NativeName parent_of(const NativeName& relative) {
    const std::size_t cut = relative.rfind(kSeparator);
    return cut == NativeName::npos ? NativeName() : relative.substr(0, cut);
}

NativeName name_of(const NativeName& relative) {
    const std::size_t cut = relative.rfind(kSeparator);
    return cut == NativeName::npos ? relative : relative.substr(cut + 1);
}

FolderCursor::Reached FolderCursor::reach(const NativeName& relative, bool make) {
    if (relative.empty()) {
        return {&top_, {}, {}};
    }
    if (cached_.valid() && relative == cached_path_) {
        return {&cached_, {}, {}};
    }
    // From the folder reached last where the way goes on below it, else from the top.
    std::size_t from = 0;
    const Folder* start = &top_;
    if (cached_.valid() && relative.size() > cached_path_.size() &&
        relative.compare(0, cached_path_.size(), cached_path_) == 0 &&
        relative[cached_path_.size()] == kSeparator) {
        from = cached_path_.size() + 1;
        start = &cached_;
    }
    Folder walked;
    const Folder* at = start;
    while (from <= relative.size()) {
        std::size_t end = relative.find(kSeparator, from);
        if (end == NativeName::npos) {
            end = relative.size();
        }
        const NativeName name = relative.substr(from, end - from);
        Result<Folder> next = at->open_folder(name);
        if (!next && make && next.error == std::errc::no_such_file_or_directory) {
            next = at->make_folder(name);
            if (!next && next.error == std::errc::file_exists) {
                next = at->open_folder(name);  // made meanwhile by somebody else
            }
        }
        if (!next) {
            cached_ = Folder();
            cached_path_.clear();
            return {nullptr, next.error, relative.substr(0, end)};
        }
        walked = std::move(*next);
        at = &walked;
        from = end + 1;
    }
    cached_ = std::move(walked);
    cached_path_ = relative;
    return {&cached_, {}, {}};
}

}  // namespace morvane::platform
