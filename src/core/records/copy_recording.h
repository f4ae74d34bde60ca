// What a new bot's record says of the files a copy made, found beside the copy on threads of its
// own: the hash of each file nothing vouched for, and the version of each content, kept once. A
// template's first bot hashes 50 MiB and keeps thousands of versions, each a file for the kernel
// to make and fill; side by side with the copy they cost the creation little more than the copy.
#pragma once

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/folder.h"
#include "platform/folder_cursor.h"

namespace morvane::records {

class VersionStore;

class CopyRecording {
public:
    // A file of the copy as its record holds it.
    struct Recorded {
        platform::NativeName relative;
        platform::EntryState copy;
        QByteArray sha256;
        // The source's state where the source held still until it was hashed: the hash is the
        // source's too.
        std::optional<platform::EntryState> source;
    };

    // The hash of a source file in the state it was opened in, where something vouches for it.
    using Known = std::function<std::optional<QByteArray>(const platform::NativeName& relative,
                                                          const platform::EntryState& source)>;

    // `store` and `copy` (the new bot, held) must outlive the recording; `known` is asked on the
    // recording's threads, several at once.
    CopyRecording(const VersionStore& store, const platform::Folder& copy, Known known = {});
    ~CopyRecording();
    CopyRecording(const CopyRecording&) = delete;
    CopyRecording& operator=(const CopyRecording&) = delete;

    // The copy's file `relative` was made whole from `source` (open since before the copy, its
    // state as it was then); `copy` is still open, its content and metadata written.
    void add(const platform::NativeName& relative, platform::InFile&& source,
             platform::OutFile&& copy);
    // Waits for every file added and returns how each is recorded; a file that changed under
    // the copy or its hashing is left out, its content unknown. With `drop_waiting`, the files
    // not begun are left out too (nothing will be recorded).
    std::vector<Recorded> finish(bool drop_waiting = false);

private:
    struct Copied {
        platform::NativeName relative;
        platform::InFile source;
        platform::OutFile copy;
    };
    using Batch = std::vector<Copied>;
    void hand_over(Batch batch);
    void start_workers();  // with the lock held
    void work();
    void record_batch(platform::FolderCursor& cursor, const Batch& batch);
    static platform::Result<platform::InFile> open_copied(platform::FolderCursor& cursor,
                                                          const platform::NativeName& relative);
    std::optional<Recorded> record(platform::FolderCursor& cursor, const Copied& copied) const;
    void keep_version(platform::FolderCursor& cursor, const Recorded& recorded,
                      const platform::InFile& source) const;

    const VersionStore& store_;
    const platform::Folder& copy_;
    const Known known_;
    std::mutex mutex_;
    std::condition_variable waiting_;   // for a file to take, or for the end
    std::condition_variable room_;      // for room in the queue
    std::condition_variable released_;  // for a file's handles given back
    Batch filling_;  // the copy's own, handed over whole: one wake-up for many files
    std::deque<Batch> queue_;
    std::vector<Recorded> recorded_;
    bool closing_ = false;
    const std::size_t most_held_;   // files held open at once, from the handles the process has
    const std::size_t batch_size_;  // files handed over at once
    std::size_t held_ = 0;
    std::vector<std::jthread> workers_;
};

}  // namespace morvane::records
