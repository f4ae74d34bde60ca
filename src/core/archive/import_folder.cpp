#include "archive/import_folder.h"

#include <QCoreApplication>
#include <atomic>
#include <string>

#include "platform/file_ops.h"
#include "platform/path_text.h"

namespace morvane::archive {

namespace {

const QString kPrefix = QStringLiteral(".morvane-import-");

}  // namespace

NativeName import_folder_name() {
    static std::atomic<unsigned> counter{0};
    return platform::to_path(kPrefix + QString::number(QCoreApplication::applicationPid()) +
                             QLatin1Char('-') + QString::number(counter++))
        .native();
}

bool is_import_folder_name(const NativeName& name) {
    // Asked of every entry of a root of any size: the native strings compared as they are.
    static const NativeName prefix = platform::to_path(kPrefix).native();
    return name.compare(0, prefix.size(), prefix) == 0;
}

void remove_import_leftovers(const std::filesystem::path& root) {
    // This run's own imports may be under way while it tidies.
    static const NativeName own =
        platform::to_path(kPrefix + QString::number(QCoreApplication::applicationPid()) +
                          QLatin1Char('-'))
            .native();
    const platform::FolderListing listing =
        platform::list_folder(root, platform::OnReadError::KeepWhatWasRead);
    for (const platform::FolderEntry& entry : listing.entries) {
        if (is_import_folder_name(entry.name) && entry.name.compare(0, own.size(), own) != 0 &&
            entry.kind == platform::EntryKind::Folder) {
            platform::remove_tree_ignoring_errors(root / entry.name);
        }
    }
}

}  // namespace morvane::archive
