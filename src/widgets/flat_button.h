// A push button in one flat colour with white text, as the window's buttons are drawn.
#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QRect>

namespace morvane::widgets {

QPushButton* make_flat_button(QWidget& parent, const QString& label, const QColor& background,
                              const QFont& font, const QRect& geometry);

}  // namespace morvane::widgets
