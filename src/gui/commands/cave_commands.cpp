#include "commands/cave_commands.h"

#include "cave_manager/cave_library.h"
#include "commands/selection.h"
#include "platform/path_text.h"
#include "widgets/dialogs.h"

namespace morvane::commands {

namespace fs = std::filesystem;

CaveCommands::CaveCommands(CommandContext context, const bots::BotRoot& root,
                           std::shared_ptr<records::Ledger> ledger,
                           std::optional<platform::Trash> trash)
    : context_(std::move(context)),
      root_(root),
      ledger_(std::move(ledger)),
      trash_(std::move(trash)) {}

void CaveCommands::abrir_gerenciar_caves() {
    const std::optional<fs::path> name = single_selected(context_.parent(), context_.list(),
                                                         QStringLiteral("Selecione um único bot."));
    if (!name) {
        return;
    }
    const fs::path bot_folder = root_.folder_of(*name);
    if (!cave_manager::has_target_folder(bot_folder)) {
        widgets::show_error(context_.parent(),
                            QStringLiteral("Essa pasta não contém 'cavebot_configs'."));
        return;
    }
    watch_cave_window(cave_window::open_cave_window(
        context_.window, {{platform::to_qstring(*name), cave_manager::target_folder(bot_folder)}},
        cave_assets()));
}

void CaveCommands::gerenciar_caves_da_selecao() {
    const std::vector<fs::path> names = context_.list().selected_names();
    if (names.size() < 2) {
        abrir_gerenciar_caves();  // one bot (or none), as the button does
        return;
    }
    std::vector<cave_window::CaveWindow::Bot> bots;
    std::vector<fs::path> left_out;
    for (const fs::path& name : names) {
        const fs::path bot_folder = root_.folder_of(name);
        if (cave_manager::has_target_folder(bot_folder)) {
            bots.push_back({platform::to_qstring(name), cave_manager::target_folder(bot_folder)});
        } else {
            left_out.push_back(name);
        }
    }
    if (!left_out.empty()) {
        widgets::show_warning(
            context_.parent(),
            QStringLiteral("Sem 'cavebot_configs', ficam de fora:\n") + names_text(left_out));
    }
    if (!bots.empty()) {
        watch_cave_window(
            cave_window::open_cave_window(context_.window, std::move(bots), cave_assets()));
    }
}

void CaveCommands::watch_cave_window(cave_window::CaveWindow* window) {
    QObject::connect(window, &QObject::destroyed, context_.parent(),
                     [tidy = context_.tidy_ledger] { tidy(); });
}

cave_window::CaveWindow::Assets CaveCommands::cave_assets() const {
    return {context_.settings.asset(CAVES_DIR),
            platform::to_qstring(context_.settings.asset(JANELA)), ledger_, trash_};
}

}  // namespace morvane::commands
