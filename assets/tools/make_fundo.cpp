// Paints the main window's background picture, fundo.jpeg: a dark cave mouth under a night sky,
// dark enough for white and yellow text to read on it. Painted on the 720 x 1280 design grid,
// saved at the 468 x 832 the window shows; with "2", fundo@2x.jpeg for screens at twice the
// density, painted straight at 936 x 1664 so that no pixel of it is an enlarged one.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <iostream>
#include <string>

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 1280;

void paint_sky(QPainter& painter) {
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0.0, QColor(0x0d, 0x10, 0x24));
    sky.setColorAt(0.45, QColor(0x1a, 0x12, 0x2e));
    sky.setColorAt(1.0, QColor(0x07, 0x06, 0x0a));
    painter.fillRect(0, 0, kWidth, kHeight, sky);

    QRandomGenerator stars(720 * 1280);  // fixed seed: the same picture at every run
    for (int i = 0; i < 160; ++i) {
        const QPointF where(stars.bounded(kWidth), stars.bounded(kHeight / 2));
        const int light = 120 + stars.bounded(100);
        painter.setPen(QColor(light, light, light + 20, 90 + stars.bounded(120)));
        painter.drawPoint(where);
    }
    QRadialGradient glow(kWidth / 2.0, 90, 260);
    glow.setColorAt(0.0, QColor(0x8b, 0x1a, 0x1a, 110));
    glow.setColorAt(1.0, QColor(0x8b, 0x1a, 0x1a, 0));
    painter.fillRect(0, 0, kWidth, 400, glow);
}

QPainterPath ridge(double base, double height, int teeth, quint32 seed) {
    QRandomGenerator shape(seed);
    QPainterPath path(QPointF(0, kHeight));
    path.lineTo(0, base);
    for (int i = 1; i <= teeth; ++i) {
        const double x = kWidth * i / double(teeth);
        const double peak = base - height * (0.3 + shape.generateDouble() * 0.7);
        path.quadTo(x - kWidth / (2.0 * teeth), peak, x,
                    base - height * shape.generateDouble() * 0.3);
    }
    path.lineTo(kWidth, kHeight);
    path.closeSubpath();
    return path;
}

void paint_mountains(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1c, 0x17, 0x2b));
    painter.drawPath(ridge(560, 220, 5, 7));
    painter.setBrush(QColor(0x13, 0x10, 0x1d));
    painter.drawPath(ridge(760, 260, 4, 11));
    // The cave mouth, with a faint warm light deep inside.
    QPainterPath mouth;
    mouth.moveTo(250, 1280);
    mouth.cubicTo(250, 940, 470, 940, 470, 1280);
    QRadialGradient inside(360, 1200, 220);
    inside.setColorAt(0.0, QColor(0x5a, 0x2a, 0x0a));
    inside.setColorAt(1.0, QColor(0x05, 0x04, 0x06));
    painter.setBrush(inside);
    painter.drawPath(mouth);
    painter.setBrush(QColor(0x0a, 0x08, 0x0f));
    painter.drawPath(ridge(1120, 120, 7, 23));
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    const bool twice = argc == 3 && std::string(argv[2]) == "2";
    if (argc != 2 && !twice) {
        std::cerr << "uso: make_fundo SAIDA.jpeg [2]" << std::endl;
        return 2;
    }
    if (twice) {
        constexpr int kShownWidth = 468 * 2;
        constexpr int kShownHeight = 832 * 2;
        QImage picture(kShownWidth, kShownHeight, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(kShownWidth / double(kWidth), kShownHeight / double(kHeight));
        paint_sky(painter);
        paint_mountains(painter);
        painter.end();
        return picture.save(QString::fromLocal8Bit(argv[1]), "JPEG", 88) ? 0 : 1;
    }
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_sky(painter);
    paint_mountains(painter);
    painter.end();
    // Saved at the size the window shows it, so that start-up decodes no more pixels than it draws.
    const QImage shown = picture.scaled(468, 832, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return shown.save(QString::fromLocal8Bit(argv[1]), "JPEG", 88) ? 0 : 1;
}
