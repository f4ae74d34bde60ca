#include "widgets/flat_button.h"

#include <QPainter>

namespace morvane::widgets {

FlatButton::FlatButton(const QColor& background, QWidget* parent)
    : QPushButton(parent), background_(background) {}

void FlatButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), isDown() ? background_.darker(130) : background_);
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
        // A 1-pixel pen around QRect(0, 0, w - 1, h - 1) lies on the button's outermost pixels.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

QPushButton* make_flat_button(QWidget& parent, const QString& label, const QColor& background,
                              const QFont& font, const QRect& geometry) {
    // The label after the font, so that it is never measured in the default font.
    auto* button = new FlatButton(background, &parent);
    button->setFont(font);
    button->setText(label);
    button->setGeometry(geometry);
    return button;
}

}  // namespace morvane::widgets
