#include "shell/app.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QListView>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

#include "bot_list/bot_list_view.h"
#include "bot_list/bot_menu.h"
#include "cave_manager/cave_library.h"
#include "cave_window/cave_window.h"
#include "diagnostics.h"
#include "platform/error_text.h"
#include "platform/path_text.h"
#include "shell/decoration.h"
#include "shell/main_window_frame.h"
#include "shell/run_ahead.h"
#include "widgets/canvas_items.h"
#include "widgets/dialogs.h"
#include "widgets/drop_target.h"
#include "widgets/first_paint.h"
#include "widgets/folder_watch.h"
#include "widgets/guarded.h"

namespace morvane::shell {

namespace {

// At a device pixel ratio above 1 the background is decoded straight at the device's size from
// the picture made for twice the density, where there is one.
widgets::StretchedImage read_background(const Settings& settings, qreal ratio) {
    if (ratio > 1.0) {
        const QString sharp = platform::to_qstring(settings.asset(FUNDO_2X));
        const QSize device(qRound(LARGURA * ratio), qRound(ALTURA * ratio));
        widgets::StretchedImage read = widgets::read_stretched_image(sharp, device);
        if (read.status == widgets::PictureStatus::Loaded) {
            read.image.setDevicePixelRatio(ratio);
            return read;
        }
    }
    return widgets::read_stretched_image(platform::to_qstring(settings.asset(FUNDO)),
                                         QSize(LARGURA, ALTURA));
}

}  // namespace

App::App(std::unique_ptr<QWidget> root_window, const Settings& settings,
         shell::AppServices services, ListingAhead ahead)
    : window_(std::move(root_window)),
      root(*window_),
      settings_(settings),
      services_(std::move(services)),
      ledger_(services_.data_folder.empty()
                  ? std::make_shared<records::Ledger>()
                  : std::make_shared<records::Ledger>(services_.data_folder)),
      store_(
          settings.APPDATA_BOTS, settings.asset(BOT_DATA),
          [this](const std::filesystem::path& folder) {
              services_.open_folder(
                  folder, report_later(QStringLiteral("Não foi possível abrir a pasta.")));
          },
          services_.trash, ledger_),
      bot_commands_(command_context(), store_.root, store_.lifecycle),
      update_commands_(command_context(), store_.root, store_.updates),
      sharing_commands_(command_context(), store_.root, store_.sharing),
      cave_commands_(command_context(), store_.root, ledger_, services_.trash),
      undo_commands_(command_context(), store_.undo),
      header_font_ahead_(run_ahead(widgets::header_font_installed)),
      background_ahead_(run_ahead([settings, ratio = window_->devicePixelRatioF()] {
          return read_background(settings, ratio);
      })),
      // Drawn on a picture, which any thread may.
      panel_ahead_(run_ahead([build = services_.build_panel, ratio = window_->devicePixelRatioF()] {
          return build(ratio);
      })),
      ahead_(std::move(ahead)) {
    // What a run cut short left is put right before any command of this one (nothing to read
    // where the last run ended well: one look at an empty folder).
    store_.lifecycle.recover();
    shell::setup_main_window(root, platform::to_qstring(settings_.asset(LOGO)));
    make_commands();
    canvas = widgets::make_canvas(root);
    // The order of building is the drawing order: background at the bottom, help panel on top.
    load_background();
    make_header();
    make_list();
    make_buttons();
    add_info_text();
    make_shortcuts();
    accept_drops();
    listbox->list()->setFocus();  // not "Visitar Site", where Enter would open the browser
    // Last: the rest of the window is built while the bot root is still being read.
    list_bots();
    QTimer::singleShot(0, &root, [this] { tidy_ledger(Tidy::RecordsToo); });
}

commands::CommandContext App::command_context() {
    return {root, [this]() -> bot_list::BotListView& { return *listbox; }, settings_,
            [this] { refresh_list(); }, [this] { tidy_ledger(); }};
}

void App::tidy_ledger(Tidy what) {
    undo_commands_.say_what_was_not_kept();
    // One at a time: what a tidying under way misses, the next one takes.
    if (pruning_.valid() &&
        pruning_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return;
    }
    // The store outlives the tidying: the App waits for it before it goes.
    pruning_ = run_ahead([ledger = ledger_, what, &store = store_] {
        if (what == Tidy::RecordsToo) {
            store.lifecycle.tidy_leftovers();
        }
        ledger->prune_versions();
    });
}

App::~App() {
    window_.reset();
    if (pruning_.valid()) {
        pruning_.wait();
    }
}

std::function<void()> App::report_later(const QString& error) const {
    // The report may come after the window is gone; then there is no one to tell.
    return [window = QPointer<QWidget>(&root), error] {
        widgets::guarded("abrir", [&] {
            if (window) {
                widgets::show_error(window, error);
            }
        });
    };
}

void App::load_background() {
    const widgets::StretchedPicture picture = widgets::to_picture(take_or_run(
        background_ahead_, [this] { return read_background(settings_, root.devicePixelRatioF()); },
        "load_background"));
    if (picture.status == widgets::PictureStatus::Unreadable) {
        diagnostics::notice("Erro ao carregar fundo:", picture.error);
    }
    if (picture.status != widgets::PictureStatus::Loaded) {
        return;
    }
    bg_image = picture.pixmap;
    widgets::set_item_name(*canvas->scene()->addPixmap(bg_image), QStringLiteral("background"));
}

void App::make_header() {
    widgets::substitute_missing_fonts(
        take_or_run(header_font_ahead_, widgets::header_font_installed, "make_header"));
    shell::draw_header_texts(*canvas->scene());
    shell::make_site_button(root, [this] {
        services_.open_url(services_.site,
                           report_later(QStringLiteral("Não foi possível abrir o site.")));
    });
}

void App::make_list() {
    listbox = new bot_list::BotListView(&root);
    // Enter (or a double click) opens the caves of the bots selected, one or several, as the
    // menu's "Gerenciar Caves — Enter" says.
    QObject::connect(listbox, &bot_list::BotListView::activated,
                     commands_.gerenciar_caves_da_selecao, &QAction::trigger);
    QObject::connect(listbox, &bot_list::BotListView::menu_requested, listbox,
                     [this](QPoint where) {
                         widgets::guarded_command("menu", QStringLiteral("o menu do bot"),
                                                  [&] { open_bot_menu(where); });
                     });
}

void App::list_bots() {
    if (show_first_lines()) {
        // The root's watch waits for the frame too: a watch on a folder of 100,000 entries costs
        // the system a pass over all of them.
        widgets::after_first_paint(*listbox->list()->viewport(), [this] {
            widgets::guarded("seguir_pasta_dos_bots", [&] { watch_bot_root(); });
            show_start_listing_when_read();
        });
    } else {
        show_start_listing();
        watch_bot_root();
    }
}

bool App::show_first_lines() {
    // A reading put off to its first use (no thread could be had) gives its lines with the whole.
    if (!ahead_.first_lines.valid() || !ahead_.whole.valid() ||
        ahead_.whole.wait_for(std::chrono::seconds(0)) == std::future_status::deferred) {
        return false;
    }
    std::optional<bots::BotListing> lines;
    try {
        lines = ahead_.first_lines.get();  // known before the whole is ordered
    } catch (const std::exception&) {
        return false;  // the reading failed on its thread: the whole one says so
    }
    // A short root is shown whole at once. As for the whole reading: the store lists a root that
    // failed, or that may hold a folder the tool builds in.
    if (!lines || lines->error || !store_.root.work_folders().empty()) {
        return false;
    }
    listbox->show_bots(std::move(lines->bots), bot_list::BotListView::Selection::Cleared);
    return true;
}

void App::show_start_listing_when_read() {
    // Looked at again a moment later rather than waited for: the window stays live meanwhile.
    if (ahead_.whole.valid() &&
        ahead_.whole.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
        QTimer::singleShot(10, &root, [this] { show_start_listing_when_read(); });
        return;
    }
    widgets::guarded("make_list", [&] {
        const std::filesystem::file_time_type read_at = ahead_.root_time;
        show_start_listing();
        // The root's watch was set only now: what changed in it since the reading is listed again.
        std::error_code unknown;
        if (std::filesystem::last_write_time(store_.root.path(), unknown) != read_at) {
            load_list(bot_list::BotListView::Selection::Kept);
        }
    });
}

void App::show_start_listing() {
    bool listed_here = false;
    bots::BotListing listing = take_or_run(
        ahead_.whole,
        [&] {
            listed_here = true;
            return store_.root.list();
        },
        "make_list");
    // A reading ahead that failed is left to the store, which makes a missing root or says why it
    // cannot be read; so is one that may show a folder the tool builds in (one a run cut short
    // left), which the reading ahead cannot tell.
    if (!listed_here && (listing.error || !store_.root.work_folders().empty())) {
        listing = store_.root.list();
    }
    // The first lines shown meanwhile were nobody's selection yet but the user's own clicks.
    if (const std::error_code error =
            show_listing(std::move(listing), bot_list::BotListView::Selection::Kept)) {
        // Once, when the window is up: an empty list alone would say nothing.
        QTimer::singleShot(0, &root, [this, error] {
            widgets::guarded("make_list", [&] {
                widgets::show_error(
                    &root, QStringLiteral("Não foi possível abrir a pasta dos bots:\n") +
                               platform::to_qstring(store_.root.path()) + QLatin1Char('\n') +
                               platform::error_text(error));
            });
        });
    }
}

void App::refresh_list() {
    load_list(bot_list::BotListView::Selection::Cleared);
    undo_commands_.say_what_was_not_kept();  // after the commands that tidy nothing
}

std::error_code App::load_list(bot_list::BotListView::Selection selection) {
    ahead_ = {};  // a reading ahead still to be shown is older than this one
    return show_listing(store_.root.list(), selection);
}

std::error_code App::show_listing(bots::BotListing listing,
                                  bot_list::BotListView::Selection selection) {
    listbox->show_bots(std::move(listing.bots), selection);
    // A cave window whose bot went (by the tool or another program) would make its folder again.
    cave_window::close_windows_of_gone_bots(root);
    return listing.error;
}

void App::open_bot_menu(QPoint where) {
    // Nothing is read of the bots to draw it: "Comparar com o modelo" says itself, once chosen,
    // where a bot has nothing to compare.
    commands_.desfazer->setText(undo_commands_.next_text());
    bot_list::show_bot_menu(
        root, where, static_cast<int>(listbox->selected_rows().size()),
        {commands_.desfazer, nullptr, commands_.gerenciar_caves_da_selecao, commands_.abrir_pasta,
         commands_.renomear, commands_.duplicar, commands_.atualizar_do_modelo,
         commands_.comparar_com_o_modelo, nullptr, commands_.exportar, commands_.exportar_todos,
         commands_.importar, nullptr, commands_.excluir});
}

void App::make_shortcuts() {
    auto* menu_key = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), &root);
    QObject::connect(menu_key, &QShortcut::activated, listbox,
                     &bot_list::BotListView::request_menu_from_keyboard);
    auto* select_all = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), &root);
    QObject::connect(select_all, &QShortcut::activated, listbox,
                     &bot_list::BotListView::select_all);
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), &root);
    QObject::connect(find, &QShortcut::activated, listbox, &bot_list::BotListView::open_find);
}

void App::watch_bot_root() {
    new widgets::FolderWatch(
        root, {platform::to_qstring(store_.root.path())}, "seguir_pasta_dos_bots",
        [this](const QStringList&) { load_list(bot_list::BotListView::Selection::Kept); });
}

void App::accept_drops() {
    new widgets::DropTarget(
        *canvas->viewport(),
        [this](const std::vector<std::filesystem::path>& paths) { import_paths(paths); });
}

void App::make_buttons() {
    bot_list::make_command_bar(root, commands_);
}

void App::add_info_text() {
    QGraphicsScene& scene = *canvas->scene();
    shell::PanelPicture panel = take_or_run(
        panel_ahead_, [this] { return services_.build_panel(root.devicePixelRatioF()); },
        "add_info_text");
    if (panel.image.isNull()) {
        diagnostics::notice("Erro ao desenhar painel:", panel.error);
        shell::draw_panel_fallback(scene);
    } else {
        painel_img = QPixmap::fromImage(std::move(panel.image));
        auto* item = scene.addPixmap(painel_img);
        item->setPos(shell::panel_position());
        widgets::set_item_name(*item, QStringLiteral("panel"));
    }
    shell::draw_help_text(scene);
}

}  // namespace morvane::shell
