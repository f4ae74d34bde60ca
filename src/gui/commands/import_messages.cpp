#include "commands/import_messages.h"

#include "platform/error_text.h"
#include "platform/in_use.h"
#include "platform/path_text.h"
#include "widgets/failure_reason.h"

namespace morvane::commands {

using archive::Refusal;

QString refusal_reason(const archive::ImportFailure& failure, bool folder) {
    switch (failure.refusal) {
        case Refusal::AbsolutePath:
            return QStringLiteral("é um caminho absoluto, fora da pasta do bot");
        case Refusal::ParentStep:
            return QStringLiteral("contém \"..\", que sairia da pasta do bot");
        case Refusal::DriveLetter:
            return QStringLiteral("começa com uma letra de unidade, fora da pasta do bot");
        case Refusal::ForbiddenName:
            return QStringLiteral("é um nome que o Windows não aceita");
        case Refusal::ReservedName:
            return QStringLiteral("este nome é reservado pelo programa");
        case Refusal::CaseTwin:
            return QStringLiteral("difere de \"%1\" só por maiúsculas e minúsculas")
                .arg(failure.detail);
        case Refusal::Duplicate:
            return QStringLiteral("aparece duas vezes no arquivo");
        case Refusal::LinkOutside:
            return QStringLiteral("é um link que aponta para fora do bot");
        case Refusal::HardLink:
            return QStringLiteral("é um link físico (hard link)");
        case Refusal::Special:
            return QStringLiteral("não é um arquivo comum (dispositivo, FIFO ou socket)");
        case Refusal::Encrypted:
            return QStringLiteral("está criptografado");
        case Refusal::TooManyEntries:
            return QStringLiteral("o arquivo tem mais de 100.000 entradas");
        case Refusal::TooLarge:
            return QStringLiteral("o conteúdo descompactado passaria de 2 GiB");
        case Refusal::Bomb:
            return QStringLiteral("descompactado ficaria mais de 1.000 vezes maior que no arquivo");
        case Refusal::Corrupt:
            return failure.detail.isEmpty()
                       ? QStringLiteral("o arquivo está corrompido ou incompleto")
                       : QStringLiteral("o arquivo está corrompido ou incompleto (%1)")
                             .arg(failure.detail);
        case Refusal::Empty:
            return QStringLiteral("o arquivo não contém nada");
        case Refusal::NoBot:
            return (folder ? QStringLiteral("a pasta não contém um bot: %1")
                           : QStringLiteral("o arquivo não contém um bot: %1"))
                .arg(failure.detail);
        case Refusal::None:
            break;
    }
    // No system error: the detail is the whole reason (a library that cannot be loaded).
    return failure.error || failure.detail.isEmpty() ? platform::error_text(failure.error)
                                                     : failure.detail;
}

QString import_failure_text(const std::filesystem::path& archive,
                            const archive::ImportFailure& failure, bool folder) {
    const QString where =
        failure.entry.isEmpty() ? QString() : QStringLiteral("%1: ").arg(failure.entry);
    return QStringLiteral("Não foi possível importar '%1':\n%2%3\nNada foi importado.")
        .arg(platform::to_qstring(archive.filename()), where,
             widgets::with_full_stop(refusal_reason(failure, folder)));
}

QString export_failure_text(const archive::ExportResult& result) {
    // A zip another program holds: which program, where the system tells.
    QString reason = platform::held_by_another_program(result.error)
                         ? widgets::failure_reason(result.error, platform::to_path(result.entry))
                     : result.error ? platform::error_text(result.error)
                                    : result.detail;
    if (result.error && !result.detail.isEmpty()) {
        reason += QStringLiteral(" (%1)").arg(result.detail);
    }
    const QString where =
        result.entry.isEmpty() ? QString() : QStringLiteral("%1: ").arg(result.entry);
    return QStringLiteral("Não foi possível exportar:\n%1%2\nNenhum arquivo foi gravado.")
        .arg(where, reason);
}

}  // namespace morvane::commands
