/*
 * Builds the numbered label a bot has in the list, takes the name back out of such a label, and
 * judges whether a typed name can be a folder name on Windows.
 */
#include "bots/bot_names.h"

#include <QRegularExpression>

namespace morvane::bots {

namespace {

const QString kSeparator = QStringLiteral(" - ");

bool is_reserved_device_name(const QString& name) {
    // Windows reserves these with any extension too: "con.txt" opens the console.
    static const QRegularExpression reserved(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

bool has_forbidden_character(const QString& name) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    return std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c);
    });
}

}  // namespace

QString make_label(qsizetype position, const QString& name) {
    return QString::number(position) + kSeparator + name;
}

// Cuts at the first separator, so a name that holds " - " itself comes back whole: "3 - a - b"
// gives "a - b". Text without a separator is returned as it is.
QString name_from_label(const QString& label) {
    const qsizetype at = label.indexOf(kSeparator);
    return at < 0 ? label : label.mid(at + kSeparator.size());
}

bool is_valid_bot_name(const QString& name) {
    // Windows drops a trailing space or dot, so the folder would end up under another name than
    // the one typed.
    if (name.isEmpty() || name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.'))) {
        return false;
    }
    return !has_forbidden_character(name) && !is_reserved_device_name(name);
}

}  // namespace morvane::bots
