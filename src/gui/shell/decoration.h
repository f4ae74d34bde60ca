// The main window's look: background, header, site button, and the help panel with its text.
#pragma once

#include <QImage>
#include <QStringList>
#include <QUrl>
#include <functional>

class QGraphicsScene;
class QPushButton;
class QWidget;

namespace morvane::widgets {
class TextBlockItem;
}

namespace morvane::shell {

// The help text, line by line; the empty lines and line 8's two leading spaces belong to it.
const QStringList& help_text_lines();

struct PanelPicture {
    QImage image;   // null when the picture could not be built
    QString error;  // why, then
};

// The translucent rounded card behind the help text, drawn at the device's pixels: its corner and
// its outline (as many device pixels wide on every side) are as sharp at 150 % as at 100 %.
PanelPicture build_help_panel(qreal device_pixel_ratio = 1.0);

void draw_header_texts(QGraphicsScene& scene);

// "Visitar Site", placed by its top edge's midpoint; runs `open_site` when clicked.
QPushButton* make_site_button(QWidget& window, std::function<void()> open_site);

// The panel's top-left corner in the main window.
QPoint panel_position();

// The opaque black rectangle that stands in for a panel picture that could not be built.
void draw_panel_fallback(QGraphicsScene& scene);

widgets::TextBlockItem* draw_help_text(QGraphicsScene& scene);

}  // namespace morvane::shell
