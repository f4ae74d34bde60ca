// How a line of the bot list is painted.
#pragma once

#include <QStyledItemDelegate>

namespace morvane::bot_list {

// A selected line is the list's highlight colour with its highlighted text, in every state and
// under every style: native styles (Windows') paint their own selection, hover and focus frames
// over the palette.
class LineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace morvane::bot_list
