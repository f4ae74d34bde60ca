#include "records/record_file.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/file_ops.h"
#include "platform/path_text.h"

namespace morvane::records {

namespace fs = std::filesystem;

namespace {

using Native = fs::path::string_type;
using Unit = fs::path::value_type;

// Version 2 stamps carry the change time and the file's identity; version 1 had neither.
constexpr std::string_view kHeader = "morvane-bot-manager record 2";
constexpr std::string_view kFirstHeader = "morvane-bot-manager record 1";
constexpr char kHexDigits[] = "0123456789abcdef";

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

void append_hex(QByteArray& out, unsigned value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += kHexDigits[(value >> shift) & 0xf];
    }
}

// A name as the system keeps it, with no space or line break left in it: those, "%" and control
// characters become "%XX"; on Windows every unit beyond ASCII becomes "%uXXXX". Names are bytes on
// POSIX and stay bytes, whatever their encoding.
void append_name(QByteArray& out, const Native& name) {
    std::size_t plain_from = 0;  // bytes that stand as they are go in whole runs
    const auto flush = [&](std::size_t to) {
        if constexpr (sizeof(Unit) == 1) {
            out.append(reinterpret_cast<const char*>(name.data() + plain_from),
                       static_cast<qsizetype>(to - plain_from));
        }
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto code = static_cast<std::make_unsigned_t<Unit>>(name[i]);
        const bool wide = sizeof(Unit) > 1 && code >= 0x80;
        const bool special = code <= 0x20 || code == '%' || code == 0x7f;
        if (!wide && !special) {
            if constexpr (sizeof(Unit) > 1) {
                out += static_cast<char>(code);
            }
            continue;
        }
        flush(i);
        plain_from = i + 1;
        out += wide ? "%u" : "%";
        append_hex(out, code, wide ? 4 : 2);
    }
    flush(name.size());
}

std::optional<Native> read_name(std::string_view text) {
    Native name;
    name.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name += static_cast<Unit>(static_cast<unsigned char>(text[i]));
            continue;
        }
        const bool wide = i + 1 < text.size() && text[i + 1] == 'u';
        const std::size_t digits = wide ? 4 : 2;
        const std::size_t first = i + (wide ? 2 : 1);
        if (first + digits > text.size()) {
            return std::nullopt;
        }
        unsigned code = 0;
        for (std::size_t d = 0; d < digits; ++d) {
            const int value = hex_value(text[first + d]);
            if (value < 0) {
                return std::nullopt;
            }
            code = code << 4 | static_cast<unsigned>(value);
        }
        name += static_cast<Unit>(code);
        i = first + digits - 1;
    }
    return name;
}

template <typename Number>
void append_number(QByteArray& out, Number number) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    out.append(digits.data(), end - digits.data());
}

template <typename Number>
bool read_number(std::string_view text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

QByteArray read_hash(std::string_view text) {
    QByteArray hash;
    if (text.size() != 64) {
        return hash;
    }
    hash.resize(32);
    for (std::size_t i = 0; i < 32; ++i) {
        const int high = hex_value(text[2 * i]);
        const int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return {};
        }
        hash[static_cast<qsizetype>(i)] = static_cast<char>(high << 4 | low);
    }
    return hash;
}

// The space-separated fields of one line.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos) {
            return fields;
        }
        start = space + 1;
    }
}

bool read_owner_line(const std::vector<std::string_view>& fields, RecordFile& record) {
    if (fields.size() == 2 && fields[0] == "owner") {
        std::optional<Native> owner = read_name(fields[1]);
        record.owner = owner ? fs::path(std::move(*owner)) : fs::path();
        return owner.has_value();
    }
    platform::EntryIdentity identity;
    if (fields.size() == 4 && fields[0] == "identity" && read_number(fields[1], identity.device) &&
        read_number(fields[2], identity.index) && read_number(fields[3], identity.born_ns)) {
        record.identity = identity;
        return true;
    }
    return false;
}

// "size modified changed device index hash name"; the first format had "size modified hash
// name", whose stamps then match no file.
bool read_line(const std::vector<std::string_view>& fields, bool first_format, RecordFile& record) {
    if (fields.size() == 2 || (fields.size() == 4 && fields[0] == "identity")) {
        return read_owner_line(fields, record);
    }
    RecordedFile file;
    std::optional<Native> name;
    const std::size_t count = first_format ? 4 : 7;
    if (fields.size() != count || !read_number(fields[0], file.stamp.size) ||
        !read_number(fields[1], file.stamp.modified)) {
        return false;
    }
    std::size_t next = 2;
    if (!first_format) {
        if (!read_number(fields[2], file.stamp.changed) ||
            !read_number(fields[3], file.stamp.device) ||
            !read_number(fields[4], file.stamp.index)) {
            return false;
        }
        next = 5;
    }
    if ((file.sha256 = read_hash(fields[next])).isEmpty() ||
        !(name = read_name(fields[next + 1]))) {
        return false;
    }
    record.files.insert_or_assign(std::move(*name), std::move(file));
    return true;
}

std::optional<RecordFile> parse(const QByteArray& bytes) {
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const bool first_format = text.starts_with(kFirstHeader);
    if ((!first_format && !text.starts_with(kHeader)) || text.size() <= kHeader.size() ||
        text[kHeader.size()] != '\n' || !text.ends_with('\n')) {
        return std::nullopt;  // not ours, or cut short
    }
    RecordFile record;
    record.files.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    for (std::size_t start = kHeader.size() + 1; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (!read_line(fields_of(text.substr(start, end - start)), first_format, record)) {
            return std::nullopt;
        }
        start = end + 1;
    }
    return record;
}

QByteArray format(const RecordFile& record) {
    QByteArray text;
    text.reserve(static_cast<qsizetype>(record.files.size()) * 120 + 256);
    text.append(kHeader.data(), static_cast<qsizetype>(kHeader.size()));
    text += "\nowner ";
    append_name(text, record.owner.native());
    text += '\n';
    if (const auto& identity = record.identity) {
        text += "identity ";
        append_number(text, identity->device);
        text += ' ';
        append_number(text, identity->index);
        text += ' ';
        append_number(text, identity->born_ns);
        text += '\n';
    }
    for (const auto& [path, file] : record.files) {
        // The fixed part of a line at once: five numbers and the hash.
        std::array<char, 5 * (24 + 1) + 64 + 1> line{};
        char* end = line.data();
        for (const auto number : {static_cast<std::int64_t>(file.stamp.size), file.stamp.modified,
                                  file.stamp.changed}) {
            end = std::to_chars(end, end + 24, number).ptr;
            *end++ = ' ';
        }
        for (const std::uint64_t number : {file.stamp.device, file.stamp.index}) {
            end = std::to_chars(end, end + 24, number).ptr;
            *end++ = ' ';
        }
        for (const char byte : file.sha256) {
            *end++ = kHexDigits[static_cast<unsigned char>(byte) >> 4];
            *end++ = kHexDigits[static_cast<unsigned char>(byte) & 0xf];
        }
        *end++ = ' ';
        text.append(line.data(), end - line.data());
        append_name(text, path);
        text += '\n';
    }
    return text;
}

// The system's own reason where it left one, else the nearest the toolkit's kind of failure says.
std::error_code saved_file_error(QFileDevice::FileError kind, int system_error) {
    if (system_error != 0) {
        return {system_error, std::generic_category()};
    }
    switch (kind) {
        case QFileDevice::PermissionsError:
            return std::make_error_code(std::errc::permission_denied);
        case QFileDevice::ResourceError:
            return std::make_error_code(std::errc::no_space_on_device);
        default:
            return std::make_error_code(std::errc::io_error);
    }
}

}  // namespace

std::optional<RecordFile> read_record(const fs::path& file) {
    if (platform::entry_kind(file) != platform::EntryKind::File) {
        return std::nullopt;
    }
    QFile in(platform::to_qstring(file));
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxRecordBytes) {
        return std::nullopt;
    }
    // Read by its size: a read of the limit would set aside the limit's memory for every record.
    // A record is replaced, never written in place, so the open one keeps its size.
    return parse(in.read(in.size()));
}

std::error_code write_record(const fs::path& file, const RecordFile& record) {
    if (std::error_code error = platform::make_folders(file.parent_path())) {
        return error;
    }
    const QByteArray text = format(record);
    if (text.size() > kMaxRecordBytes) {
        return std::make_error_code(std::errc::file_too_large);
    }
    // Not flushed to the disk first (a flush per bot was most of a cave press over many bots):
    // a record is no user's data but what the tool knows of its own writing, and one that a
    // power cut leaves empty, short or old reads as none or speaks of stamps no file has, so the
    // files it spoke for are read again as the user's.
    return write_whole(file, text);
}

std::error_code write_whole(const fs::path& file, const QByteArray& text) {
    const fs::path temporary =
        platform::to_path(platform::to_qstring(file) + QLatin1Char('.') +
                          QString::number(QRandomGenerator::global()->generate64(), 16));
    QFile out(platform::to_qstring(temporary));
    errno = 0;
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return saved_file_error(out.error(), errno);
    }
    std::error_code error;
    if (out.write(text) != text.size() || !out.flush()) {
        error = saved_file_error(out.error(), errno);
    }
    out.close();
    if (!error) {
        error = platform::replace_file(temporary, file);
    }
    if (error) {
        platform::remove_file(temporary);
    }
    return error;
}

bool is_unfinished_record_name(const fs::path& name, std::string_view ending) {
    // A record's temporary is the record's name, a dot and a random part.
    const std::string text = name.filename().string();
    const std::string marker = std::string(ending) + '.';
    const std::size_t at = text.rfind(marker);
    return at != std::string::npos && at + marker.size() < text.size();
}

}  // namespace morvane::records
