// The contents the tool wrote into bots, kept once each by their SHA-256 in the tool's own data
// folder: the common ancestor of a file the user changed and the template's next version, which
// a merge needs. A hundred bots made from one template hold one copy of each file.
#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/folder.h"
#include "records/record_file.h"

namespace morvane::records {

using platform::NativeName;

struct HashOf {
    std::size_t operator()(const QByteArray& hash) const noexcept { return ::qHash(hash, 0); }
};
using Hashes = std::unordered_set<QByteArray, HashOf>;

class VersionStore {
public:
    // An empty `folder` keeps nothing: every version reads as absent.
    explicit VersionStore(std::filesystem::path folder);

    bool has(const QByteArray& sha256) const;
    // `has`, and where it does, marks the version as kept just now, for a caller about to name
    // it (asked again within a minute, the mark answers without the disk).
    bool still_has(const QByteArray& sha256) const;
    // The kept version's size on the disk; nullopt where it is not kept.
    std::optional<std::uint64_t> size_of(const QByteArray& sha256) const;
    // Keeps the content of `from` under `sha256`, the hash of what the caller wrote from it
    // (checked at every read, not here); a version kept already is left as it is.
    std::error_code keep(const QByteArray& sha256, const platform::InFile& from) const;
    // Keeps `content` and returns its hash.
    std::optional<QByteArray> keep(const QByteArray& content) const;

    // The version, only where it still holds what its name says: a damaged one reads as absent
    // and goes, so that the right content can be kept under its name again.
    std::optional<QByteArray> read(const QByteArray& sha256) const;
    // The kept version open for reading, as a writer's source: checked as `read` is.
    platform::Result<platform::InFile> open(const QByteArray& sha256) const;

    // Removes every version `referenced` does not hold, and what a write cut short left, of
    // those older than `keep_younger_than`.
    void remove_all_but(const Hashes& referenced,
                        std::chrono::seconds keep_younger_than = std::chrono::minutes(10)) const;

private:
    friend class CopyRecording;
    // Writes the version, not kept yet, from `from`.
    std::error_code write_version(const QByteArray& sha256, const platform::InFile& from) const;
    void forget_damaged(const QByteArray& sha256) const;
    void forget_marks() const;
    std::filesystem::path file_of(const QByteArray& sha256) const;
    std::filesystem::path folder_;
    // The versions this run marked lately, and when; a mark is made again after a minute.
    static constexpr std::chrono::minutes kMarkAgainAfter{1};
    mutable std::mutex marked_mutex_;
    mutable std::unordered_map<QByteArray, std::chrono::steady_clock::time_point, HashOf> marked_;
};

}  // namespace morvane::records
