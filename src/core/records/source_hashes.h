// The hashes of the files the tool copies from (the template and the cave library), each
// computed once per state of its file and kept between runs, so that a copy which records what it
// wrote reads nothing twice. Safe to use from several threads.
#pragma once

#include <QByteArray>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/folder.h"
#include "records/record_file.h"

namespace morvane::records {

class SourceHashes {
public:
    // Kept in `cache_file`; an empty path keeps them for this run only.
    explicit SourceHashes(std::filesystem::path cache_file = {});

    // Files are named by absolute paths (see `record_key`), which are the keys as they stand.

    // The hash known for the file in exactly that state, if any.
    std::optional<QByteArray> known(const platform::NativeName& file,
                                    const platform::FileStamp& stamp);
    // Keeps a hash read from the file in that state, where the state vouches for it.
    void learn(const platform::NativeName& file, const platform::FileStamp& stamp,
               const QByteArray& hash);
    // The hash of the open file as it was opened: known, else read now and learnt; nullopt,
    // with the system's reason, where it cannot be read or changed while it was read.
    std::optional<QByteArray> hash_of(const platform::NativeName& file, const platform::InFile& in,
                                      std::error_code* error = nullptr);
    // Forgets what is known of a file that the tool no longer copies from.
    void forget(const platform::NativeName& file);

    // Writes what was learnt in this run, if anything.
    void save();
    // Removes what a save cut short by a crash left beside the cache.
    void drop_unfinished();

private:
    void load();
    std::optional<QByteArray> known_locked(const platform::NativeName& file,
                                           const platform::FileStamp& stamp);
    void learn_locked(const platform::NativeName& file, const platform::FileStamp& stamp,
                      const QByteArray& hash);

    std::mutex mutex_;  // a long command's thread and the windows' ask at once
    std::filesystem::path cache_file_;
    bool loaded_ = false;
    bool changed_ = false;
    FileTable hashes_;  // by absolute path
};

}  // namespace morvane::records
