// A file read by libarchive through the tool's own handle: a regular file only (never a FIFO,
// which would block the reading), read at the offsets libarchive asks for, so that a zip is read
// from its central directory, and counting what libarchive has taken of it.
#pragma once

#include <archive.h>

#include <memory>

#include "platform/folder.h"

namespace morvane::archive {

class ArchiveSource {
public:
    explicit ArchiveSource(platform::InFile file);
    // Hands the file to `reader` (archive_read_open's result).
    int open(::archive* reader);
    std::uint64_t size() const { return file_.state().stamp.size; }

private:
    static la_ssize_t read(::archive* reader, void* self, const void** buffer);
    static la_int64_t skip(::archive* reader, void* self, la_int64_t request);
    static la_int64_t seek(::archive* reader, void* self, la_int64_t offset, int whence);

    platform::InFile file_;
    std::unique_ptr<char[]> buffer_;
    std::uint64_t at_ = 0;
};

// The regular file at `path`, the links on the way to it followed (it is outside every bot).
platform::Result<platform::InFile> open_regular_file(const std::filesystem::path& path);

}  // namespace morvane::archive
