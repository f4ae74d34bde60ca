#include "shell/startup_checks.h"

#include <QCoreApplication>
#include <QDir>

#include "diagnostics.h"
#include "platform/path_text.h"
#include "widgets/dialogs.h"

namespace morvane::shell {

namespace fs = std::filesystem;

std::vector<fs::path> program_asset_folders() {
    const fs::path program = platform::to_path(QCoreApplication::applicationDirPath());
#ifdef _WIN32
    return {program};
#else
    return {(program / ".." / "share" / "morvane-bot-manager").lexically_normal(),
            program / "stage", program};
#endif
}

#ifdef _WIN32
constexpr Qt::CaseSensitivity kFolderCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kFolderCase = Qt::CaseSensitive;
#endif

QString assets_missing_text(const std::vector<fs::path>& searched) {
    QStringList lines = {QStringLiteral(
        "Os arquivos do programa (bot_data, caves, fundo.jpeg) não foram encontrados em:")};
    // The program started in its own folder (as Explorer starts it) searched one folder, not two.
    QStringList folders = {QDir::toNativeSeparators(QDir::currentPath())};
    for (const fs::path& folder : searched) {
        const QString shown = QDir::toNativeSeparators(
            QDir::cleanPath(QDir::current().absoluteFilePath(platform::to_qstring(folder))));
        if (!folders.contains(shown, kFolderCase)) {
            folders.append(shown);
        }
    }
    for (const QString& folder : folders) {
        lines.append(QStringLiteral("    ") + folder);
    }
    lines.append(QString());
#ifdef _WIN32
    lines.append(
        QStringLiteral("Extraia o arquivo .zip inteiro e abra o programa na pasta "
                       "extraída."));
#else
    lines.append(
        QStringLiteral("Instale o programa de novo, ou abra-o na pasta que tem esses "
                       "arquivos."));
#endif
    return lines.join(QLatin1Char('\n'));
}

void show_startup_error(const QString& text) {
    diagnostics::failure("Erro", QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    widgets::show_error(nullptr, text);
}

}  // namespace morvane::shell
