// The files the tool keeps about the files it wrote: one text file each, written whole or not at
// all, read back as nothing where it is missing, damaged or of another kind.
#pragma once

#include <QByteArray>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "platform/file_ops.h"
#include "platform/file_stamp.h"

namespace morvane::records {

// One file as it was when the tool wrote it or read it.
struct RecordedFile {
    platform::FileStamp stamp;
    QByteArray sha256;  // the 32 bytes themselves
    friend bool operator==(const RecordedFile&, const RecordedFile&) = default;
};

// By path, in the system's own string: inside a bot for a bot's record, absolute for the hashes
// of the files the tool copies from.
using FileTable = std::unordered_map<std::filesystem::path::string_type, RecordedFile>;

struct RecordFile {
    std::filesystem::path owner;                      // what the record is about
    std::optional<platform::EntryIdentity> identity;  // of the owner, where it is a folder
    FileTable files;
};

// No record the tool writes is larger: one that is can be no record of the tool's, and is
// refused unread. A bot of more files than a record can hold keeps none.
inline constexpr qint64 kMaxRecordBytes = 64 * 1024 * 1024;

// nullopt where the file is missing, cannot be read or is no record of this tool (or of a
// format it does not know). Records of the first format, whose stamps had no change time and
// no identity, still read: their stamps then vouch for nothing, and their files are read again.
std::optional<RecordFile> read_record(const std::filesystem::path& file);

// Writes whole or not at all (a temporary file renamed over `file`, not flushed to the disk: a
// power cut may leave the old record or none, never one that speaks for a file it did not see),
// making the folder first where it is missing; file_too_large past the limit.
std::error_code write_record(const std::filesystem::path& file, const RecordFile& record);

// Writes `text` beside `file` (its name, a dot and a random part) and renames it over `file`, so
// that a reader finds the old file or the new one, whole; not flushed to the disk.
std::error_code write_whole(const std::filesystem::path& file, const QByteArray& text);

// Whether `name` is what a write cut short by a crash may leave beside a record whose name ends
// in `ending`: that name, a dot and a random part.
bool is_unfinished_record_name(const std::filesystem::path& name,
                               std::string_view ending = ".record");

}  // namespace morvane::records
