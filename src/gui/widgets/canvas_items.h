// Canvas helpers shared by the main window and the cave window: fonts, centred texts, items
// that answer a left press, and pictures stretched to a size.
#pragma once

#include <QFont>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPixmap>
#include <functional>
#include <utility>

class QGraphicsScene;
class QGraphicsView;
class QWidget;

namespace morvane::widgets {

// Canvas items carry a name under this key, so that tests and handlers can find them.
inline constexpr int kItemNameKey = 0;
void set_item_name(QGraphicsItem& item, const QString& name);
QString item_name(const QGraphicsItem& item);

// A borderless canvas without focus frame or scroll bars, covering the whole (fixed-size) window,
// with a scene of the same size.
QGraphicsView* make_canvas(QWidget& window);

QFont make_font(const QString& family, int points, bool bold = false);

// Whether "Arial Black" is installed. The first question to the font database fills it, the
// longest step of a start; the database answers on any thread.
bool header_font_installed();
// Where "Arial Black" itself is missing (every Linux machine), a real black (900) sans stands in
// for it, so that the headers are a heavy face rather than whatever bold the system picks.
// On the GUI thread, before the first header text.
void substitute_missing_fonts(bool header_font_is_installed);

// The text item is placed so that the middle of its bounding box lies on `centre`.
QGraphicsSimpleTextItem* add_centred_text(QGraphicsScene& scene, const QString& text,
                                          const QFont& font, const QColor& colour, QPointF centre);

void centre_item_on(QGraphicsItem& item, QPointF centre);

// A canvas item that runs an action on a press of the left button and keeps the press from the
// items below it; other buttons pass through.
template <typename Item>
class Pressable : public Item {
public:
    using Item::Item;

    void set_on_press(std::function<void()> action) { on_press_ = std::move(action); }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && on_press_) {
            event->accept();
            on_press_();
            return;
        }
        Item::mousePressEvent(event);
    }

private:
    std::function<void()> on_press_;
};

using PressableRect = Pressable<QGraphicsRectItem>;
using PressableText = Pressable<QGraphicsSimpleTextItem>;

// A picture file decoded and stretched to exactly `size`, without keeping its aspect ratio.
enum class PictureStatus { Loaded, Absent, Unreadable };
struct StretchedPicture {
    PictureStatus status = PictureStatus::Absent;
    QPixmap pixmap;
    QString error;
};
StretchedPicture load_stretched_picture(const QString& file, QSize size);

// The same in two steps: the decoding may run on any thread; a pixmap is made on the GUI
// thread only.
struct StretchedImage {
    PictureStatus status = PictureStatus::Absent;
    QImage image;
    QString error;
};
StretchedImage read_stretched_image(const QString& file, QSize size);
StretchedPicture to_picture(StretchedImage read);

}  // namespace morvane::widgets
