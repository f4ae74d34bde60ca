#include "records/bot_records.h"

#include <QCryptographicHash>

#include "platform/path_text.h"

namespace morvane::records {

namespace fs = std::filesystem;

fs::path record_key(const fs::path& folder) {
    std::error_code ignored;
    return fs::absolute(folder, ignored).lexically_normal();
}

BotRecords::BotRecords(fs::path folder) : folder_(std::move(folder)) {}

fs::path BotRecords::file_of(const fs::path& bot_folder) const {
    // A name of fixed length, whatever the bot is called; the record names its folder itself.
    const QByteArray digest = QCryptographicHash::hash(
        platform::native_bytes(record_key(bot_folder)), QCryptographicHash::Sha256);
    return folder_ / (digest.toHex().left(32).toStdString() + ".record");
}

FileTable BotRecords::read(const fs::path& bot_folder) const {
    if (folder_.empty()) {
        return {};
    }
    std::optional<RecordFile> record = read_record(file_of(bot_folder));
    if (!record || record->owner != record_key(bot_folder) || !record->identity ||
        record->identity != platform::folder_identity(bot_folder)) {
        return {};
    }
    return std::move(record->files);
}

std::error_code BotRecords::write(const fs::path& bot_folder, FileTable files) const {
    if (folder_.empty()) {
        return {};
    }
    const std::optional<platform::EntryIdentity> identity = platform::folder_identity(bot_folder);
    if (!identity) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    RecordFile record{record_key(bot_folder), identity, std::move(files)};
    const std::int64_t settled = platform::settled_limit();
    for (auto& [path, file] : record.files) {
        // A file written a moment ago can be written again under the same size and time; its
        // stamp then vouches for nothing, and its content is read whenever it is asked about.
        if (file.stamp.modified > settled) {
            file.stamp.modified = kUnsettled;
        }
    }
    return write_record(file_of(bot_folder), record);
}

void BotRecords::move(const fs::path& from, const fs::path& to) const {
    if (folder_.empty()) {
        return;
    }
    const fs::path old_file = file_of(from);
    std::optional<RecordFile> record = read_record(old_file);
    // The very folder, under its new name.
    if (record && record->owner == record_key(from) && record->identity &&
        record->identity == platform::folder_identity(to) && !write(to, std::move(record->files))) {
        platform::remove_file(old_file);
    }
}

void BotRecords::copy(const fs::path& from, const fs::path& to) const {
    if (FileTable files = read(from); !files.empty()) {
        write(to, std::move(files));
    }
}

void BotRecords::forget(const fs::path& bot_folder) const {
    if (folder_.empty()) {
        return;
    }
    platform::remove_file(file_of(bot_folder));
}

}  // namespace morvane::records
