#include "platform/trash.h"

#include <windows.h>

#include <QFile>
#include <QString>

#include "platform/file_ops.h"

namespace morvane::platform {

namespace fs = std::filesystem;

std::optional<Trash> Trash::for_user() {
    return Trash(fs::path());
}

std::optional<fs::path> Trash::move_in(const fs::path& entry) const {
    if (entry_kind(entry) != EntryKind::Folder) {
        return std::nullopt;
    }
    QString in_trash;
    if (!QFile::moveToTrash(QString::fromStdWString(entry.native()), &in_trash) ||
        in_trash.isEmpty()) {
        return std::nullopt;
    }
    return fs::path(in_trash.toStdWString());
}

std::error_code Trash::restore(const fs::path& in_trash, const fs::path& original) const {
    // The Recycle Bin's record of the entry ($I file) is left; it then lists nothing.
    return rename_no_replace(in_trash, original);
}

void Trash::drop_emptied(const fs::path& in_trash) const {
    std::error_code ignored;
    if (fs::remove(in_trash, ignored)) {
    }
}

}  // namespace morvane::platform
