// The application: the main window with its canvas, bot list and command bar.
#pragma once

#include <QPixmap>
#include <functional>

#include "bots/bot_store.h"
#include "settings.h"
#include "shell/app_services.h"

class QGraphicsView;
class QWidget;

namespace morvane::bots {
class BotListView;
}

namespace morvane {

class App {
public:
    // Builds everything on `root`, which must outlive the App.
    App(QWidget& root, const Settings& settings, shell::AppServices services);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void load_background();
    void make_header();
    void make_list();
    void refresh_list();
    void make_buttons();
    void add_info_text();

    void criar_bot();
    void excluir();
    void renomear();
    void abrir_pasta();
    void desinstalar();
    void abrir_gerenciar_caves();

private:
    // An error box for a helper program that could not open what the user asked for.
    std::function<void()> report_later(const QString& error) const;

    QWidget& root;
    QGraphicsView* canvas = nullptr;
    QPixmap bg_image;
    bots::BotListView* listbox = nullptr;
    QPixmap painel_img;

    shell::AppServices services_;
    bots::BotStore store_;
};

}  // namespace morvane
