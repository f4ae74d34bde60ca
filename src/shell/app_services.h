// What the main window hands to the world outside the tool; tests put recorders in their place.
#pragma once

#include <QUrl>
#include <functional>

#include "bots/bot_store.h"
#include "shell/decoration.h"

namespace morvane::shell {

struct AppServices {
    bots::BotStore::FolderOpener open_folder;
    std::function<void(const QUrl&)> open_url;
    std::function<PanelPicture()> build_panel;
    QUrl site;

    // The system's file browser and web browser, the real panel and the publisher's site.
    static AppServices system();
};

}  // namespace morvane::shell
