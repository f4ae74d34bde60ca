#include "commands/bot_commands.h"

#include <QStringList>

#include "bots/bot_names.h"
#include "cave_manager/cave_library.h"
#include "cave_window/cave_window.h"
#include "commands/creation_report.h"
#include "commands/selection.h"
#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/in_use.h"
#include "platform/path_text.h"
#include "widgets/busy_cursor.h"
#include "widgets/dialogs.h"
#include "widgets/failure_reason.h"
#include "widgets/folder_watch.h"
#include "widgets/long_task.h"

namespace morvane::commands {

namespace fs = std::filesystem;

namespace {

// An error that names bots, one per line after `lead`; nothing when there are none.
void report_names(QWidget* parent, const QString& lead, const std::vector<fs::path>& names) {
    if (!names.empty()) {
        widgets::show_error(parent, lead + names_text(names));
    }
}

// Deletion goes on past every error; what is still there afterwards is named.
void report_leftovers(QWidget* parent, const std::vector<fs::path>& left) {
    report_names(parent, QStringLiteral("Não foi possível excluir completamente:\n"), left);
}

// What no trash can take goes for good only when the user says so; "Não" is the default. Asked
// on the window's thread, from the deletion's.
// Windows moves or removes no folder while another program holds a file in it without sharing
// its deletion, and a removal could stop half-way: such files are found first and named, and
// nothing is done until the user has closed them and asks again.
bool none_in_use(QWidget* parent, const bots::BotRoot& root, const std::vector<fs::path>& names,
                 const QString& lead) {
    constexpr std::size_t kNamed = 10;
    QStringList lines;
    for (const fs::path& name : names) {
        const fs::path folder = root.folder_of(name);
        const std::size_t room = kNamed - static_cast<std::size_t>(lines.size());
        for (const fs::path& file : platform::files_in_use(folder, room)) {
            lines.append(platform::to_qstring(name / file.lexically_relative(folder)) +
                         QStringLiteral(": ") +
                         widgets::in_use_text(platform::programs_holding(file)));
        }
        if (static_cast<std::size_t>(lines.size()) >= kNamed) {
            break;
        }
    }
    if (lines.isEmpty()) {
        return true;
    }
    widgets::show_error(parent, lead + QLatin1Char('\n') + lines.join(QLatin1Char('\n')) +
                                    QStringLiteral("\nNada foi alterado."));
    return false;
}

bots::ConfirmDeletionForGood ask_for_good(QWidget* parent) {
    return [parent](const std::vector<fs::path>& refused) {
        return widgets::LongTask::ask_on_window([&] {
            const widgets::QuestionCursor asking;
            return widgets::ask_yes_no(parent, QStringLiteral("Confirmar"),
                                       QStringLiteral("Não é possível mover para a lixeira:\n") +
                                           names_text(refused) +
                                           QStringLiteral("\nExcluir definitivamente?"),
                                       widgets::DefaultAnswer::No);
        });
    };
}

}  // namespace

BotCommands::BotCommands(CommandContext context, const bots::BotRoot& root,
                         const bots::BotLifecycle& lifecycle)
    : context_(std::move(context)), root_(root), lifecycle_(lifecycle) {}

void BotCommands::criar_bot() {
    // Looked for before a name is asked, which would be typed for nothing.
    if (!platform::entry_present(context_.settings.asset(BOT_DATA))) {
        widgets::show_error(context_.parent(),
                            QStringLiteral("A pasta 'bot_data' não foi encontrada."));
        return;
    }
    const std::optional<QString> name =
        ask_name(context_.parent(), QStringLiteral("Criar Bot"), QStringLiteral("Nome do Bot:"));
    if (!name) {
        return;
    }
    const bots::CreateResult result = widgets::LongTask::run(
        context_.parent(), QStringLiteral("Criando o bot…"),
        [&](Progress& progress) { return lifecycle_.create(*name, &progress); });
    after_creation(context_.parent(), result, *name, QStringLiteral("bot_data"),
                   QStringLiteral("A pasta 'bot_data' não foi encontrada."), context_.refresh_list,
                   [this, &name] { context_.list().make_current(platform::to_path(*name)); });
}

void BotCommands::duplicar() {
    const std::optional<fs::path> source = single_selected(
        context_.parent(), context_.list(), QStringLiteral("Selecione apenas um bot."));
    if (!source) {
        return;
    }
    const std::optional<QString> name =
        ask_name(context_.parent(), QStringLiteral("Duplicar Bot"),
                 QStringLiteral("Nome do novo bot:"), root_.copy_name(*source));
    if (!name) {
        return;
    }
    const bots::CreateResult result = widgets::LongTask::run(
        context_.parent(), QStringLiteral("Duplicando o bot…"),
        [&](Progress& progress) { return lifecycle_.duplicate(*source, *name, &progress); });
    // The bot may have gone between the selection and the copy.
    after_creation(context_.parent(), result, *name, platform::to_qstring(*source),
                   QStringLiteral("O bot '%1' não existe mais.").arg(platform::to_qstring(*source)),
                   context_.refresh_list,
                   [this, &name] { context_.list().make_current(platform::to_path(*name)); });
}

void BotCommands::renomear() {
    const std::optional<fs::path> old_name = single_selected(
        context_.parent(), context_.list(), QStringLiteral("Selecione apenas um bot."));
    if (!old_name) {
        return;
    }
    const std::optional<QString> new_name =
        ask_name(context_.parent(), QStringLiteral("Renomear"), QStringLiteral("Novo nome:"),
                 platform::to_qstring(*old_name));
    if (!new_name) {
        return;
    }
    if (!none_in_use(context_.parent(), root_, {*old_name},
                     QStringLiteral("Não é possível renomear: há arquivos abertos em outro "
                                    "programa."))) {
        return;
    }
    bots::RenameResult result;
    {
        const widgets::WatchesReleased released(context_.window);
        result = lifecycle_.rename(*old_name, *new_name);
    }
    switch (result.outcome) {
        case bots::RenameOutcome::InvalidName:
            widgets::show_error(context_.parent(), bots::invalid_name_message(*new_name));
            return;
        case bots::RenameOutcome::NameTaken:
            widgets::show_error(context_.parent(), kNameTaken);
            return;
        case bots::RenameOutcome::Failed:
            widgets::show_error(context_.parent(),
                                QStringLiteral("Não foi possível renomear o bot.\n") +
                                    platform::error_text(result.error));
            return;
        case bots::RenameOutcome::Done:
            cave_window::follow_renamed_bot(
                context_.window, cave_manager::target_folder(root_.folder_of(*old_name)), *new_name,
                cave_manager::target_folder(root_.folder_of(platform::to_path(*new_name))));
            context_.refresh_list();
            return;
    }
}

void BotCommands::abrir_pasta() {
    if (const auto name = single_selected(context_.parent(), context_.list(),
                                          QStringLiteral("Selecione um único bot para abrir."))) {
        lifecycle_.open(*name);
    }
}

void BotCommands::excluir() {
    const std::vector<fs::path> names = selected_or_warning(context_.parent(), context_.list());
    if (names.empty()) {
        return;
    }
    if (!none_in_use(context_.parent(), root_, names,
                     QStringLiteral("Não é possível excluir: há arquivos abertos em outro "
                                    "programa."))) {
        return;
    }
    bots::Removal removal;
    {
        const widgets::WatchesReleased released(context_.window);
        removal = widgets::LongTask::run(
            context_.parent(), QStringLiteral("Excluindo os bots…"), [&](Progress& progress) {
                return lifecycle_.remove(names, ask_for_good(context_.parent()), &progress);
            });
    }
    after_deletion(removal);
}

void BotCommands::after_deletion(const bots::Removal& removal) {
    context_.tidy_ledger();
    context_.refresh_list();
    report_leftovers(context_.parent(), removal.left);
}

void BotCommands::desinstalar() {
    if (!widgets::ask_yes_no(context_.parent(), QStringLiteral("Confirmar"),
                             QStringLiteral("Deseja desinstalar TODOS os bots?"))) {
        return;
    }
    std::vector<fs::path> all;
    for (const bots::BotEntry& bot : root_.list().bots) {
        all.push_back(bot.name);
    }
    if (!none_in_use(context_.parent(), root_, all,
                     QStringLiteral("Não é possível desinstalar: há arquivos abertos em outro "
                                    "programa."))) {
        return;
    }
    bots::Removal removal;
    {
        const widgets::WatchesReleased released(context_.window);
        removal = widgets::LongTask::run(
            context_.parent(), QStringLiteral("Desinstalando os bots…"), [&](Progress& progress) {
                return lifecycle_.remove_all(ask_for_good(context_.parent()), &progress);
            });
    }
    after_deletion(removal);
}

}  // namespace morvane::commands
