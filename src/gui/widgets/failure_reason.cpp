#include "widgets/failure_reason.h"

#include <QStringList>

#include "platform/error_text.h"
#include "platform/in_use.h"

namespace morvane::widgets {

namespace {

// The game client's own program: the player knows it as the game.
bool is_the_game(const QString& program) {
    return program.startsWith(QStringLiteral("otclient"), Qt::CaseInsensitive);
}

}  // namespace

QString in_use_text(const std::vector<QString>& programs) {
    if (programs.empty()) {
        return QStringLiteral("está em uso por outro programa; feche-o e tente de novo.");
    }
    QStringList names(programs.begin(), programs.end());
    const QString holders = names.size() == 1
                                ? names.front()
                                : names.mid(0, names.size() - 1).join(QStringLiteral(", ")) +
                                      QStringLiteral(" e ") + names.back();
    const bool game = std::all_of(programs.begin(), programs.end(), is_the_game);
    return QStringLiteral("está aberto em %1; %2 e tente de novo.")
        .arg(holders, game                   ? QStringLiteral("feche o jogo")
                      : programs.size() == 1 ? QStringLiteral("feche-o")
                                             : QStringLiteral("feche-os"));
}

QString failure_reason(const std::error_code& error, const std::filesystem::path& file) {
    if (platform::held_by_another_program(error)) {
        return in_use_text(platform::programs_holding(file));
    }
    return platform::error_text(error);
}

QString with_full_stop(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.endsWith(QLatin1Char('.')) || trimmed.endsWith(QChar(0x2026))) {
        return trimmed;
    }
    return trimmed + QLatin1Char('.');
}

}  // namespace morvane::widgets
