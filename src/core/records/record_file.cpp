#include "records/record_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <atomic>

#include "platform/path_text.h"

namespace morvane::records {

namespace fs = std::filesystem;

namespace {

const QByteArray kHeader = "morvane-bot-manager record 1";

// Names as bytes, and bytes with no space or line break in them.
QByteArray encoded(const fs::path& path) {
    return platform::native_bytes(path).toPercentEncoding();
}

fs::path decoded(const QByteArray& text) {
    return platform::from_native_bytes(QByteArray::fromPercentEncoding(text));
}

template <typename Number>
bool read_number(const QByteArray& text, Number& number) {
    bool ok = false;
    if constexpr (std::is_signed_v<Number>) {
        number = text.toLongLong(&ok);
    } else {
        number = text.toULongLong(&ok);
    }
    return ok;
}

bool read_file_line(const QList<QByteArray>& fields, FileTable& files) {
    RecordedFile file;
    if (fields.size() != 4 || !read_number(fields[0], file.stamp.size) ||
        !read_number(fields[1], file.stamp.modified)) {
        return false;
    }
    file.sha256 = QByteArray::fromHex(fields[2]);
    if (file.sha256.size() != 32) {
        return false;
    }
    files[decoded(fields[3]).native()] = std::move(file);
    return true;
}

std::optional<RecordFile> parse(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 3 || lines.front() != kHeader || !lines.back().isEmpty()) {
        return std::nullopt;  // not ours, or cut short
    }
    lines.removeLast();
    RecordFile record;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.front() == "owner" && fields.size() == 2) {
            record.owner = decoded(fields[1]);
        } else if (fields.front() == "identity" && fields.size() == 4) {
            platform::EntryIdentity identity;
            if (!read_number(fields[1], identity.device) ||
                !read_number(fields[2], identity.index) ||
                !read_number(fields[3], identity.born_ns)) {
                return std::nullopt;
            }
            record.identity = identity;
        } else if (!read_file_line(fields, record.files)) {
            return std::nullopt;
        }
    }
    return record;
}

QByteArray format(const RecordFile& record) {
    QByteArray text;
    text.reserve(static_cast<qsizetype>(record.files.size()) * 120 + 256);
    text += kHeader + "\nowner " + encoded(record.owner) + '\n';
    if (const auto& identity = record.identity) {
        text += "identity " + QByteArray::number(identity->device) + ' ' +
                QByteArray::number(identity->index) + ' ' + QByteArray::number(identity->born_ns) +
                '\n';
    }
    for (const auto& [path, file] : record.files) {
        text += QByteArray::number(file.stamp.size);
        text += ' ';
        text += QByteArray::number(file.stamp.modified);
        text += ' ';
        text += file.sha256.toHex();
        text += ' ';
        text += encoded(fs::path(path));
        text += '\n';
    }
    return text;
}

fs::path temporary_beside(const fs::path& file) {
    static std::atomic<unsigned> counter{0};
    fs::path temporary = file;
    temporary += ".tmp-" + std::to_string(QCoreApplication::applicationPid()) + "-" +
                 std::to_string(counter++);
    return temporary;
}

}  // namespace

std::optional<RecordFile> read_record(const fs::path& file) {
    QFile in(platform::to_qstring(file));
    if (platform::entry_kind(file) != platform::EntryKind::File || !in.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return parse(in.readAll());
}

std::error_code write_record(const fs::path& file, const RecordFile& record) {
    if (std::error_code error = platform::make_folders(file.parent_path())) {
        return error;
    }
    const fs::path temporary = temporary_beside(file);
    QFile out(platform::to_qstring(temporary));
    const QByteArray text = format(record);
    const bool written = out.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                         out.write(text) == text.size() && out.flush();
    out.close();
    if (!written || out.error() != QFileDevice::NoError) {
        platform::remove_file(temporary);
        return std::make_error_code(std::errc::io_error);
    }
    if (std::error_code error = platform::rename_replacing(temporary, file)) {
        platform::remove_file(temporary);
        return error;
    }
    return {};
}

}  // namespace morvane::records
