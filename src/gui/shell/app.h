// The application: the main window with its canvas, bot list and command bar.
// Its Portuguese names (App, criar_bot, refresh_list, ...) are the design's own; the rest of the
// project names things in English.
#pragma once

#include <QPixmap>
#include <functional>
#include <future>
#include <memory>

#include "bot_list/bot_list_view.h"
#include "bot_list/command_bar.h"
#include "bots/bot_store.h"
#include "commands/bot_commands.h"
#include "commands/cave_commands.h"
#include "commands/sharing_commands.h"
#include "commands/undo_commands.h"
#include "commands/update_commands.h"
#include "settings.h"
#include "shell/app_services.h"
#include "shell/decoration.h"
#include "shell/listing_ahead.h"
#include "widgets/canvas_items.h"

class QAction;
class QGraphicsView;
class QWidget;

namespace morvane::shell {

class App {
public:
    // Takes the main window and builds everything on it. `ahead`, when given, is a reading of the
    // bot root started earlier (see listing_ahead.h); the list shows it unless it failed, and then
    // the store lists the root itself. A long root shows its first lines in the first frame, and
    // the whole once the window is drawn.
    App(std::unique_ptr<QWidget> root, const Settings& settings, shell::AppServices services,
        ListingAhead ahead = {});
    // The window goes first, and with it every object that a connection to the App lives in, so
    // that no queued call or timer reaches an App that is gone.
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    QWidget& window() const { return root; }

    void load_background();
    void make_header();
    void make_list();
    // The bot root's listing into the list: a long root's first lines first, where the reading
    // ahead has them.
    void list_bots();
    void refresh_list();
    void make_buttons();
    void add_info_text();
    // Each command once, with its text, key, selection and slot, for the buttons, menu and keys.
    void make_commands();
    // The list's own keys beside the commands' (select all, the menu key).
    void make_shortcuts();
    void watch_bot_root();
    // Archives and folders dropped on the window are imported.
    void accept_drops();

    // The commands, one operation each; each family's controller does the work (see commands/).
    void criar_bot() { bot_commands_.criar_bot(); }
    void excluir() { bot_commands_.excluir(); }
    void renomear() { bot_commands_.renomear(); }
    void abrir_pasta() { bot_commands_.abrir_pasta(); }
    void desinstalar() { bot_commands_.desinstalar(); }
    void desfazer() { undo_commands_.desfazer(); }
    void duplicar() { bot_commands_.duplicar(); }
    void abrir_gerenciar_caves() { cave_commands_.abrir_gerenciar_caves(); }
    void gerenciar_caves_da_selecao() { cave_commands_.gerenciar_caves_da_selecao(); }
    void atualizar_do_modelo() { update_commands_.atualizar_do_modelo(); }
    void comparar_com_o_modelo() { update_commands_.comparar_com_o_modelo(); }
    void exportar() { sharing_commands_.exportar(); }
    void exportar_todos() { sharing_commands_.exportar_todos(); }
    void importar() { sharing_commands_.importar(); }
    void import_paths(const std::vector<std::filesystem::path>& paths) {
        sharing_commands_.import_paths(paths);
    }

private:
    // An error box for a helper program that could not open what the user asked for.
    std::function<void()> report_later(const QString& error) const;
    std::error_code load_list(bot_list::BotListView::Selection selection);
    void open_bot_menu(QPoint where);
    // What each family of commands works in: this window, its list, and what it does after them.
    commands::CommandContext command_context();
    // Drops, in the background, the versions no record nor the undo refers to any more, and with
    // RecordsToo the records of bots no longer there (but those the undo may put back): only at
    // start, where no command is under way.
    enum class Tidy { VersionsOnly, RecordsToo };
    void tidy_ledger(Tidy what = Tidy::VersionsOnly);
    std::error_code show_listing(bots::BotListing listing,
                                 bot_list::BotListView::Selection selection);
    // The first lines of a long root's reading ahead, before the window is drawn: whether they
    // were shown.
    bool show_first_lines();
    // The start's listing: the reading ahead (or the store's, where it failed or is not given),
    // and its error.
    void show_start_listing();
    // The same, once the reading ahead is whole.
    void show_start_listing_when_read();

    // The window's commands; the menu's "Gerenciar Caves" takes every selected bot, the button one.
    struct Commands : bot_list::CommandActions {
        QAction* gerenciar_caves_da_selecao;
        QAction* duplicar;
        QAction* atualizar_do_modelo;
        QAction* comparar_com_o_modelo;
        QAction* exportar;
        QAction* exportar_todos;
        QAction* importar;
        QAction* desfazer;
        QAction* refresh_list;
    };

    std::unique_ptr<QWidget> window_;
    QWidget& root;
    Commands commands_{};
    QGraphicsView* canvas = nullptr;
    QPixmap bg_image;
    bot_list::BotListView* listbox = nullptr;
    QPixmap painel_img;

    Settings settings_;
    shell::AppServices services_;
    std::shared_ptr<records::Ledger> ledger_;
    bots::BotStore store_;
    commands::BotCommands bot_commands_;
    commands::UpdateCommands update_commands_;
    commands::SharingCommands sharing_commands_;
    commands::CaveCommands cave_commands_;
    commands::UndoCommands undo_commands_;
    // Read on threads of their own while the window is built; each is taken once, by the step
    // of the build that shows it.
    std::future<bool> header_font_ahead_;
    std::future<widgets::StretchedImage> background_ahead_;
    std::future<PanelPicture> panel_ahead_;
    ListingAhead ahead_;  // from the caller, when it read the root first
    // Records of bots that are gone and versions no record refers to, dropped in the background
    // once the window is up and after each command that leaves some.
    std::future<void> pruning_;
};

}  // namespace morvane::shell
