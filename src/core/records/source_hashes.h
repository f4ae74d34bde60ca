// The hashes of the files the tool copies from (the template and the cave library), each
// computed once per state of its file (path, size and time) and kept between runs, so that a
// copy which records what it wrote reads nothing twice.
#pragma once

#include <QByteArray>
#include <filesystem>
#include <optional>

#include "records/record_file.h"

namespace morvane::records {

class SourceHashes {
public:
    // Kept in `cache_file`; an empty path keeps them for this run only.
    explicit SourceHashes(std::filesystem::path cache_file = {});

    // Files are named by absolute paths (see `record_key`), which are the keys as they stand.

    // The hash of `file` as it is at `stamp`: what is known of that state, else read now. nullopt
    // where it cannot be read or is no longer at that stamp.
    std::optional<QByteArray> hash_at(const std::filesystem::path::string_type& file,
                                      const platform::FileStamp& stamp);
    // The file's stamp and hash as it is now.
    std::optional<RecordedFile> current(const std::filesystem::path& file);

    // Writes what was learnt in this run, if anything.
    void save();

private:
    const RecordedFile* known(const std::filesystem::path::string_type& key);
    std::optional<RecordedFile> learn(const std::filesystem::path& file,
                                      std::filesystem::path::string_type key);

    std::filesystem::path cache_file_;
    bool loaded_ = false;
    bool changed_ = false;
    FileTable hashes_;  // by absolute path
};

}  // namespace morvane::records
