#include "platform/trash.h"

#include <QFile>
#include <QString>

#include "platform/native.h"

namespace morvane::platform {

namespace fs = std::filesystem;

std::optional<Trash> Trash::for_user() {
    return Trash(fs::path());
}

TrashMove Trash::move_in(const fs::path& entry) const {
    const std::optional<EntryIdentity> identity = folder_identity(entry);
    if (!identity) {
        return {std::nullopt, std::make_error_code(std::errc::not_a_directory)};
    }
    QString in_trash;
    if (!QFile::moveToTrash(QString::fromStdWString(entry.native()), &in_trash) ||
        in_trash.isEmpty()) {
        return {std::nullopt, std::make_error_code(std::errc::operation_not_permitted)};
    }
    return {TrashedEntry{fs::absolute(entry), fs::path(in_trash.toStdWString()), *identity}, {}};
}

bool trash_record_is_ours(const TrashedEntry&) {
    return true;
}

void drop_trash_record(const TrashedEntry&) {
    // The Recycle Bin's record of the entry ($I file) is left for now; it then lists nothing.
}

}  // namespace morvane::platform
