// "Atualizar do modelo": one question with what would change, then the update and what failed.
#include <QString>
#include <QStringList>

#include "bot_list/bot_list_view.h"
#include "cave_manager/cave_library.h"
#include "platform/error_text.h"
#include "platform/path_text.h"
#include "shell/app.h"
#include "widgets/busy_cursor.h"
#include "widgets/dialogs.h"

namespace morvane::shell {

namespace fs = std::filesystem;

namespace {

// Past this many lines of names, the question shows the rest behind its details button.
constexpr qsizetype kListedLines = 20;

// A path inside a bot as the user reads it, with the system's separator.
QString file_text(const fs::path& relative) {
    return platform::to_qstring(relative.lexically_normal().make_preferred());
}

// Each bot with files, then its files indented under it.
QStringList files_by_bot(const bots::UpdatePlan& plan,
                         const std::function<std::vector<fs::path>(const bots::BotUpdate&)>& of) {
    QStringList lines;
    for (const bots::BotUpdate& bot : plan.bots) {
        const std::vector<fs::path> files = of(bot);
        if (!files.empty()) {
            lines.append(platform::to_qstring(bot.name));
            for (const fs::path& file : files) {
                lines.append(QStringLiteral("    ") + file_text(file));
            }
        }
    }
    return lines;
}

struct Question {
    QString text;
    QString details;  // every name, where the text shows only the first
};

Question update_question(const bots::UpdatePlan& plan) {
    std::size_t added = 0;
    std::size_t replaced = 0;
    std::size_t kept = 0;
    for (const bots::BotUpdate& bot : plan.bots) {
        added += bot.count(bots::UpdateAction::Add);
        replaced += bot.count(bots::UpdateAction::Replace);
        kept += bot.count(bots::UpdateAction::Keep);
    }
    const qsizetype n = static_cast<qsizetype>(plan.bots.size());
    QStringList text = {
        n == 1 ? QStringLiteral("Atualizar 1 bot a partir do modelo?")
               : QStringLiteral("Atualizar %1 bots a partir do modelo?").arg(n),
        QString(),
        QStringLiteral("Arquivos novos: %1").arg(added),
        QStringLiteral("Arquivos atualizados: %1").arg(replaced),
        QStringLiteral("Arquivos mantidos porque foram alterados: %1").arg(kept),
    };
    QStringList names;
    if (const QStringList lines = files_by_bot(plan, &bots::BotUpdate::kept); !lines.isEmpty()) {
        names << QString() << QStringLiteral("Mantidos como estão (compare com o modelo):")
              << lines;
    }
    if (const QStringList lines =
            files_by_bot(plan, [](const bots::BotUpdate& bot) { return bot.dropped; });
        !lines.isEmpty()) {
        names << QString() << QStringLiteral("Não estão mais no modelo (ficam no bot):") << lines;
    }
    if (names.size() <= kListedLines) {
        return {(text + names).join(QLatin1Char('\n')), QString()};
    }
    const qsizetype rest = names.size() - kListedLines;
    QStringList shown = names.mid(0, kListedLines);
    shown.append(QStringLiteral("… e mais %1 linhas (veja os detalhes).").arg(rest));
    return {(text + shown).join(QLatin1Char('\n')), names.mid(1).join(QLatin1Char('\n'))};
}

QString failure_text(const bots::UpdateFailures& failures) {
    QStringList lines = {QStringLiteral("Não foi possível atualizar:")};
    for (const auto& [bot, files] : failures) {
        for (const bots::UpdateFailure& failure : files) {
            const QString reason =
                failure.changed_meanwhile
                    ? QStringLiteral("alterado durante a atualização; mantido como está")
                    : platform::error_text(failure.error);
            lines.append(QStringLiteral("%1: %2: %3")
                             .arg(platform::to_qstring(bot), file_text(failure.file), reason));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

void App::atualizar_do_modelo() {
    const std::vector<fs::path> names = listbox->selected_names();
    if (names.empty()) {
        widgets::show_warning(&root, QStringLiteral("Selecione ao menos um bot."));
        return;
    }
    bots::UpdatePlan plan;
    {
        const widgets::BusyCursor busy;
        plan = store_.plan_update(names, cave_manager::take_snapshot(settings_.asset(CAVES_DIR)));
    }
    if (plan.template_missing) {
        widgets::show_error(&root, QStringLiteral("A pasta 'bot_data' não foi encontrada."));
        return;
    }
    if (plan.bots.empty()) {
        refresh_list();  // they went meanwhile
        return;
    }
    const Question question = update_question(plan);
    if (!widgets::ask_yes_no(&root, QStringLiteral("Confirmar"), question.text,
                             widgets::DefaultAnswer::Yes, question.details)) {
        return;
    }
    bots::UpdateFailures failures;
    {
        const widgets::BusyCursor busy;
        failures = store_.apply_update(plan);
    }
    if (!failures.empty()) {
        widgets::show_error(&root, failure_text(failures));
    }
}

}  // namespace morvane::shell
