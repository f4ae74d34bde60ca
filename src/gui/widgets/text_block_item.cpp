/*
 * Breaks the text into lines once, in the constructor; paint() only draws them.
 */
#include "widgets/text_block_item.h"

#include <QPainter>
#include <QTextOption>

namespace morvane::widgets {

// QTextLayout takes one paragraph and breaks it at a line separator, not at "\n", hence the swap
// that text() undoes.
TextBlockItem::TextBlockItem(const QString& text, const QFont& font, const QColor& colour,
                             qreal width)
    : layout_(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font),
      colour_(colour),
      width_(width) {
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout_.setTextOption(option);
    layout_.setCacheEnabled(true);  // the shaped glyphs are kept for every repaint
    qreal height = 0;
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        line.setLineWidth(width_);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout_.endLayout();
    bounds_ = QRectF(0, 0, width_, height);
}

QString TextBlockItem::text() const {
    return QString(layout_.text()).replace(QChar::LineSeparator, QLatin1Char('\n'));
}

void TextBlockItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/,
                          QWidget* /*widget*/) {
    painter->setPen(colour_);
    layout_.draw(painter, QPointF(0, 0));
}

}  // namespace morvane::widgets
