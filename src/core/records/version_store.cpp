#include "records/version_store.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include "content_hash.h"
#include "platform/folder_listing.h"
#include "platform/path_text.h"

namespace morvane::records {

namespace fs = std::filesystem;

namespace {

constexpr qsizetype kHashBytes = 32;

// Beside the versions while it is written; never a version's name.
constexpr char kUnfinished[] = "unfinished-";

NativeName unfinished_name() {
    return platform::to_path(QLatin1String(kUnfinished) +
                             QString::number(QRandomGenerator::global()->generate64(), 16))
        .native();
}

QString hex_of(const QByteArray& sha256) {
    return QString::fromLatin1(sha256.toHex());
}

// A version's name is its hash; anything else in the store is what a write cut short left.
bool is_version_name(const NativeName& name) {
    const QByteArray text = platform::name_text(name).toLatin1();
    return text.size() == 2 * kHashBytes && QByteArray::fromHex(text).toHex() == text;
}

}  // namespace

VersionStore::VersionStore(fs::path folder) : folder_(std::move(folder)) {}

fs::path VersionStore::file_of(const QByteArray& sha256) const {
    const QString hex = hex_of(sha256);
    return folder_ / platform::to_path(hex.left(2)) / platform::to_path(hex);
}

bool VersionStore::has(const QByteArray& sha256) const {
    std::error_code error;
    return !folder_.empty() && sha256.size() == kHashBytes &&
           fs::is_regular_file(file_of(sha256), error);
}

std::optional<std::uint64_t> VersionStore::size_of(const QByteArray& sha256) const {
    if (folder_.empty() || sha256.size() != kHashBytes) {
        return std::nullopt;
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file_of(sha256), error);
    return error ? std::nullopt : std::optional(size);
}

bool VersionStore::still_has(const QByteArray& sha256) const {
    // Marked by this run a moment ago, its time is far younger than any tidying removes: a press
    // over hundreds of bots looks at each of its versions once, not once per bot.
    const auto now = std::chrono::steady_clock::now();
    {
        const std::lock_guard lock(marked_mutex_);
        if (const auto found = marked_.find(sha256);
            found != marked_.end() && now - found->second < kMarkAgainAfter) {
            return true;
        }
    }
    if (!has(sha256)) {
        return false;
    }
    // Kept again: a tidying under way leaves it to the record about to name it.
    std::error_code ignored;
    fs::last_write_time(file_of(sha256), fs::file_time_type::clock::now(), ignored);
    const std::lock_guard lock(marked_mutex_);
    marked_.insert_or_assign(sha256, now);
    return true;
}

void VersionStore::forget_marks() const {
    const std::lock_guard lock(marked_mutex_);
    marked_.clear();
}

std::error_code VersionStore::keep(const QByteArray& sha256, const platform::InFile& from) const {
    if (folder_.empty() || sha256.size() != kHashBytes || still_has(sha256)) {
        return {};
    }
    return write_version(sha256, from);
}

std::error_code VersionStore::write_version(const QByteArray& sha256,
                                            const platform::InFile& from) const {
    if (folder_.empty() || sha256.size() != kHashBytes) {
        return {};
    }
    const fs::path file = file_of(sha256);
    if (std::error_code error = platform::make_folders(file.parent_path())) {
        return error;
    }
    platform::Result<platform::Folder> folder = platform::Folder::open(file.parent_path());
    if (!folder) {
        return folder.error;
    }
    // Copied by the kernel where it can (a clone, on file systems that share blocks), neither
    // hashed nor flushed here: every read checks a version against its name, so one that a crash
    // left short or that changed under the copy reads as absent.
    const NativeName temporary = unfinished_name();
    {
        platform::Result<platform::OutFile> out = folder->create_file(temporary);
        if (!out) {
            return out.error;
        }
        if (const std::error_code error = platform::copy_content(from, *out)) {
            folder->remove_file(temporary);
            return error;
        }
    }
    const std::error_code error = folder->rename(temporary, file.filename().native());
    if (error) {
        folder->remove_file(temporary);  // kept meanwhile by another, or refused
    }
    return error == std::errc::file_exists ? std::error_code() : error;
}

std::optional<QByteArray> VersionStore::keep(const QByteArray& content) const {
    const QByteArray sha256 = ContentHash::of(content);
    if (folder_.empty()) {
        return std::nullopt;
    }
    if (still_has(sha256)) {
        return sha256;
    }
    const fs::path file = file_of(sha256);
    if (platform::make_folders(file.parent_path())) {
        return std::nullopt;
    }
    QSaveFile out(platform::to_qstring(file));
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
        return std::nullopt;
    }
    return sha256;
}

void VersionStore::forget_damaged(const QByteArray& sha256) const {
    forget_marks();
    // Its name would stand in the way of the right content being kept again.
    platform::remove_file(file_of(sha256));
}

std::optional<QByteArray> VersionStore::read(const QByteArray& sha256) const {
    if (folder_.empty() || sha256.size() != kHashBytes) {
        return std::nullopt;
    }
    QFile file(platform::to_qstring(file_of(sha256)));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    if (ContentHash::of(content) != sha256) {
        forget_damaged(sha256);
        return std::nullopt;
    }
    return content;
}

platform::Result<platform::InFile> VersionStore::open(const QByteArray& sha256) const {
    if (folder_.empty() || sha256.size() != kHashBytes) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    const fs::path file = file_of(sha256);
    platform::Result<platform::Folder> folder = platform::Folder::open(file.parent_path());
    if (!folder) {
        return folder.error;
    }
    platform::Result<platform::InFile> in = folder->open_file(file.filename().native());
    if (in && platform::hash_content(*in) != sha256) {
        forget_damaged(sha256);
        return std::make_error_code(std::errc::io_error);
    }
    return in;
}

void VersionStore::remove_all_but(const Hashes& referenced,
                                  std::chrono::seconds keep_younger_than) const {
    if (folder_.empty()) {
        return;
    }
    forget_marks();  // a tidying keeping less than its usual ten minutes may take marked ones
    // A version written or kept again a moment ago may be one a command is about to record.
    const fs::file_time_type young = fs::file_time_type::clock::now() - keep_younger_than;
    Hashes kept_hex;
    for (const QByteArray& hash : referenced) {
        kept_hex.insert(hash.toHex());
    }
    const platform::FolderListing shelves =
        platform::list_folder(folder_, platform::OnReadError::KeepWhatWasRead);
    for (const platform::FolderEntry& shelf : shelves.entries) {
        if (shelf.kind != platform::EntryKind::Folder) {
            continue;
        }
        const fs::path folder = folder_ / shelf.name;
        for (const platform::FolderEntry& entry :
             platform::list_folder(folder, platform::OnReadError::KeepWhatWasRead).entries) {
            std::error_code error;
            const fs::file_time_type written = fs::last_write_time(folder / entry.name, error);
            if (entry.kind == platform::EntryKind::File && !error && written < young &&
                (!is_version_name(entry.name) ||
                 !kept_hex.contains(platform::name_text(entry.name).toLatin1()))) {
                platform::remove_file(folder / entry.name);
            }
        }
        std::error_code ignored;
        fs::remove(folder, ignored);  // only where it is empty now
    }
}

}  // namespace morvane::records
