// A push button in one flat colour with white text, as the window's buttons are drawn.
#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QRect>

namespace morvane::widgets {

// Drawn by the button itself: the native styles ignore the palette's button colour, and a style
// sheet per button costs each start a style sheet parser and a rule set per button.
class FlatButton : public QPushButton {
public:
    FlatButton(const QColor& background, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
};

QPushButton* make_flat_button(QWidget& parent, const QString& label, const QColor& background,
                              const QFont& font, const QRect& geometry);

}  // namespace morvane::widgets
