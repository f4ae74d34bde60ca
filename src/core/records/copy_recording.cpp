#include "records/copy_recording.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "platform/tree_walk.h"
#include "records/version_store.h"

namespace morvane::records {

namespace {

// Beyond a few, the file system's own locks take what more threads would add.
constexpr unsigned kMostWorkers = 4;
// Files handed over at once: a thread woken per file would cost as much as a small file's copy.
constexpr std::size_t kBatch = 16;
// Each file waiting holds its source and its copy open: the copy waits rather than run out of
// handles.
constexpr std::size_t kMostBatchesWaiting = 4;
// What the copy's walk, the workers' cursors and the versions they keep hold open beside the
// files waiting: the files get what the process may open besides.
constexpr std::size_t kHandlesBeside = 2 * platform::kMaxOpenLevels + 4 * kMostWorkers + 16;

std::size_t most_files_held() {
    const std::size_t spare = platform::spare_handles();
    const std::size_t for_files = spare > kHandlesBeside ? (spare - kHandlesBeside) / 2 : 1;
    return std::clamp<std::size_t>(for_files, 1, kBatch * (kMostBatchesWaiting + kMostWorkers + 1));
}

}  // namespace

CopyRecording::CopyRecording(const VersionStore& store, const platform::Folder& copy, Known known)
    : store_(store),
      copy_(copy),
      known_(std::move(known)),
      most_held_(most_files_held()),
      batch_size_(std::clamp<std::size_t>(most_held_ / (kMostWorkers + 2), 1, kBatch)) {}

CopyRecording::~CopyRecording() {
    finish(true);
}

void CopyRecording::add(const platform::NativeName& relative, platform::InFile&& source,
                        platform::OutFile&& copy) {
    // Even what is known already, and the copy's state, are looked at on the workers: the copy's
    // thread only copies.
    filling_.push_back({relative, std::move(source), std::move(copy)});
    bool full = false;
    {
        const std::lock_guard lock(mutex_);
        full = ++held_ >= most_held_;
    }
    if (filling_.size() >= batch_size_ || full) {
        hand_over(std::exchange(filling_, {}));
    }
    // The copy opens its next file only where the process has a handle for it: a deep tree
    // under a low limit is copied a file at a time rather than not at all.
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return held_ < most_held_ || workers_.empty(); });
}

void CopyRecording::hand_over(Batch batch) {
    {
        std::unique_lock lock(mutex_);
        // Started with the first batch, so that a copy with nothing to hash or keep starts none.
        if (workers_.empty()) {
            start_workers();
        }
        if (!workers_.empty()) {
            room_.wait(lock, [this] { return queue_.size() < kMostBatchesWaiting; });
            queue_.push_back(std::move(batch));
            lock.unlock();
            waiting_.notify_one();
            return;
        }
    }
    // No thread could be started: the copy's own thread does the work.
    platform::FolderCursor cursor(copy_);
    record_batch(cursor, batch);
    const std::lock_guard lock(mutex_);
    held_ -= batch.size();
}

void CopyRecording::start_workers() {
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers);
    try {
        for (unsigned i = 0; i < count; ++i) {
            workers_.emplace_back([this] { work(); });
        }
    } catch (const std::system_error&) {
        // The system's threads are spent: those started do the work.
    }
}

std::vector<CopyRecording::Recorded> CopyRecording::finish(bool drop_waiting) {
    if (drop_waiting) {
        filling_.clear();
    } else if (!filling_.empty()) {
        hand_over(std::exchange(filling_, {}));
    }
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        if (drop_waiting) {
            queue_.clear();
        }
    }
    waiting_.notify_all();
    workers_.clear();  // joins
    return std::move(recorded_);
}

void CopyRecording::work() {
    platform::FolderCursor cursor(copy_);
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(mutex_);
            waiting_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            batch = std::move(queue_.front());
            queue_.pop_front();
        }
        room_.notify_one();
        record_batch(cursor, batch);
        const std::size_t done = batch.size();
        batch.clear();  // its files closed
        {
            const std::lock_guard lock(mutex_);
            held_ -= done;
        }
        released_.notify_all();
    }
}

void CopyRecording::record_batch(platform::FolderCursor& cursor, const Batch& batch) {
    std::vector<Recorded> done;
    for (const Copied& copied : batch) {
        if (std::optional<Recorded> recorded = record(cursor, copied)) {
            keep_version(cursor, *recorded, copied.source);
            done.push_back(std::move(*recorded));
        }
    }
    const std::lock_guard lock(mutex_);
    std::move(done.begin(), done.end(), std::back_inserter(recorded_));
}

platform::Result<platform::InFile> CopyRecording::open_copied(
    platform::FolderCursor& cursor, const platform::NativeName& relative) {
    const platform::FolderCursor::Reached reached = cursor.reach(platform::parent_of(relative));
    if (reached.folder == nullptr) {
        return reached.error;
    }
    return reached.folder->open_file(platform::name_of(relative));
}

std::optional<CopyRecording::Recorded> CopyRecording::record(platform::FolderCursor& cursor,
                                                             const Copied& copied) const {
    const platform::EntryState& before = copied.source.state();
    const platform::EntryState copy = copied.copy.state();
    // The copy was given the source's length and modification time: a write to it since shows in
    // either, and what it holds then is not the tool's.
    if (copy.stamp.size != before.stamp.size || copy.stamp.modified != before.stamp.modified) {
        return std::nullopt;
    }
    // The copy is what the source held throughout where the source is still as it was opened.
    if (copied.source.now().stamp == before.stamp) {
        if (std::optional<QByteArray> known =
                known_ ? known_(copied.relative, before) : std::nullopt) {
            return Recorded{copied.relative, copy, *known, before};
        }
        if (const std::optional<QByteArray> hash = platform::hash_content(copied.source);
            hash && copied.source.now().stamp == before.stamp) {
            return Recorded{copied.relative, copy, *hash, before};
        }
    }
    // The source changed under the copy: what was written is read back from the copy.
    const platform::Result<platform::InFile> written = open_copied(cursor, copied.relative);
    if (!written || written->state().stamp != copy.stamp) {
        return std::nullopt;
    }
    const std::optional<QByteArray> hash = platform::hash_content(*written);
    if (!hash || written->now().stamp != copy.stamp) {
        return std::nullopt;
    }
    return Recorded{copied.relative, copy, *hash, std::nullopt};
}

void CopyRecording::keep_version(platform::FolderCursor& cursor, const Recorded& recorded,
                                 const platform::InFile& source) const {
    // A plain look: the record naming it is written once the recording has finished.
    if (store_.has(recorded.sha256)) {
        return;
    }
    if (recorded.source) {
        store_.write_version(recorded.sha256, source);  // the same bytes as the copy
        return;
    }
    if (const platform::Result<platform::InFile> written = open_copied(cursor, recorded.relative)) {
        store_.write_version(recorded.sha256, *written);
    }
}

}  // namespace morvane::records
