#include "bot_list/bot_lines.h"

namespace morvane::bot_list {

int BotLines::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(bots_.size());
}

QVariant BotLines::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    return bots_[static_cast<std::size_t>(index.row())].label();
}

std::vector<bots::BotEntry> BotLines::replace(std::vector<bots::BotEntry> bots) {
    beginResetModel();
    std::swap(bots_, bots);
    endResetModel();
    return bots;
}

}  // namespace morvane::bot_list
