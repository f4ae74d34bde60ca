// A folder held open by what it is. Every entry below it is reached from it one name at a time,
// and no link is ever followed on the way: whatever is done through it stays inside it, at any
// depth, and a folder renamed meanwhile is still the one held.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "content_hash.h"
#include "platform/file_ops.h"
#include "platform/file_stamp.h"
#include "platform/folder_listing.h"

namespace morvane::platform {

// A value, or the system's reason why there is none.
template <typename T>
struct Result {
    std::optional<T> value;
    std::error_code error;

    Result(T v) : value(std::move(v)) {}     // NOLINT: a value converts, as in std::expected
    Result(std::error_code e) : error(e) {}  // NOLINT
    explicit operator bool() const { return value.has_value(); }
    T& operator*() { return *value; }
    const T& operator*() const { return *value; }
    T* operator->() { return &*value; }
    const T* operator->() const { return &*value; }
};

// The reason given where a link stands where a folder or a file must be read or written through:
// nothing is done through it.
inline std::error_code link_refused() {
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}
inline bool is_link_refusal(const std::error_code& error) {
    return error == std::errc::too_many_symbolic_link_levels;
}

#ifdef _WIN32
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

// What an entry is in itself, read without following it.
struct EntryState {
    EntryKind kind = EntryKind::Absent;
    FileStamp stamp;  // a file's; for a folder its identity only counts
    std::int64_t accessed = 0;
    std::uint32_t mode = 0;  // the POSIX permission bits; on Windows 0444 or 0666
    bool read_only = false;  // its owner may not write it
    bool sparse = false;     // it takes less room than its length: it may have holes (POSIX)
};

// One open handle of the system's, closed when it goes; moved, never copied.
class Held {
public:
    Held() = default;
    explicit Held(NativeHandle handle) : handle_(handle) {}
    ~Held() { reset(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held(Held&& other) noexcept : handle_(other.release()) {}
    Held& operator=(Held&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    NativeHandle get() const { return handle_; }
    bool valid() const;
    NativeHandle release() { return std::exchange(handle_, none()); }
    void reset(NativeHandle handle = none());

private:
    static NativeHandle none();
    NativeHandle handle_ = none();
};

// A regular file open for reading: never a link, a FIFO or a device, which could block or never
// end.
class InFile {
public:
    // As it was opened.
    const EntryState& state() const { return state_; }
    // As it is now.
    EntryState now() const;
    NativeHandle handle() const { return held_.get(); }
    // A copy made from here from now on takes these permission bits and times, not the file's
    // own: a version kept elsewhere put back as the file it was.
    void copy_as(std::uint32_t mode, std::int64_t accessed, std::int64_t modified) {
        copied_as_ = state_;
        copied_as_.mode = mode;
        copied_as_.read_only = (mode & 0200) == 0;
        copied_as_.accessed = accessed;
        copied_as_.stamp.modified = modified;
    }
    // What a copy takes: the permission bits and times of `copy_as`, or the file's own.
    const EntryState& metadata() const {
        return copied_as_.kind == EntryKind::Absent ? state_ : copied_as_;
    }

private:
    friend class Folder;
    InFile(Held held, EntryState state) : held_(std::move(held)), state_(state) {}
    Held held_;
    EntryState state_;
    EntryState copied_as_;  // Absent: none given
};

// A file the tool has just made, open for writing.
class OutFile {
public:
    NativeHandle handle() const { return held_.get(); }
    // As it is now.
    EntryState state() const;
    // The source's permission bits and access and modification times, once the content is in.
    std::error_code take_metadata(const EntryState& source) const;
    // Puts this file's content on the disk (fsync; FlushFileBuffers on Windows).
    std::error_code flush() const;

private:
    friend class Folder;
    explicit OutFile(Held held) : held_(std::move(held)) {}
    Held held_;
};

// Copies the content of `in` to `out` from the start, holes kept as holes; with a `hash`, the
// bytes copied are fed to it as they go, so that it tells what was written, whatever the source
// did meanwhile.
std::error_code copy_content(const InFile& in, const OutFile& out, ContentHash* hash = nullptr);

// Reads the file whole for its hash.
std::optional<QByteArray> hash_content(const InFile& in, std::error_code* error = nullptr);

// The file's bytes, whole, from the start: for the text files a merge works on.
std::optional<QByteArray> read_content(const InFile& in, std::error_code* error = nullptr);

// The file's bytes from the start, handed to `take` piece by piece, so that a file of any size
// streams through a small buffer; an error `take` returns stops the reading and is returned.
using PieceTaker = std::function<std::error_code(const char* data, std::size_t size)>;
std::error_code read_pieces(const InFile& in, const PieceTaker& take);
// Up to `size` bytes of the file from `offset` (fewer at its end, none past it).
Result<std::size_t> read_at(const InFile& in, std::uint64_t offset, char* buffer, std::size_t size);
// Appends the bytes to the file.
std::error_code write_piece(const OutFile& out, const char* data, std::size_t size);

enum class Links {
    Refused,   // a link is refused (link_refused) and never followed
    Followed,  // a link to a folder is followed: only for a bot that is itself a link
};

class Folder {
public:
    Folder() = default;

    // The folder at `path`, as the system resolves it (links on the way are followed): for the
    // folders the tool is configured with, never for a path inside a bot.
    static Result<Folder> open(const std::filesystem::path& path);

    bool valid() const { return held_.valid(); }
    NativeHandle handle() const { return held_.get(); }
    // The same folder held a second time.
    Result<Folder> duplicate() const;

    // The entry `name` of this folder as a folder; a link (unless followed) or anything that is
    // not a folder is refused.
    Result<Folder> open_folder(const NativeName& name, Links links = Links::Refused) const;
    // Makes the folder `name` here, never taking one that is there already (file_exists), and
    // opens it. A copy makes it private (0700) until it is filled and takes its source's bits.
    Result<Folder> make_folder(const NativeName& name, std::uint32_t mode = 0777) const;
    // The folder that holds this one, where the system can tell (POSIX ".."): for walks that keep
    // few folders open. Nothing on Windows, where every level stays open.
    Result<Folder> parent() const;
    static constexpr bool kCanReopenParent =
#ifdef _WIN32
        false;
#else
        true;
#endif

    EntryState state(const NativeName& name) const;
    EntryState own_state() const;
    // What this folder is, whatever it is called now (see EntryIdentity).
    EntryIdentity identity() const;
    // Every entry, the kinds read without following anything.
    FolderListing list() const;

    Result<InFile> open_file(const NativeName& name) const;
    // Makes the file `name` here, private to the user until its metadata is given, never through
    // or over an entry (file_exists).
    Result<OutFile> create_file(const NativeName& name) const;
    // Swaps the two entries at once: operation_not_supported where the file system cannot.
    std::error_code exchange(const NativeName& a, const NativeName& b) const;
    // Renames in place, never replacing (file_exists).
    std::error_code rename(const NativeName& from, const NativeName& to) const;
    // Moves an entry of this folder into `to` under `name`, never replacing, on one file system.
    std::error_code move_to(const NativeName& from, const Folder& to, const NativeName& name) const;
    // A file or link (never what it leads to); is_a_directory for a folder.
    std::error_code remove_file(const NativeName& name) const;
    std::error_code remove_folder(const NativeName& name) const;  // an empty one

    // A link copied as a link into `to` (a junction stays a junction), with its own times.
    std::error_code copy_link(const NativeName& name, const Folder& to) const;
    // What the link `name` leads to, as it is written in it (a POSIX link's bytes); nothing is
    // followed. Windows links are reparse points bound to their volume, which an archive cannot
    // carry: operation_not_supported there.
    Result<std::string> link_target(const NativeName& name) const;
    // Makes the link `name` leading to `target`, never over an entry (file_exists), with the
    // modification time `modified`; operation_not_supported on Windows, as above.
    std::error_code make_link(const NativeName& name, const NativeName& target,
                              std::int64_t modified) const;
    // Lets the folder's owner write it, where the owner is the user and may not (POSIX).
    void let_owner_write() const;
    // This folder takes the permission bits and times of `source`: after its content is in,
    // since adding entries moves a folder's times, and a read-only folder must be filled first.
    std::error_code take_metadata(const EntryState& source) const;

private:
    explicit Folder(Held held) : held_(std::move(held)) {}
    Held held_;
};

// Windows gives a user's program no flush of a whole file system: each file the tool writes is
// flushed by itself there (OutFile::flush) before it takes its name. Elsewhere one flush of the
// file system (Flushes) serves everything a command wrote.
inline constexpr bool kFlushEachFile =
#ifdef _WIN32
    true;
#else
    false;
#endif

// The file systems a command wrote to, each flushed once: what was written before `flush` is on
// the disk once it returns (Linux syncfs; other POSIX systems sync; nothing on Windows, whose
// files are flushed each by itself).
class Flushes {
public:
    void add(const Folder& folder);
    void add(const std::filesystem::path& folder);  // the nearest folder there is of the path
    std::error_code flush();

private:
    std::vector<std::pair<std::uint64_t, Folder>> held_;  // by device
};

// For the tests: refuses from now on what the writer has a fallback for (swapping two entries at
// once), as Windows always does, so that its path runs here too.
void refuse_exchange();

// How many more handles this process may open now before the system refuses one (POSIX: the
// descriptor limit less those open); Windows counts none, having handles enough.
std::size_t spare_handles();

}  // namespace morvane::platform
