#include "widgets/flat_button.h"

namespace morvane::widgets {

QPushButton* make_flat_button(QWidget& parent, const QString& label, const QColor& background,
                              const QFont& font, const QRect& geometry) {
    // The label after the font, so that it is never measured in the default font.
    auto* button = new QPushButton(&parent);
    button->setFont(font);
    // A style sheet, since the native styles ignore the palette's button colour; the font is
    // set apart so that the sheet does not override it.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; border: none; }"
                       "QPushButton:pressed { background-color: %2; }"
                       "QPushButton:focus { border: 1px solid white; }")
            .arg(background.name(), background.darker(130).name()));
    button->setText(label);
    button->setGeometry(geometry);
    return button;
}

}  // namespace morvane::widgets
