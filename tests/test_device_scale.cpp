// The main window on a screen above 100 % (QT_SCALE_FACTOR, set by the test's registration):
// the background and the help panel are drawn at the device's pixels, never enlarged from the
// 100 % pictures.
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QPainter>
#include <QtTest>
#include <algorithm>
#include <cmath>

#include "app_fixture.h"

using namespace morvane;
using namespace morvane::testing;

class TestDeviceScale : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    qreal ratio = 1;

    // A picture whose every pixel differs from its neighbours: enlarged from anything smaller, a
    // crop of it could not come out again.
    void write_fine_picture(const char* name, QSize size) {
        QImage picture(size, QImage::Format_RGB32);
        QPainter painter(&picture);
        for (int y = 0; y < size.height(); y += 8) {
            for (int x = 0; x < size.width(); x += 8) {
                painter.fillRect(x, y, 8, 8,
                                 ((x + y) / 8) % 2 ? QColor(200, 40, 40) : QColor(20, 20, 160));
            }
        }
        painter.end();
        QVERIFY(
            picture.save(QString::fromStdString(fixture->tree.path(name).string()), "JPEG", 100));
    }
    QGraphicsPixmapItem& pixmap_named(const QString& name) const {
        auto* item =
            qgraphicsitem_cast<QGraphicsPixmapItem*>(item_named(*fixture->canvas().scene(), name));
        if (item == nullptr) {
            qFatal("no picture %s", qPrintable(name));
        }
        return *item;
    }

private slots:
    void initTestCase() {
        ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        QVERIFY2(ratio > 1, "run with QT_SCALE_FACTOR above 1");
    }
    void init() {
        fixture = std::make_unique<AppFixture>();
        write_fine_picture("fundo.jpeg", QSize(468, 832));
        write_fine_picture("fundo@2x.jpeg", QSize(936, 1664));
        fixture->start();
    }
    void cleanup() { fixture.reset(); }

    void the_background_is_the_sharp_picture_at_device_size() {
        const QPixmap& background = pixmap_named("background").pixmap();
        const QSize device(qRound(468 * ratio), qRound(832 * ratio));
        QCOMPARE(background.size(), device);
        QCOMPARE(background.devicePixelRatio(), ratio);
        if (ratio != 2) {
            return;  // decoded scaled: no file to compare pixel by pixel
        }
        // On screen, pixel for pixel: a corner of the window where only the background shows.
        const QImage shot = fixture->canvas().grab(QRect(0, 0, 20, 20)).toImage();
        const QImage sharp(QString::fromStdString(fixture->tree.path("fundo@2x.jpeg").string()));
        QCOMPARE(shot.size(), QSize(40, 40));
        QCOMPARE(shot.convertToFormat(QImage::Format_RGB32),
                 sharp.copy(0, 0, 40, 40).convertToFormat(QImage::Format_RGB32));
    }

    void the_panel_is_built_at_device_size() {
        const QGraphicsPixmapItem& panel = pixmap_named("panel");
        QCOMPARE(panel.pixmap().size(), QSize(qRound(420 * ratio), qRound(180 * ratio)));
        QCOMPARE(panel.boundingRect().size(), QSizeF(420, 180));
        // Drawn pixel for pixel: the outline's top row at the panel's middle is the outline's
        // colour over the background, and the row below it already the fill's.
        const QPoint top(24 + 210, 621);
        const QImage shot = fixture->canvas().grab(QRect(top, QSize(1, 2))).toImage();
        const int outline = std::max(1, static_cast<int>(ratio));
        const QColor line = shot.pixelColor(0, 0);
        const QColor fill = shot.pixelColor(0, outline);
        QVERIFY2(line.red() < fill.red() || line.blue() < fill.blue(),
                 qPrintable(line.name() + " " + fill.name()));
    }
};

QTEST_MAIN(TestDeviceScale)
#include "test_device_scale.moc"
