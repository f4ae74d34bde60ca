#include "records/source_hashes.h"

#include "platform/folder_listing.h"

namespace morvane::records {

namespace fs = std::filesystem;

SourceHashes::SourceHashes(fs::path cache_file) : cache_file_(std::move(cache_file)) {}

void SourceHashes::load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    if (!cache_file_.empty()) {
        if (std::optional<RecordFile> cache = read_record(cache_file_)) {
            hashes_ = std::move(cache->files);
        }
    }
}

std::optional<QByteArray> SourceHashes::known(const platform::NativeName& file,
                                              const platform::FileStamp& stamp) {
    const std::lock_guard lock(mutex_);
    return known_locked(file, stamp);
}

std::optional<QByteArray> SourceHashes::known_locked(const platform::NativeName& file,
                                                     const platform::FileStamp& stamp) {
    load();
    const auto found = hashes_.find(file);
    if (found == hashes_.end() || found->second.stamp != stamp) {
        return std::nullopt;
    }
    return found->second.sha256;
}

void SourceHashes::learn(const platform::NativeName& file, const platform::FileStamp& stamp,
                         const QByteArray& hash) {
    const std::lock_guard lock(mutex_);
    learn_locked(file, stamp, hash);
}

void SourceHashes::learn_locked(const platform::NativeName& file, const platform::FileStamp& stamp,
                                const QByteArray& hash) {
    // A file written a moment ago may be written again under the same stamp: it is read again
    // next time rather than taken from here.
    if (!platform::is_settled(stamp)) {
        return;
    }
    load();
    RecordedFile& kept = hashes_[file];
    if (kept.stamp != stamp || kept.sha256 != hash) {
        kept = {stamp, hash};
        changed_ = true;
    }
}

std::optional<QByteArray> SourceHashes::hash_of(const platform::NativeName& file,
                                                const platform::InFile& in,
                                                std::error_code* error) {
    {
        const std::lock_guard lock(mutex_);
        if (std::optional<QByteArray> hash = known_locked(file, in.state().stamp)) {
            return hash;
        }
    }
    // Read without the lock: others go on meanwhile.
    std::optional<QByteArray> hash = platform::hash_content(in, error);
    if (!hash) {
        return std::nullopt;
    }
    // Only what the file held from first to last byte: a write meanwhile leaves a mix.
    if (in.now().stamp != in.state().stamp) {
        if (error != nullptr) {
            *error = std::make_error_code(std::errc::resource_unavailable_try_again);
        }
        return std::nullopt;
    }
    learn(file, in.state().stamp, *hash);
    return hash;
}

void SourceHashes::forget(const platform::NativeName& file) {
    const std::lock_guard lock(mutex_);
    load();
    if (hashes_.erase(file) > 0) {
        changed_ = true;
    }
}

void SourceHashes::drop_unfinished() {
    const std::lock_guard lock(mutex_);  // a save of this run's may be under way
    if (cache_file_.empty()) {
        return;
    }
    const std::string ending = cache_file_.filename().string();
    for (const platform::FolderEntry& entry :
         platform::list_folder(cache_file_.parent_path(), platform::OnReadError::KeepWhatWasRead)
             .entries) {
        const std::string name = fs::path(entry.name).string();
        if (entry.kind == platform::EntryKind::File && name.starts_with(ending) &&
            is_unfinished_record_name(entry.name, ending)) {
            platform::remove_file(cache_file_.parent_path() / entry.name);
        }
    }
}

void SourceHashes::save() {
    const std::lock_guard lock(mutex_);
    if (changed_ && !cache_file_.empty()) {
        if (!write_record(cache_file_, {cache_file_, std::nullopt, hashes_})) {
            changed_ = false;
        }
    }
}

}  // namespace morvane::records
