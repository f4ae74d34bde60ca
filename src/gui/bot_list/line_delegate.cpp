/*
 * Paints a selected line's highlight by hand, then lets the style draw the rest from a copy of the
 * option whose state no longer says selected, hovered or focused.
 */
#include "bot_list/line_delegate.h"

#include <QApplication>
#include <QPainter>

namespace morvane::bot_list {

void LineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem line = option;
    initStyleOption(&line, index);
    const bool selected = line.state.testFlag(QStyle::State_Selected);
    // The style is left only the text: no selection, hover or focus of its own.
    line.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (selected) {
        // The Active group is named outright, so the selection keeps its colours when the window
        // is inactive.
        painter->fillRect(line.rect, line.palette.brush(QPalette::Active, QPalette::Highlight));
        line.palette.setBrush(QPalette::Text,
                              line.palette.brush(QPalette::Active, QPalette::HighlightedText));
    }
    const QWidget* widget = line.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &line, painter, widget);
}

}  // namespace morvane::bot_list
