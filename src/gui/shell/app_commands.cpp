// The commands behind the command bar: each checks the selection, asks where it must, runs the
// bot store and turns its outcome into the dialogs the user reads.
#include <QString>

#include "bot_list/bot_list_view.h"
#include "bots/bot_names.h"
#include "cave_manager/cave_library.h"
#include "cave_window/cave_window.h"
#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/in_use.h"
#include "platform/path_text.h"
#include "shell/app.h"
#include "shell/creation_report.h"
#include "widgets/busy_cursor.h"
#include "widgets/dialogs.h"
#include "widgets/failure_reason.h"
#include "widgets/folder_watch.h"
#include "widgets/long_task.h"

namespace morvane::shell {

namespace fs = std::filesystem;

namespace {

// The one selected bot's folder name, or nullopt after warning with `warning`.
std::optional<fs::path> single_selected(QWidget* parent, const bot_list::BotListView& list,
                                        const QString& warning) {
    std::vector<fs::path> names = list.selected_names();
    if (names.size() != 1) {
        widgets::show_warning(parent, warning);
        return std::nullopt;
    }
    return std::move(names.front());
}

// Bot names, one per line.
QString names_text(const std::vector<fs::path>& names) {
    QStringList lines;
    for (const fs::path& name : names) {
        lines.append(platform::to_qstring(name));
    }
    return lines.join(QLatin1Char('\n'));
}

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
bool none_in_use(QWidget* parent, const bots::BotStore& store, const std::vector<fs::path>& names,
                 const QString& lead) {
    constexpr std::size_t kNamed = 10;
    QStringList lines;
    for (const fs::path& name : names) {
        const fs::path folder = store.folder_of(name);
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

// One line per bot the undo could not put back, each with its real reason.
QStringList undo_failures(const bots::UndoReport& report) {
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

}  // namespace

void App::criar_bot() {
    // Looked for before a name is asked, which would be typed for nothing.
    if (!platform::entry_present(settings_.asset(BOT_DATA))) {
        widgets::show_error(&root, QStringLiteral("A pasta 'bot_data' não foi encontrada."));
        return;
    }
    const std::optional<QString> name =
        ask_name(&root, QStringLiteral("Criar Bot"), QStringLiteral("Nome do Bot:"));
    if (!name) {
        return;
    }
    const bots::CreateResult result =
        widgets::LongTask::run(&root, QStringLiteral("Criando o bot…"),
                               [&](Progress& progress) { return store_.create(*name, &progress); });
    after_creation(
        &root, result, *name, QStringLiteral("bot_data"),
        QStringLiteral("A pasta 'bot_data' não foi encontrada."), [this] { refresh_list(); },
        [this, &name] { listbox->make_current(platform::to_path(*name)); });
}

std::vector<fs::path> App::selected_or_warning() const {
    std::vector<fs::path> names = listbox->selected_names();
    if (names.empty()) {
        widgets::show_warning(&root, QStringLiteral("Selecione ao menos um bot."));
    }
    return names;
}

void App::excluir() {
    const std::vector<fs::path> names = selected_or_warning();
    if (names.empty()) {
        return;
    }
    if (!none_in_use(&root, store_, names,
                     QStringLiteral("Não é possível excluir: há arquivos abertos em outro "
                                    "programa."))) {
        return;
    }
    bots::Removal removal;
    {
        const widgets::WatchesReleased released(root);
        removal = widgets::LongTask::run(
            &root, QStringLiteral("Excluindo os bots…"), [&](Progress& progress) {
                return store_.remove(names, ask_for_good(&root), &progress);
            });
    }
    after_deletion(std::move(removal));
}

void App::after_deletion(bots::Removal removal) {
    if (!removal.deleted.empty()) {
        deletions_.push_back(std::move(removal.deleted));
    }
    tidy_ledger();
    refresh_list();
    report_leftovers(&root, removal.left);
}

void App::duplicar() {
    const std::optional<fs::path> source =
        single_selected(&root, *listbox, QStringLiteral("Selecione apenas um bot."));
    if (!source) {
        return;
    }
    const std::optional<QString> name =
        ask_name(&root, QStringLiteral("Duplicar Bot"), QStringLiteral("Nome do novo bot:"),
                 store_.copy_name(*source));
    if (!name) {
        return;
    }
    const bots::CreateResult result = widgets::LongTask::run(
        &root, QStringLiteral("Duplicando o bot…"),
        [&](Progress& progress) { return store_.duplicate(*source, *name, &progress); });
    // The bot may have gone between the selection and the copy.
    after_creation(
        &root, result, *name, platform::to_qstring(*source),
        QStringLiteral("O bot '%1' não existe mais.").arg(platform::to_qstring(*source)),
        [this] { refresh_list(); },
        [this, &name] { listbox->make_current(platform::to_path(*name)); });
}

void App::renomear() {
    const std::optional<fs::path> old_name =
        single_selected(&root, *listbox, QStringLiteral("Selecione apenas um bot."));
    if (!old_name) {
        return;
    }
    const std::optional<QString> new_name =
        ask_name(&root, QStringLiteral("Renomear"), QStringLiteral("Novo nome:"),
                 platform::to_qstring(*old_name));
    if (!new_name) {
        return;
    }
    if (!none_in_use(&root, store_, {*old_name},
                     QStringLiteral("Não é possível renomear: há arquivos abertos em outro "
                                    "programa."))) {
        return;
    }
    bots::RenameResult result;
    {
        const widgets::WatchesReleased released(root);
        result = store_.rename(*old_name, *new_name);
    }
    switch (result.outcome) {
        case bots::RenameOutcome::InvalidName:
            widgets::show_error(&root, bots::invalid_name_message(*new_name));
            return;
        case bots::RenameOutcome::NameTaken:
            widgets::show_error(&root, kNameTaken);
            return;
        case bots::RenameOutcome::Failed:
            widgets::show_error(&root, QStringLiteral("Não foi possível renomear o bot.\n") +
                                           platform::error_text(result.error));
            return;
        case bots::RenameOutcome::Done:
            cave_window::follow_renamed_bot(
                root, cave_manager::target_folder(store_.folder_of(*old_name)), *new_name,
                cave_manager::target_folder(store_.folder_of(platform::to_path(*new_name))));
            refresh_list();
            return;
    }
}

void App::abrir_pasta() {
    if (const auto name = single_selected(&root, *listbox,
                                          QStringLiteral("Selecione um único bot para abrir."))) {
        store_.open(*name);
    }
}

void App::desinstalar() {
    if (!widgets::ask_yes_no(&root, QStringLiteral("Confirmar"),
                             QStringLiteral("Deseja desinstalar TODOS os bots?"))) {
        return;
    }
    std::vector<fs::path> all;
    for (const bots::BotEntry& bot : store_.list().bots) {
        all.push_back(bot.name);
    }
    if (!none_in_use(&root, store_, all,
                     QStringLiteral("Não é possível desinstalar: há arquivos abertos em outro "
                                    "programa."))) {
        return;
    }
    bots::Removal removal;
    {
        const widgets::WatchesReleased released(root);
        removal = widgets::LongTask::run(
            &root, QStringLiteral("Desinstalando os bots…"),
            [&](Progress& progress) { return store_.remove_all(ask_for_good(&root), &progress); });
    }
    after_deletion(std::move(removal));
}

void App::desfazer_exclusao() {
    if (deletions_.empty()) {
        return;  // nothing deleted in this run, or all of it undone already
    }
    const bots::Deletion last = std::move(deletions_.back());
    deletions_.pop_back();
    const bots::UndoReport report =
        widgets::LongTask::run(&root, QStringLiteral("Desfazendo a exclusão…"),
                               [&](Progress& progress) { return store_.restore(last, &progress); });
    if (report.handled < last.size()) {
        // Stopped: what is still in the trash stays for the next Ctrl+Z.
        deletions_.emplace_back(last.begin() + static_cast<std::ptrdiff_t>(report.handled),
                                last.end());
    }
    refresh_list();
    if (const QStringList failures = undo_failures(report); !failures.isEmpty()) {
        widgets::show_error(&root, failures.join(QLatin1Char('\n')));
    } else if (report.restored.empty()) {
        widgets::show_warning(&root, QStringLiteral("Nada para desfazer."));
    }
}

void App::abrir_gerenciar_caves() {
    const std::optional<fs::path> name =
        single_selected(&root, *listbox, QStringLiteral("Selecione um único bot."));
    if (!name) {
        return;
    }
    const fs::path bot_folder = store_.folder_of(*name);
    if (!cave_manager::has_target_folder(bot_folder)) {
        widgets::show_error(&root, QStringLiteral("Essa pasta não contém 'cavebot_configs'."));
        return;
    }
    watch_cave_window(cave_window::open_cave_window(
        root, {{platform::to_qstring(*name), cave_manager::target_folder(bot_folder)}},
        cave_assets()));
}

void App::comparar_com_o_modelo() {
    const std::optional<fs::path> name =
        single_selected(&root, *listbox, QStringLiteral("Selecione um único bot."));
    if (name && !compare_with_template(*name)) {
        widgets::show_warning(&root, QStringLiteral("Não há o que comparar: os arquivos do bot são "
                                                    "os do modelo, ou só você os mudou desde a "
                                                    "última atualização."));
    }
}

// The categories switched off in it leave versions no bot comes from any more.
void App::watch_cave_window(cave_window::CaveWindow* window) {
    QObject::connect(window, &QObject::destroyed, &root, [this] { tidy_ledger(); });
}

cave_window::CaveWindow::Assets App::cave_assets() const {
    return {settings_.asset(CAVES_DIR), platform::to_qstring(settings_.asset(JANELA)), ledger_,
            services_.trash};
}

void App::gerenciar_caves_da_selecao() {
    const std::vector<fs::path> names = listbox->selected_names();
    if (names.size() < 2) {
        abrir_gerenciar_caves();  // one bot (or none), as the button does
        return;
    }
    std::vector<cave_window::CaveWindow::Bot> bots;
    std::vector<fs::path> left_out;
    for (const fs::path& name : names) {
        const fs::path bot_folder = store_.folder_of(name);
        if (cave_manager::has_target_folder(bot_folder)) {
            bots.push_back({platform::to_qstring(name), cave_manager::target_folder(bot_folder)});
        } else {
            left_out.push_back(name);
        }
    }
    if (!left_out.empty()) {
        widgets::show_warning(&root, QStringLiteral("Sem 'cavebot_configs', ficam de fora:\n") +
                                         names_text(left_out));
    }
    if (!bots.empty()) {
        watch_cave_window(cave_window::open_cave_window(root, std::move(bots), cave_assets()));
    }
}

}  // namespace morvane::shell
