// "Atualizar do modelo": one question with what would change, then the update and what failed;
// "Comparar com o modelo": one bot's files beside the template's, each decided by the user.
#include "commands/update_commands.h"

#include "cave_manager/cave_library.h"
#include "commands/selection.h"
#include "commands/update_texts.h"
#include "compare_window/compare_window.h"
#include "platform/folder.h"
#include "widgets/dialogs.h"
#include "widgets/long_task.h"

namespace morvane::commands {

namespace fs = std::filesystem;

UpdateCommands::UpdateCommands(CommandContext context, const bots::BotRoot& root,
                               const bots::BotUpdates& updates)
    : context_(std::move(context)), root_(root), updates_(updates) {}

void UpdateCommands::atualizar_do_modelo() {
    const std::vector<fs::path> names = selected_or_warning(context_.parent(), context_.list());
    if (names.empty()) {
        return;
    }
    // "Comparar…" decides files of the first bot that has any, then asks again over what is
    // left.
    for (;;) {
        const bots::UpdatePlan plan = widgets::LongTask::run(
            context_.parent(), QStringLiteral("Comparando os bots com o modelo…"),
            [&](Progress& progress) {
                return updates_.plan(
                    names, cave_manager::take_snapshot(context_.settings.asset(CAVES_DIR)),
                    &progress);
            });
        if (plan.cancelled) {
            return;
        }
        if (plan.template_missing) {
            widgets::show_error(context_.parent(),
                                QStringLiteral("A pasta 'bot_data' não foi encontrada."));
            return;
        }
        if (plan.bots.empty()) {
            context_.refresh_list();  // they went meanwhile
            return;
        }
        const UpdateQuestion question = update_question(plan);
        const std::vector<fs::path> comparable = bots_to_compare(plan);
        const QString compare = QStringLiteral("Comparar…");
        bool compare_now = false;
        if (question.nothing_to_write) {
            if (comparable.empty()) {
                widgets::show_warning(context_.parent(), question.text, question.details);
                return;
            }
            compare_now = widgets::show_warning_or(context_.parent(), question.text, compare,
                                                   question.details);
            if (!compare_now) {
                return;
            }
        } else if (comparable.empty()) {
            if (!widgets::ask_yes_no(context_.parent(), QStringLiteral("Confirmar"), question.text,
                                     widgets::DefaultAnswer::Yes, question.details)) {
                return;
            }
        } else {
            const widgets::Answer answer =
                widgets::ask_yes_no_or(context_.parent(), QStringLiteral("Confirmar"),
                                       question.text, compare, question.details);
            if (answer == widgets::Answer::No) {
                return;
            }
            compare_now = answer == widgets::Answer::Other;
        }
        if (compare_now) {
            compare_with_template(comparable.front());
            continue;
        }
        const bots::UpdateFailures failures = widgets::LongTask::run(
            context_.parent(), QStringLiteral("Atualizando os bots…"),
            [&](Progress& progress) { return updates_.apply(plan, {}, &progress); });
        context_.tidy_ledger();
        if (!failures.empty()) {
            widgets::show_error(context_.parent(), failure_text(failures, root_.path()));
        }
        return;
    }
}

bool UpdateCommands::compare_with_template(const fs::path& name) {
    const std::optional<bots::Comparison> comparison = widgets::LongTask::run(
        context_.parent(), QStringLiteral("Comparando o bot com o modelo…"), [&](Progress&) {
            return updates_.compare(
                name, cave_manager::take_snapshot(context_.settings.asset(CAVES_DIR)));
        });
    if (!comparison) {
        if (!platform::Folder::open(context_.settings.asset(BOT_DATA))) {
            widgets::show_error(context_.parent(),
                                QStringLiteral("A pasta 'bot_data' não foi encontrada."));
            return true;
        }
        context_.refresh_list();  // gone meanwhile
        return true;
    }
    if (comparison->files.empty()) {
        return false;
    }
    const platform::NativeName bot = comparison->name;
    const platform::EntryIdentity identity = comparison->identity;
    compare_window::run_compare_window(
        context_.parent(), *comparison,
        [this, bot, identity](const std::vector<bots::Decided>& decisions) {
            const std::vector<bots::UpdateFailure> failed =
                updates_.decide(bot, identity, decisions);
            context_.tidy_ledger();
            return failed.empty() ? QString()
                                  : failure_text({{fs::path(bot), failed}}, root_.path());
        });
    return true;
}

void UpdateCommands::comparar_com_o_modelo() {
    const std::optional<fs::path> name = single_selected(context_.parent(), context_.list(),
                                                         QStringLiteral("Selecione um único bot."));
    if (name && !compare_with_template(*name)) {
        widgets::show_warning(context_.parent(),
                              QStringLiteral("Não há o que comparar: os arquivos do bot são "
                                             "os do modelo, ou só você os mudou desde a "
                                             "última atualização."));
    }
}

}  // namespace morvane::commands
