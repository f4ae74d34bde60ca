#include "commands/update_texts.h"

#include <QStringList>
#include <functional>

#include "commands/listed_lines.h"
#include "platform/error_text.h"
#include "platform/path_text.h"
#include "widgets/failure_reason.h"
#include "widgets/refusal_text.h"

namespace morvane::commands {

namespace fs = std::filesystem;

namespace {

// A path inside a bot as the user reads it, with the system's separator.
QString file_text(const platform::NativeName& relative) {
    return platform::to_qstring(fs::path(relative).lexically_normal().make_preferred());
}

// Each bot with lines, then its lines indented under it.
QStringList lines_by_bot(const bots::UpdatePlan& plan,
                         const std::function<QStringList(const bots::BotSummary&)>& of) {
    QStringList lines;
    for (const bots::BotSummary& bot : plan.bots) {
        const QStringList own = of(bot);
        if (!own.isEmpty()) {
            lines.append(platform::name_text(bot.name));
            for (const QString& line : own) {
                lines.append(QStringLiteral("    ") + line);
            }
        }
    }
    return lines;
}

QStringList files_with(const bots::BotSummary& bot, bots::UpdateAction action) {
    QStringList lines;
    for (const bots::NamedFile* file : bot.with(action)) {
        lines.append(file_text(file->relative));
    }
    return lines;
}

// What cannot be written, once per entry that stands in the way.
QStringList not_writable(const bots::BotSummary& bot) {
    QStringList lines;
    for (const bots::UpdateAction action :
         {bots::UpdateAction::Blocked, bots::UpdateAction::ReadOnly,
          bots::UpdateAction::Unreadable}) {
        for (const bots::NamedFile* file : bot.with(action)) {
            QString line;
            if (action == bots::UpdateAction::Blocked) {
                line = file_text(file->blocked_at) + QStringLiteral(": ") +
                       widgets::refusal_text(file->error, widgets::Tense::Asked);
            } else if (action == bots::UpdateAction::ReadOnly) {
                line = file_text(file->relative) + QStringLiteral(": somente leitura");
            } else {
                line = file_text(file->relative) + QStringLiteral(": no modelo: ") +
                       platform::error_text(file->error);
            }
            if (!lines.contains(line)) {
                lines.append(line);
            }
        }
    }
    return lines;
}

std::size_t total(const bots::UpdatePlan& plan, std::initializer_list<bots::UpdateAction> actions) {
    std::size_t sum = 0;
    for (const bots::BotSummary& bot : plan.bots) {
        for (const bots::UpdateAction action : actions) {
            sum += bot.count(action);
        }
    }
    return sum;
}

// `bot_path`: where the bot is, for asking the system which program holds a file.
QString update_failure_text(const bots::UpdateFailure& failure, const fs::path& bot_path) {
    using Kind = bots::UpdateFailure::Kind;
    switch (failure.kind) {
        case Kind::ChangedMeanwhile:
            return QStringLiteral("alterado durante a atualização; mantido como está");
        case Kind::NotMerged:
            return QStringLiteral("não foi possível mesclar; mantido como está");
        case Kind::Blocked:
        case Kind::NotTheBot:
            return widgets::refusal_text(failure.error);
        case Kind::ReadOnly:
            return QStringLiteral("somente leitura; mantido como está");
        case Kind::InUse:
            return widgets::failure_reason(failure.error, bot_path / failure.file) +
                   QStringLiteral(" Nada foi alterado neste bot.");
        case Kind::Unreadable:
        case Kind::Failed:
            break;
    }
    return widgets::failure_reason(failure.error, bot_path / failure.file);
}

}  // namespace

UpdateQuestion update_question(const bots::UpdatePlan& plan) {
    using bots::UpdateAction;
    const qsizetype n = static_cast<qsizetype>(plan.bots.size());
    const bool nothing_to_write =
        total(plan, {UpdateAction::Add, UpdateAction::Replace, UpdateAction::Merge}) == 0;
    QStringList text = {
        n == 1 ? QStringLiteral("Atualizar 1 bot a partir do modelo?")
               : QStringLiteral("Atualizar %1 bots a partir do modelo?").arg(n),
        QString(),
        QStringLiteral("Arquivos novos: %1").arg(total(plan, {UpdateAction::Add})),
        QStringLiteral("Arquivos atualizados: %1").arg(total(plan, {UpdateAction::Replace})),
        QStringLiteral("Arquivos mantidos porque foram alterados: %1")
            .arg(total(plan, {UpdateAction::Keep})),
        QStringLiteral("Arquivos mesclados: %1").arg(total(plan, {UpdateAction::Merge})),
        QStringLiteral("Conflitos (decida em Comparar): %1")
            .arg(total(plan, {UpdateAction::Conflict})),
    };
    if (const std::size_t unknown = total(plan, {UpdateAction::Unknown}); unknown > 0) {
        text.append(
            QStringLiteral("Arquivos sem registro e diferentes do modelo: %1").arg(unknown));
    }
    if (const std::size_t blocked =
            total(plan, {UpdateAction::Blocked, UpdateAction::ReadOnly, UpdateAction::Unreadable});
        blocked > 0) {
        text.append(QStringLiteral("Arquivos que não podem ser escritos: %1").arg(blocked));
    }
    QStringList names;
    const auto section = [&names](const QString& heading, const QStringList& lines) {
        if (!lines.isEmpty()) {
            names << QString() << heading << lines;
        }
    };
    const auto named = [&section, &plan](const QString& heading, UpdateAction action) {
        section(heading, lines_by_bot(plan, [action](const bots::BotSummary& bot) {
                    return files_with(bot, action);
                }));
    };
    named(QStringLiteral("Mesclados com o modelo (suas alterações ficam):"), UpdateAction::Merge);
    named(QStringLiteral("Conflitos (ficam como estão até você decidir em Comparar):"),
          UpdateAction::Conflict);
    named(QStringLiteral("Mantidos como estão (compare com o modelo):"), UpdateAction::Keep);
    named(QStringLiteral("Sem registro e diferentes do modelo (ficam como estão):"),
          UpdateAction::Unknown);
    section(QStringLiteral("Não podem ser escritos (ficam como estão):"),
            lines_by_bot(plan, not_writable));
    section(QStringLiteral("Não estão mais no modelo (ficam no bot):"),
            lines_by_bot(plan, [](const bots::BotSummary& bot) {
                QStringList lines;
                for (const platform::NativeName& file : bot.dropped) {
                    lines.append(file_text(file));
                }
                return lines;
            }));
    QStringList unread;
    for (const auto& [folder, error] : plan.sources->unread) {
        unread.append(QStringLiteral("    ") +
                      (folder.empty() ? QStringLiteral("bot_data") : file_text(folder)) +
                      QStringLiteral(": ") + platform::error_text(error));
    }
    section(QStringLiteral("Não foi possível ler no modelo (fica de fora):"), unread);
    if (plan.names_left_out > 0) {
        names << QString()
              << QStringLiteral("… e mais %1 arquivos mantidos, não listados.")
                     .arg(plan.names_left_out);
    }
    if (nothing_to_write) {
        // Nothing would change: no question, and no counts that are all nought. Up to date only
        // where nothing of the template is left out; else what is left out is what it names.
        const bool left_out = total(plan, {UpdateAction::Keep, UpdateAction::Conflict,
                                           UpdateAction::Unknown, UpdateAction::ReadOnly,
                                           UpdateAction::Blocked, UpdateAction::Unreadable}) > 0;
        text = QStringList{left_out ? QStringLiteral("Nenhum arquivo pode ser atualizado "
                                                     "automaticamente; os arquivos abaixo ficam "
                                                     "como estão.")
                                    : QStringLiteral("Os bots selecionados já estão atualizados.")};
    }
    if (names.size() <= kListedLines) {
        return {(text + names).join(QLatin1Char('\n')), QString(), nothing_to_write};
    }
    return {(text + first_lines(names)).join(QLatin1Char('\n')),
            names.mid(1).join(QLatin1Char('\n')), nothing_to_write};
}

QString failure_text(const bots::UpdateFailures& failures, const fs::path& root) {
    QStringList lines = {QStringLiteral("Não foi possível atualizar:")};
    for (const auto& [bot, files] : failures) {
        for (const bots::UpdateFailure& failure : files) {
            QString line = platform::to_qstring(bot) + QStringLiteral(": ");
            if (!failure.file.empty()) {
                line += file_text(failure.file) + QStringLiteral(": ");
            }
            lines.append(line + update_failure_text(failure, root / bot));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

std::vector<fs::path> bots_to_compare(const bots::UpdatePlan& plan) {
    std::vector<fs::path> found;
    for (const bots::BotSummary& bot : plan.bots) {
        if (bot.has_files_to_compare()) {
            found.emplace_back(bot.name);
        }
    }
    return found;
}

}  // namespace morvane::commands
