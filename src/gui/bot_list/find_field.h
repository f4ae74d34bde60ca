// The small find field that opens over the bottom of the bot list (Ctrl+F): what is typed there
// narrows the list; Escape closes it, Enter or Down goes back to the list.
#pragma once

#include <QLineEdit>

namespace morvane::bot_list {

class FindField final : public QLineEdit {
    Q_OBJECT

public:
    explicit FindField(QWidget* parent);

signals:
    void closed();       // Escape
    void to_the_list();  // Enter, Down

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

}  // namespace morvane::bot_list
