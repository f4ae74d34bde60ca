#include "bot_list/find_field.h"

#include <QKeyEvent>

namespace morvane::bot_list {

FindField::FindField(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("find_field"));
    setPlaceholderText(QStringLiteral("Procurar bot pelo nome"));
    setAccessibleName(QStringLiteral("Procurar bot"));
    setClearButtonEnabled(true);
    hide();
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
