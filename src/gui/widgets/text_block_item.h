// A block of plain text on a canvas, laid out once: its lines wrapped at a width and centred in
// it. Lighter than a text document, which also brings an editor's cursor and a layout in the
// default font.
#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QTextLayout>

namespace morvane::widgets {

class TextBlockItem : public QGraphicsItem {
public:
    enum { Type = UserType + 1 };

    // "\n" ends a line; an empty line keeps its height.
    TextBlockItem(const QString& text, const QFont& font, const QColor& colour, qreal width);

    QString text() const;
    QFont font() const { return layout_.font(); }
    QColor colour() const { return colour_; }
    qreal width() const { return width_; }
    Qt::Alignment alignment() const { return layout_.textOption().alignment(); }
    int lineCount() const { return layout_.lineCount(); }

    int type() const override { return Type; }
    QRectF boundingRect() const override { return bounds_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QTextLayout layout_;
    QColor colour_;
    qreal width_;
    QRectF bounds_;
};

}  // namespace morvane::widgets
