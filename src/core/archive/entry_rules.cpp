#include "archive/entry_rules.h"

#include <QRegularExpression>

namespace morvane::archive {

namespace {

QStringList split_on_separators(const QString& path) {
    static const QRegularExpression separator(QStringLiteral("[/\\\\]"));
    return path.split(separator);
}

bool starts_with_drive(const QString& path) {
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() &&
           path.at(0).unicode() < 0x80;
}

bool is_absolute(const QString& path) {
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'));
}

}  // namespace

EntryPath split_entry_path(const QString& name) {
    EntryPath path;
    if (is_absolute(name)) {
        path.refusal = Refusal::AbsolutePath;
        return path;
    }
    if (starts_with_drive(name)) {
        path.refusal = Refusal::DriveLetter;
        return path;
    }
    for (const QString& part : split_on_separators(name)) {
        if (part.isEmpty() || part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            path.refusal = Refusal::ParentStep;
            return path;
        }
        if (!names::is_windows_name(part)) {
            path.refusal = Refusal::ForbiddenName;
            return path;
        }
        if (names::is_reserved_name(part)) {
            path.refusal = Refusal::ReservedName;
            return path;
        }
        path.parts.append(part);
    }
    return path;
}

int link_climb(const QString& target) {
    if (target.isEmpty() || is_absolute(target) || starts_with_drive(target)) {
        return -1;
    }
    int climb = 0;
    bool named = false;
    for (const QString& part : split_on_separators(target)) {
        if (part.isEmpty() || part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            if (named) {
                return -1;
            }
            ++climb;
            continue;
        }
        named = true;
    }
    return climb;
}

}  // namespace morvane::archive
