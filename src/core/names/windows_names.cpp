#include "names/windows_names.h"

#include <QRegularExpression>
#include <algorithm>

namespace morvane::names {

namespace {

const QString kForbidden = QStringLiteral("\\/:*?\"<>|");

bool is_reserved_device_name(const QString& name) {
    // Windows reserves these with any extension too ("con.txt" opens the console), and drops the
    // spaces before the extension when it looks. The port numbers include the superscript digits
    // ¹ ² ³.
    static const QRegularExpression reserved(
        QStringLiteral("^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|COM[1-9¹²³]|LPT[1-9¹²³]) *(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

bool has_forbidden_character(const QString& name) {
    return std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || kForbidden.contains(c);
    });
}

}  // namespace

QString forbidden_characters() {
    return kForbidden;
}

bool is_windows_name(const QString& name) {
    // A lone surrogate (typed or pasted) names no file; it would be created under U+FFFD.
    if (!name.isValidUtf16()) {
        return false;
    }
    if (name.isEmpty() || name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.'))) {
        return false;
    }
    return !has_forbidden_character(name) && !is_reserved_device_name(name);
}

bool is_reserved_name(const QString& name) {
    return name.startsWith(QLatin1String(".morvane-"), Qt::CaseInsensitive);
}

QString twin_key(const QString& name) {
    QString key;
    key.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        const char32_t upper = QChar::toUpper(c);
        if (QChar::requiresSurrogates(upper)) {
            key.append(QChar(QChar::highSurrogate(upper)));
            key.append(QChar(QChar::lowSurrogate(upper)));
        } else {
            key.append(QChar(static_cast<char16_t>(upper)));
        }
    }
    return key;
}

}  // namespace morvane::names
