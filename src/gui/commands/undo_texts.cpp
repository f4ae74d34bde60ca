#include "commands/undo_texts.h"

#include <QDir>
#include <QStringList>

#include "commands/listed_lines.h"
#include "commands/selection.h"
#include "platform/error_text.h"
#include "platform/path_text.h"

namespace morvane::commands {

namespace fs = std::filesystem;
using records::UndoneCommand;
using Outcome = bots::UndoneFile::Outcome;

namespace {

QString command_name(const records::UndoSummary& next) {
    const QString category = QString::fromUtf8(next.category);
    switch (next.command) {
        case UndoneCommand::Deletion:
            return QStringLiteral("Excluir");
        case UndoneCommand::RemoveAll:
            return QStringLiteral("Desinstalar");
        case UndoneCommand::Update:
            return QStringLiteral("Atualizar do modelo");
        case UndoneCommand::Decide:
            return QStringLiteral("Aplicar (Comparar com o modelo)");
        case UndoneCommand::CaveOn:
            return QStringLiteral("Ativar %1").arg(category);
        case UndoneCommand::CaveOff:
            return QStringLiteral("Desativar %1").arg(category);
        case UndoneCommand::Rename:
            return QStringLiteral("Renomear");
        case UndoneCommand::Create:
            return QStringLiteral("Criar Bot");
        case UndoneCommand::Duplicate:
            return QStringLiteral("Duplicar");
        case UndoneCommand::Import:
            return QStringLiteral("Importar");
    }
    return {};
}

// "da atualização": what a file was changed after.
QString after_what(UndoneCommand command) {
    switch (command) {
        case UndoneCommand::Update:
            return QStringLiteral("da atualização");
        case UndoneCommand::Decide:
            return QStringLiteral("das decisões aplicadas");
        case UndoneCommand::CaveOn:
            return QStringLiteral("de ativar as caves");
        default:
            return QStringLiteral("de desativar as caves");
    }
}

QString file_of(const bots::UndoneFile& file) {
    return platform::name_text(file.bot) + QLatin1Char('/') +
           QDir::fromNativeSeparators(platform::name_text(file.file));
}

// One line per file that did not come back, with why.
QStringList file_lines(const bots::CommandUndo& report) {
    QStringList lines;
    const QString after = after_what(report.command);
    for (const bots::UndoneFile& file : report.files) {
        const QString name = file_of(file);
        switch (file.outcome) {
            case Outcome::Back:
                break;
            case Outcome::Changed:
                lines.append(QStringLiteral("%1 foi alterado depois %2: mantido").arg(name, after));
                break;
            case Outcome::NameTaken:
                lines.append(
                    QStringLiteral("%1: outro arquivo tomou o lugar; o seu ficou na lixeira")
                        .arg(name));
                break;
            case Outcome::NotInTrash:
                lines.append(QStringLiteral("%1 já não está na lixeira").arg(name));
                break;
            case Outcome::Unrecoverable:
                lines.append(QStringLiteral("%1: a versão anterior não está mais guardada; mantido")
                                 .arg(name));
                break;
            case Outcome::Failed:
                lines.append(QStringLiteral("%1: %2").arg(name, platform::error_text(file.error)));
                break;
        }
    }
    return lines;
}

// One line per bot the undo left alone.
QStringList bot_lines(const bots::CommandUndo& report) {
    QStringList lines;
    for (const platform::NativeName& bot : report.bots_elsewhere) {
        lines.append(QStringLiteral("%1 foi renomeado, removido ou substituído depois: não foi "
                                    "alterado")
                         .arg(platform::name_text(bot)));
    }
    for (const platform::NativeName& bot : report.name_taken) {
        lines.append(QStringLiteral("%1: o nome anterior já está em uso; ficou com o nome novo")
                         .arg(platform::name_text(bot)));
    }
    for (const auto& [bot, error] : report.bots_failed) {
        lines.append(
            QStringLiteral("%1: %2").arg(platform::name_text(bot), platform::error_text(error)));
    }
    return lines;
}

// What the undo of a deletion says, as it always has: the bots it could not put back.
QStringList deletion_lines(const bots::UndoReport& report) {
    QStringList lines;
    if (!report.name_taken.empty()) {
        lines.append(QStringLiteral("Já existe um bot com esse nome; ficaram na lixeira:\n") +
                     names_text(report.name_taken));
    }
    for (const fs::path& name : report.not_in_trash) {
        lines.append(QStringLiteral("Não é possível desfazer: %1 já não está na lixeira.")
                         .arg(platform::to_qstring(name)));
    }
    for (const fs::path& name : report.deleted_for_good) {
        lines.append(QStringLiteral("Não é possível desfazer: %1 foi excluído definitivamente.")
                         .arg(platform::to_qstring(name)));
    }
    for (const auto& [name, error] : report.failed) {
        lines.append(QStringLiteral("Não foi possível desfazer a exclusão de %1: %2")
                         .arg(platform::to_qstring(name), platform::error_text(error)));
    }
    return lines;
}

UndoSaid deletion_said(const bots::UndoReport& report) {
    const QStringList failures = deletion_lines(report);
    if (!failures.isEmpty()) {
        return {failures.join(QLatin1Char('\n')), {}, true};
    }
    if (report.restored.empty()) {
        return {QStringLiteral("Nada para desfazer."), {}, false};
    }
    return {};
}

}  // namespace

QString undo_title(const records::UndoSummary& next) {
    return QStringLiteral("%1 (%2 %3)")
        .arg(command_name(next))
        .arg(next.bots)
        .arg(next.bots == 1 ? QStringLiteral("bot") : QStringLiteral("bots"));
}

UndoSaid undo_said(const bots::CommandUndo& report, const QString& title) {
    if (report.command == UndoneCommand::Deletion || report.command == UndoneCommand::RemoveAll) {
        return deletion_said(report.deletion);
    }
    const QStringList left = bot_lines(report) + file_lines(report);
    const std::size_t back = report.count(Outcome::Back);
    QStringList said;
    said.append(QStringLiteral("Desfeito: %1.").arg(title));
    if (!report.files.empty()) {
        said.append(back == 1 ? QStringLiteral("1 arquivo voltou como estava.")
                              : QStringLiteral("%1 arquivos voltaram como estavam.").arg(back));
    }
    if (!report.bots_back.empty()) {
        QStringList names;
        for (const platform::NativeName& bot : report.bots_back) {
            names.append(platform::name_text(bot));
        }
        const bool one = names.size() == 1;
        said.append((report.command == UndoneCommand::Rename
                         ? (one ? QStringLiteral("Voltou ao nome anterior: %1.")
                                : QStringLiteral("Voltaram aos nomes anteriores: %1."))
                         : (one ? QStringLiteral("Foi para a lixeira: %1.")
                                : QStringLiteral("Foram para a lixeira: %1.")))
                        .arg(names.join(QStringLiteral(", "))));
    }
    if (report.stopped) {
        said.append(QStringLiteral("Parado: o resto fica para o próximo Desfazer."));
    }
    if (report.failures_kept) {
        said.append(
            QStringLiteral("O que não foi possível desfazer fica para o próximo Desfazer."));
    }
    if (left.size() > kListedLines) {
        return {(said + first_lines(left)).join(QLatin1Char('\n')), left.join(QLatin1Char('\n')),
                false};
    }
    return {(said + left).join(QLatin1Char('\n')), {}, false};
}

QString dropped_text(std::size_t dropped) {
    return dropped == 1 ? QStringLiteral(
                              "O desfazer guarda até 500 MiB: o comando mais antigo não pode "
                              "mais ser desfeito.")
                        : QStringLiteral(
                              "O desfazer guarda até 500 MiB: os %1 comandos mais antigos não "
                              "podem mais ser desfeitos.")
                              .arg(dropped);
}

QString unkept_text(const std::error_code& error) {
    return QStringLiteral(
               "O comando foi feito, mas não poderá ser desfeito: não foi possível "
               "guardar o desfazer (%1).")
        .arg(platform::error_text(error));
}

}  // namespace morvane::commands
