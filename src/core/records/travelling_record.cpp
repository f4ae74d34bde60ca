#include "records/travelling_record.h"

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/path_text.h"
#include "records/bot_records.h"

namespace morvane::records {

namespace {

constexpr qsizetype kHashBytes = 32;

// The system's path inside a bot for a path of names, or nothing where a name is no name.
std::filesystem::path::string_type native_path(const QString& text) {
    std::filesystem::path::string_type path;
    for (const QString& name : text.split(QLatin1Char('/'))) {
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
            name.contains(QLatin1Char('\\'))) {
            return {};
        }
        if (!path.empty()) {
            path += std::filesystem::path::preferred_separator;
        }
        path += platform::to_path(name).native();
    }
    return path;
}

}  // namespace

QByteArray travelling_text(const FileTable& files) {
    QByteArray text;
    for (const auto& [relative, file] : files) {
        QString path = platform::name_text(relative);
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        text += file.sha256.toHex() + ' ' + path.toUtf8() + '\n';
    }
    return text;
}

FileTable from_travelling_text(const QByteArray& text) {
    FileTable files;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space != 2 * kHashBytes) {
            continue;
        }
        const QByteArray sha256 = QByteArray::fromHex(line.left(space));
        const auto path = native_path(QString::fromUtf8(line.mid(space + 1)));
        if (sha256.size() != kHashBytes || sha256.toHex() != line.left(space) || path.empty()) {
            continue;
        }
        RecordedFile file;
        file.stamp.modified = kUnsettled;
        file.sha256 = sha256;
        files.insert_or_assign(path, std::move(file));
    }
    return files;
}

}  // namespace morvane::records
