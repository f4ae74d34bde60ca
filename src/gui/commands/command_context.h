// What every family of commands works in: the main window its boxes belong to, the bot list whose
// selection it acts on, the settings that name the assets, and what the window does after a
// command (the list read again, the records tidied).
#pragma once

#include <QWidget>
#include <functional>

#include "bot_list/bot_list_view.h"
#include "settings.h"

namespace morvane::commands {

struct CommandContext {
    QWidget& window;
    // The list, which the window makes after its commands: asked for when a command runs.
    std::function<bot_list::BotListView&()> list;
    const Settings& settings;
    std::function<void()> refresh_list;
    // After a command that may leave versions no bot refers to any more.
    std::function<void()> tidy_ledger;

    // What the command's boxes belong to.
    QWidget* parent() const { return &window; }
};

}  // namespace morvane::commands
