#include "widgets/canvas_items.h"

#include <QBrush>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImageReader>

namespace morvane::widgets {

void set_item_name(QGraphicsItem& item, const QString& name) {
    item.setData(kItemNameKey, name);
}

QString item_name(const QGraphicsItem& item) {
    return item.data(kItemNameKey).toString();
}

QFont make_font(const QString& family, int points, bool bold) {
    QFont font(family, points);
    font.setBold(bold);
    // Arial Black is a black weight of its own; where the system substitutes another family,
    // asking for that weight keeps the title as heavy as it was designed.
    if (family == QStringLiteral("Arial Black")) {
        font.setWeight(QFont::Black);
    }
    return font;
}

void substitute_missing_fonts() {
    const QString arial_black = QStringLiteral("Arial Black");
    if (!QFontDatabase::hasFamily(arial_black) && QFont::substitutes(arial_black).isEmpty()) {
        QFont::insertSubstitution(arial_black, QStringLiteral("Lato"));
    }
}

void centre_item_on(QGraphicsItem& item, QPointF centre) {
    item.setPos(centre - item.boundingRect().center());
}

QGraphicsSimpleTextItem* add_centred_text(QGraphicsScene& scene, const QString& text,
                                          const QFont& font, const QColor& colour, QPointF centre) {
    auto* item = scene.addSimpleText(text, font);
    item->setBrush(colour);
    centre_item_on(*item, centre);
    return item;
}

QGraphicsView* make_canvas(QWidget& window) {
    auto* scene = new QGraphicsScene(0, 0, window.width(), window.height(), &window);
    auto* canvas = new QGraphicsView(scene, &window);
    canvas->setObjectName(QStringLiteral("canvas"));
    canvas->setFrameShape(QFrame::NoFrame);
    canvas->setFocusPolicy(Qt::NoFocus);
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // No antialiasing of shapes: 1-pixel outlines and lines stay crisp on whole pixels.
    canvas->setRenderHints(QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    canvas->setGeometry(0, 0, window.width(), window.height());
    return canvas;
}

StretchedPicture load_stretched_picture(const QString& file, QSize size) {
    if (!QFileInfo(file).isFile()) {
        return {};
    }
    QImageReader reader(file);
    // The JPEG decoder scales while it decodes, so the whole picture is never held at full size.
    reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull()) {
        return {StretchedPicture::Status::Unreadable, {}, reader.errorString()};
    }
    if (image.size() != size) {
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return {StretchedPicture::Status::Loaded, QPixmap::fromImage(std::move(image)), {}};
}

}  // namespace morvane::widgets
