// What both trashes share: an undo takes back only the very folder the tool put there.
#include "platform/trash.h"

#include "platform/native.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

// Whether the trashed folder is still the tool's own; when not, what that means for an undo.
std::optional<RestoreOutcome> not_ours(const TrashedEntry& entry) {
    // The identity alone is not enough: the trash's record must match too. A folder still in the
    // trash whose record fails the check falls through and ends as NotInTrash.
    if (folder_identity(entry.in_trash) == entry.identity && trash_record_is_ours(entry)) {
        return std::nullopt;
    }
    if (folder_identity(entry.original) == entry.identity) {
        return RestoreOutcome::AlreadyBack;
    }
    return RestoreOutcome::NotInTrash;
}

RestoreResult moved_back(const std::error_code& error) {
    if (!error) {
        return {RestoreOutcome::Restored, {}};
    }
    // Either code means the destination is occupied, so the caller can tell a taken name from a
    // refused move.
    if (error == std::errc::file_exists || error == std::errc::directory_not_empty) {
        return {RestoreOutcome::NameTaken, error};
    }
    return {RestoreOutcome::Failed, error};
}

}  // namespace

// Fills state even when it refuses, so the caller can see what was found. Only a regular file
// passes, and a link gets its own error.
std::error_code file_for_trash(const Folder& folder, const NativeName& name, EntryState& state) {
    state = folder.state(name);
    if (state.kind == EntryKind::File) {
        return {};
    }
    return state.kind == EntryKind::Link ? link_refused()
                                         : std::make_error_code(std::errc::invalid_argument);
}

RestoreResult Trash::restore(const TrashedEntry& entry) const {
    if (const std::optional<RestoreOutcome> outcome = not_ours(entry)) {
        return {*outcome, {}};
    }
    std::error_code ignored;
    // A failure here is not reported by itself; if the parent is still absent, the move below
    // fails and carries the reason.
    fs::create_directories(entry.original.parent_path(), ignored);
    const RestoreResult result = moved_back(rename_no_replace(entry.in_trash, entry.original));
    // The record goes only after the move succeeded; on NameTaken or Failed it stays, so a later
    // restore can still pass not_ours.
    if (result.outcome == RestoreOutcome::Restored) {
        drop_trash_record(entry);
    }
    return result;
}

RestoreResult Trash::restore_child(const TrashedEntry& entry, const fs::path& name,
                                   const fs::path& destination) const {
    if (const std::optional<RestoreOutcome> outcome = not_ours(entry)) {
        return {*outcome, {}};
    }
    return moved_back(rename_no_replace(entry.in_trash / name, destination));
}

RestoreResult Trash::restore_file(const TrashedEntry& entry, const Folder& to,
                                  const NativeName& name) const {
    const auto is_it = [&entry](const EntryState& state) {
        return state.kind == EntryKind::File && state.stamp.device == entry.identity.device &&
               state.stamp.index == entry.identity.index;
    };
    const Result<Folder> trash_files = Folder::open(entry.in_trash.parent_path());
    const NativeName in_trash = entry.in_trash.filename().native();
    if (!trash_files || !is_it(trash_files->state(in_trash)) || !trash_record_is_ours(entry)) {
        return {is_it(to.state(name)) ? RestoreOutcome::AlreadyBack : RestoreOutcome::NotInTrash,
                {}};
    }
    const RestoreResult result = moved_back(trash_files->move_to(in_trash, to, name));
    if (result.outcome == RestoreOutcome::Restored) {
        drop_trash_record(entry);
    }
    return result;
}

void Trash::drop_emptied(const TrashedEntry& entry) const {
    std::error_code ignored;
    // Removal is not recursive: a folder that still holds an entry stays in the trash and keeps
    // its record.
    if (!not_ours(entry) && fs::remove(entry.in_trash, ignored)) {
        drop_trash_record(entry);
    }
}

}  // namespace morvane::platform
