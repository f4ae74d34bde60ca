// The files the tool keeps about the files it wrote: one text file each, written whole or not at
// all, read back as nothing where it is missing, damaged or of another kind.
#pragma once

#include <QByteArray>
#include <filesystem>
#include <optional>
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

// nullopt where the file is missing, cannot be read or is no record of this tool.
std::optional<RecordFile> read_record(const std::filesystem::path& file);

// Writes under a temporary name beside `file`, then replaces `file` with it in one step, making
// the folder first where it is missing.
std::error_code write_record(const std::filesystem::path& file, const RecordFile& record);

}  // namespace morvane::records
