/*
 * Builds the main window and connects its buttons to the application's actions. The constructor
 * creates the canvas, then adds background, header, list, buttons and help panel in turn. Folders
 * and web pages are opened through the injected services, which get a callback that shows an error
 * box if the opening fails. The list is filled from the store.
 */
#include "shell/app.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointer>
#include <iostream>

#include "bots/bot_list_view.h"
#include "bots/command_bar.h"
#include "shell/canvas_items.h"
#include "shell/decoration.h"
#include "shell/dialogs.h"
#include "shell/guarded.h"
#include "shell/main_window_frame.h"

namespace morvane {

// The store's callback captures `this` and uses `services_` and `root`, so it must not run after
// the App is gone.
App::App(QWidget& root_window, const Settings& settings, shell::AppServices services)
    : root(root_window),
      services_(std::move(services)),
      store_(settings.APPDATA_BOTS, BOT_DATA, [this](const std::filesystem::path& folder) {
          services_.open_folder(folder,
                                report_later(QStringLiteral("Não foi possível abrir a pasta.")));
      }) {
    shell::setup_main_window(root, QString::fromLatin1(LOGO));
    // The steps below draw on `canvas->scene()`, so the canvas has to exist first.
    canvas = shell::make_canvas(root);
    // The order of building is the drawing order: background at the bottom, help panel on top.
    load_background();
    make_header();
    make_list();
    make_buttons();
    add_info_text();
}

// The callback holds copies of the text and a `QPointer`, not `this`, so it may outlive the App.
// The pointer turns null when the window is destroyed.
std::function<void()> App::report_later(const QString& error) const {
    // The report may come after the window is gone; then there is no one to tell.
    return [window = QPointer<QWidget>(&root), error] {
        shell::guarded("abrir", [&] {
            if (window) {
                shell::show_error(window, error);
            }
        });
    };
}

void App::load_background() {
    const shell::StretchedPicture picture =
        shell::load_stretched_picture(QString::fromLatin1(FUNDO), QSize(LARGURA, ALTURA));
    if (picture.status == shell::StretchedPicture::Status::Unreadable) {
        std::cout << "Erro ao carregar fundo: " << picture.error.toStdString() << std::endl;
    }
    // A status that is neither Loaded nor Unreadable ends here without a message. Either way the
    // window is built without a background.
    if (picture.status != shell::StretchedPicture::Status::Loaded) {
        return;
    }
    bg_image = picture.pixmap;
    shell::set_item_name(*canvas->scene()->addPixmap(bg_image), QStringLiteral("background"));
}

void App::make_header() {
    shell::draw_header_texts(*canvas->scene());
    shell::make_site_button(root, [this] {
        services_.open_url(services_.site,
                           report_later(QStringLiteral("Não foi possível abrir o site.")));
    });
}

void App::make_list() {
    // The window is the parent and deletes the list, so `listbox` is not freed here. It must be
    // set before `refresh_list` runs.
    listbox = new bots::BotListView(&root);
    refresh_list();
}

void App::refresh_list() {
    listbox->show_bots(store_.list().bots);
}

// The handlers are matched by position, so their order must follow what `make_command_bar`
// expects. They all have the same shape, and a swap would put an action on the wrong button.
void App::make_buttons() {
    bots::make_command_bar(root, {
                                     [this] { criar_bot(); },
                                     [this] { excluir(); },
                                     [this] { renomear(); },
                                     [this] { abrir_pasta(); },
                                     [this] { desinstalar(); },
                                     [this] { abrir_gerenciar_caves(); },
                                 });
}

void App::add_info_text() {
    QGraphicsScene& scene = *canvas->scene();
    const shell::PanelPicture panel = services_.build_panel();
    // A null image means the panel could not be drawn. The fallback takes its place, and the help
    // text comes after either one so that it lies on top.
    if (panel.image.isNull()) {
        std::cout << "Erro ao desenhar painel: " << panel.error.toStdString() << std::endl;
        shell::draw_panel_fallback(scene);
    } else {
        painel_img = QPixmap::fromImage(panel.image);
        auto* item = scene.addPixmap(painel_img);
        item->setPos(shell::panel_position());
        shell::set_item_name(*item, QStringLiteral("panel"));
    }
    shell::draw_help_text(scene);
}

}  // namespace morvane
