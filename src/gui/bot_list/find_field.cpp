#include "bot_list/find_field.h"

#include <QKeyEvent>
#include <QPalette>

namespace morvane::bot_list {

FindField::FindField(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("find_field"));
    // Black on white, whatever the list's dark colours around it: Windows' style draws a
    // field's ground itself, white, where the list's white text would not show. Each colour is
    // set, so that the list's own, given to the frame after this field is made, never reaches it.
    QPalette colours = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, Qt::white);
        colours.setColor(group, QPalette::Text, Qt::black);
        colours.setColor(group, QPalette::PlaceholderText, QColor(0x70, 0x70, 0x70));
    }
    setPalette(colours);
    setPlaceholderText(QStringLiteral("Procurar bot pelo nome"));
    setAccessibleName(QStringLiteral("Procurar bot"));
    hide();
}

void FindField::showEvent(QShowEvent* event) {
    // The clear button's icon is looked up in the system's icon theme, which costs the start a
    // frame's time: it comes with the field's first showing instead.
    if (!isClearButtonEnabled()) {
        setClearButtonEnabled(true);
    }
    QLineEdit::showEvent(event);
}

void FindField::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            emit closed();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
            emit to_the_list();
            return;
        default:
            QLineEdit::keyPressEvent(event);
    }
}

}  // namespace morvane::bot_list
