#include "archive/archive_source.h"

#include <cstdio>

namespace morvane::archive {

namespace {

constexpr std::size_t kBlock = 1 << 16;

}  // namespace

ArchiveSource::ArchiveSource(platform::InFile file)
    : file_(std::move(file)), buffer_(new char[kBlock]) {}

int ArchiveSource::open(::archive* reader) {
    archive_read_set_callback_data(reader, this);
    archive_read_set_read_callback(reader, &ArchiveSource::read);
    archive_read_set_skip_callback(reader, &ArchiveSource::skip);
    archive_read_set_seek_callback(reader, &ArchiveSource::seek);
    return archive_read_open1(reader);
}

la_ssize_t ArchiveSource::read(::archive* reader, void* self, const void** buffer) {
    auto* source = static_cast<ArchiveSource*>(self);
    const platform::Result<std::size_t> got =
        platform::read_at(source->file_, source->at_, source->buffer_.get(), kBlock);
    if (!got) {
        archive_set_error(reader, got.error.value(), "%s", got.error.message().c_str());
        return -1;
    }
    source->at_ += *got;
    *buffer = source->buffer_.get();
    return static_cast<la_ssize_t>(*got);
}

la_int64_t ArchiveSource::skip(::archive*, void* self, la_int64_t request) {
    auto* source = static_cast<ArchiveSource*>(self);
    const std::uint64_t left = source->size() > source->at_ ? source->size() - source->at_ : 0;
    const auto skipped = std::min<std::uint64_t>(static_cast<std::uint64_t>(request), left);
    source->at_ += skipped;
    return static_cast<la_int64_t>(skipped);
}

la_int64_t ArchiveSource::seek(::archive*, void* self, la_int64_t offset, int whence) {
    auto* source = static_cast<ArchiveSource*>(self);
    la_int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<la_int64_t>(source->at_);
    } else if (whence == SEEK_END) {
        base = static_cast<la_int64_t>(source->size());
    }
    const la_int64_t to = base + offset;
    if (to < 0) {
        return ARCHIVE_FATAL;
    }
    source->at_ = static_cast<std::uint64_t>(to);
    return to;
}

platform::Result<platform::InFile> open_regular_file(const std::filesystem::path& given) {
    std::error_code ignored;
    std::filesystem::path path = std::filesystem::canonical(given, ignored);
    if (path.empty()) {
        path = std::filesystem::absolute(given, ignored);
    }
    const platform::Result<platform::Folder> folder = platform::Folder::open(path.parent_path());
    if (!folder) {
        return folder.error;
    }
    return folder->open_file(path.filename().native());
}

}  // namespace morvane::archive
