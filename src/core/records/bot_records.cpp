#include "records/bot_records.h"

#include <QCryptographicHash>
#include <set>

#include "platform/folder.h"
#include "platform/folder_listing.h"
#include "platform/path_text.h"

namespace morvane::records {

namespace fs = std::filesystem;

fs::path record_key(const fs::path& folder) {
    std::error_code ignored;
    return fs::absolute(folder, ignored).lexically_normal();
}

std::optional<platform::EntryIdentity> bot_identity(const fs::path& bot_folder) {
    const platform::Result<platform::Folder> folder = platform::Folder::open(bot_folder);
    if (!folder) {
        return std::nullopt;
    }
    return folder->identity();
}

BotRecords::BotRecords(fs::path folder) : folder_(std::move(folder)) {}

fs::path BotRecords::file_of(const fs::path& bot_folder) const {
    // A name of fixed length, whatever the bot is called; the record names its folder itself.
    const QByteArray digest = QCryptographicHash::hash(
        platform::native_bytes(record_key(bot_folder)), QCryptographicHash::Sha256);
    return folder_ / (digest.toHex().left(32).toStdString() + ".record");
}

FileTable BotRecords::read(const fs::path& bot_folder,
                           const platform::EntryIdentity& identity) const {
    if (folder_.empty()) {
        return {};
    }
    std::optional<RecordFile> record;
    {
        const std::lock_guard lock(mutex_);
        record = read_record(file_of(bot_folder));
    }
    if (!record || record->owner != record_key(bot_folder) || record->identity != identity) {
        return {};
    }
    return std::move(record->files);
}

FileTable BotRecords::read(const fs::path& bot_folder) const {
    const std::optional<platform::EntryIdentity> identity = bot_identity(bot_folder);
    return identity ? read(bot_folder, *identity) : FileTable{};
}

std::error_code BotRecords::write(const fs::path& bot_folder,
                                  const platform::EntryIdentity& identity, FileTable files) const {
    if (folder_.empty()) {
        return {};
    }
    RecordFile record{record_key(bot_folder), identity, std::move(files)};
    const std::int64_t settled = platform::settled_limit();
    for (auto& [path, file] : record.files) {
        // A file written a moment ago can be written again under the same stamp; its stamp then
        // vouches for nothing, and its content is read whenever it is asked about.
        if (!platform::is_settled(file.stamp, settled)) {
            file.stamp.modified = kUnsettled;
        }
    }
    const std::lock_guard lock(mutex_);
    return write_record(file_of(bot_folder), record);
}

void BotRecords::move(const fs::path& from, const fs::path& to) const {
    if (folder_.empty()) {
        return;
    }
    const fs::path old_file = file_of(from);
    std::optional<RecordFile> record;
    {
        const std::lock_guard lock(mutex_);
        record = read_record(old_file);
    }
    // The very folder, under its new name.
    const std::optional<platform::EntryIdentity> identity = bot_identity(to);
    if (record && record->owner == record_key(from) && record->identity && identity &&
        record->identity == identity && !write(to, *identity, std::move(record->files))) {
        const std::lock_guard lock(mutex_);
        platform::remove_file(old_file);
    }
}

void BotRecords::forget(const fs::path& bot_folder) const {
    if (folder_.empty()) {
        return;
    }
    const std::lock_guard lock(mutex_);
    platform::remove_file(file_of(bot_folder));
}

void BotRecords::prune(const std::vector<fs::path>& keep) const {
    if (folder_.empty()) {
        return;
    }
    std::set<fs::path> kept;
    for (const fs::path& bot : keep) {
        kept.insert(record_key(bot));
    }
    for (const platform::FolderEntry& entry :
         platform::list_folder(folder_, platform::OnReadError::KeepWhatWasRead).entries) {
        if (entry.kind != platform::EntryKind::File) {
            continue;
        }
        const fs::path file = folder_ / entry.name;
        const std::lock_guard lock(mutex_);
        if (is_unfinished_record_name(entry.name)) {
            platform::remove_file(file);
            continue;
        }
        const std::optional<RecordFile> record = read_record(file);
        if (record && !kept.contains(record->owner) &&
            record->identity != bot_identity(record->owner)) {
            platform::remove_file(file);
        }
    }
}

Hashes BotRecords::referenced_hashes() const {
    Hashes hashes;
    if (folder_.empty()) {
        return hashes;
    }
    for (const platform::FolderEntry& entry :
         platform::list_folder(folder_, platform::OnReadError::KeepWhatWasRead).entries) {
        if (entry.kind != platform::EntryKind::File || is_unfinished_record_name(entry.name)) {
            continue;
        }
        const std::lock_guard lock(mutex_);
        if (const std::optional<RecordFile> record = read_record(folder_ / entry.name)) {
            for (const auto& [path, file] : record->files) {
                hashes.insert(file.sha256);
            }
        }
    }
    return hashes;
}

}  // namespace morvane::records
