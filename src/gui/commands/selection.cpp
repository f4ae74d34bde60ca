#include "commands/selection.h"

#include <QStringList>

#include "platform/path_text.h"
#include "widgets/dialogs.h"

namespace morvane::commands {

namespace fs = std::filesystem;

std::optional<fs::path> single_selected(QWidget* parent, const bot_list::BotListView& list,
                                        const QString& warning) {
    std::vector<fs::path> names = list.selected_names();
    if (names.size() != 1) {
        widgets::show_warning(parent, warning);
        return std::nullopt;
    }
    return std::move(names.front());
}

std::vector<fs::path> selected_or_warning(QWidget* parent, const bot_list::BotListView& list) {
    std::vector<fs::path> names = list.selected_names();
    if (names.empty()) {
        widgets::show_warning(parent, QStringLiteral("Selecione ao menos um bot."));
    }
    return names;
}

QString names_text(const std::vector<fs::path>& names) {
    QStringList lines;
    for (const fs::path& name : names) {
        lines.append(platform::to_qstring(name));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace morvane::commands
