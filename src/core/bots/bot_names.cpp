#include "bots/bot_names.h"

#include <QStringList>
#include <algorithm>

#include "names/windows_names.h"

namespace morvane::bots {

namespace {

const QString kSeparator = QStringLiteral(" - ");

}  // namespace

QString fit_name(const QString& base, const QString& suffix) {
    // A file name may hold 255 of its file system's units: bytes of UTF-8 (Linux, and wine's
    // host under a Windows folder) or UTF-16 units (NTFS). The name fits both.
    constexpr qsizetype kNameMax = 255;
    const auto fits = [](const QString& text) {
        return text.size() <= kNameMax && text.toUtf8().size() <= kNameMax;
    };
    QString kept = base;
    while (!kept.isEmpty() && !fits(kept + suffix)) {
        // A whole character goes, never half of a surrogate pair.
        kept.chop(kept.size() >= 2 && kept.back().isLowSurrogate() ? 2 : 1);
    }
    return kept + suffix;
}

QString make_label(qsizetype position, const QString& name) {
    // Written in one allocation: a listing of 100,000 bots makes 100,000 of these.
    char16_t digits[24];
    int count = 0;
    auto rest = static_cast<unsigned long long>(position);
    do {
        digits[count++] = static_cast<char16_t>(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    QString label(count + kSeparator.size() + name.size(), Qt::Uninitialized);
    QChar* out = label.data();
    while (count > 0) {
        *out++ = QChar(digits[--count]);
    }
    out = std::copy(kSeparator.begin(), kSeparator.end(), out);
    std::copy(name.begin(), name.end(), out);
    return label;
}

QString invalid_name_message(const QString& name) {
    if (names::is_reserved_name(name)) {
        return QStringLiteral("Nome inválido: este nome é reservado pelo programa.");
    }
    QStringList characters;
    for (const QChar c : names::forbidden_characters()) {
        characters.append(c);
    }
    return QStringLiteral(
               "Nome inválido. O nome do bot não pode conter %1, nem terminar com "
               "espaço ou ponto.")
        .arg(characters.join(QLatin1Char(' ')));
}

bool is_valid_bot_name(const QString& name) {
    return names::is_windows_name(name) && !names::is_reserved_name(name);
}

}  // namespace morvane::bots
