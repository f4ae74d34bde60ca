#include "widgets/canvas_items.h"

#include <QBrush>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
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

bool header_font_installed() {
    return QFontDatabase::hasFamily(QStringLiteral("Arial Black"));
}

void substitute_missing_fonts(bool header_font_is_installed) {
    const QString arial_black = QStringLiteral("Arial Black");
    if (!header_font_is_installed && QFont::substitutes(arial_black).isEmpty()) {
        QFont::insertSubstitution(arial_black, QStringLiteral("Lato"));
    }
}

void centre_item_on(QGraphicsItem& item, QPointF centre) {
    item.setPos(centre - item.boundingRect().center());
}

QGraphicsSimpleTextItem* add_centred_text(QGraphicsScene& scene, const QString& text,
                                          const QFont& font, const QColor& colour, QPointF centre) {
    // The font before the text: a text laid out first in the default font would load that font
    // as well, only to lay the text out again.
    auto* item = new QGraphicsSimpleTextItem;
    item->setFont(font);
    item->setText(text);
    item->setBrush(colour);
    scene.addItem(item);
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

StretchedImage read_stretched_image(const QString& file, QSize size) {
    if (!QFileInfo(file).isFile()) {
        return {};
    }
    QImageReader reader(file);
    // The JPEG decoder scales while it decodes, so the whole picture is never held at full size.
    reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull()) {
        return {PictureStatus::Unreadable, {}, reader.errorString()};
    }
    if (image.size() != size) {
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return {PictureStatus::Loaded, std::move(image), {}};
}

StretchedPicture to_picture(StretchedImage read) {
    if (read.status != PictureStatus::Loaded) {
        return {read.status, {}, std::move(read.error)};
    }
    return {PictureStatus::Loaded, QPixmap::fromImage(std::move(read.image)), {}};
}

StretchedPicture load_stretched_picture(const QString& file, QSize size) {
    return to_picture(read_stretched_image(file, size));
}

}  // namespace morvane::widgets
