// The selection a command acts on, and bot names as the boxes list them.
#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "bot_list/bot_list_view.h"

class QWidget;

namespace morvane::commands {

// The one selected bot's folder name, or nullopt after warning with `warning`.
std::optional<std::filesystem::path> single_selected(QWidget* parent,
                                                     const bot_list::BotListView& list,
                                                     const QString& warning);

// The selected bots; none after a warning that says to select one.
std::vector<std::filesystem::path> selected_or_warning(QWidget* parent,
                                                       const bot_list::BotListView& list);

// Bot names, one per line.
QString names_text(const std::vector<std::filesystem::path>& names);

}  // namespace morvane::commands
