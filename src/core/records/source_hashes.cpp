#include "records/source_hashes.h"

namespace morvane::records {

namespace fs = std::filesystem;

SourceHashes::SourceHashes(fs::path cache_file) : cache_file_(std::move(cache_file)) {}

const RecordedFile* SourceHashes::known(const fs::path::string_type& key) {
    if (!loaded_) {
        loaded_ = true;
        if (!cache_file_.empty()) {
            if (std::optional<RecordFile> cache = read_record(cache_file_)) {
                hashes_ = std::move(cache->files);
            }
        }
    }
    const auto found = hashes_.find(key);
    return found == hashes_.end() ? nullptr : &found->second;
}

std::optional<RecordedFile> SourceHashes::learn(const fs::path& file, fs::path::string_type key) {
    const std::optional<platform::FileDigest> digest = platform::file_digest(file);
    if (!digest) {
        return std::nullopt;
    }
    RecordedFile learnt{digest->stamp, digest->sha256};
    // A file written a moment ago may be written again under the same stamp: it is read again
    // next time rather than taken from here.
    if (platform::is_settled(learnt.stamp)) {
        hashes_[std::move(key)] = learnt;
        changed_ = true;
    }
    return learnt;
}

std::optional<QByteArray> SourceHashes::hash_at(const fs::path::string_type& file,
                                                const platform::FileStamp& stamp) {
    if (const RecordedFile* cached = known(file); cached != nullptr && cached->stamp == stamp) {
        return cached->sha256;
    }
    const std::optional<RecordedFile> learnt = learn(fs::path(file), file);
    if (!learnt || learnt->stamp != stamp) {
        return std::nullopt;
    }
    return learnt->sha256;
}

std::optional<RecordedFile> SourceHashes::current(const fs::path& file) {
    const std::optional<platform::FileStamp> stamp = platform::file_stamp(file);
    if (!stamp) {
        return std::nullopt;
    }
    if (std::optional<QByteArray> hash = hash_at(file.native(), *stamp)) {
        return RecordedFile{*stamp, std::move(*hash)};
    }
    return std::nullopt;
}

void SourceHashes::save() {
    if (changed_ && !cache_file_.empty()) {
        if (!write_record(cache_file_, {cache_file_, std::nullopt, hashes_})) {
            changed_ = false;
        }
    }
}

}  // namespace morvane::records
