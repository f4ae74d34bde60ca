// The bot list's lines as a model over the listing itself: each bot's folder name and place, its
// label made when asked, no item object per line: 100,000 bots cost the listing and little more.
#pragma once

#include <QAbstractListModel>
#include <vector>

#include "bots/bot_root.h"

namespace morvane::bot_list {

class BotLines final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Every line replaced by `bots`, in their order; the lines there were are given back.
    std::vector<bots::BotEntry> replace(std::vector<bots::BotEntry> bots);

    const std::vector<bots::BotEntry>& bots() const { return bots_; }
    // The folder's exact native name on line `row`.
    const std::filesystem::path::string_type& name(int row) const {
        return bots_[static_cast<std::size_t>(row)].name;
    }

private:
    std::vector<bots::BotEntry> bots_;
};

}  // namespace morvane::bot_list
