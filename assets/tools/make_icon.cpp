// Draws the product's icon: a dark red rounded square (the site button's colour) with a white "M"
// and, under it, an orange bar (the cave button's). Drawn at every size from the same shapes, so
// that the small ones are drawn, not shrunk. Writes into the folder given:
//   logo.png                                     256 px, the window's icon
//   hicolor/<n>x<n>/apps/morvane-bot-manager.png for n = 16, 24, 32, 48, 64, 128, 256
//   morvane-bot-manager.svg                      the same shapes as a scalable picture
//   morvane-bot-manager.ico                      16 to 256 px, for the Windows program
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtEndian>
#include <iostream>
#include <vector>

namespace {

// The design, on a 256-unit square.
constexpr double kUnits = 256;
const QColor kRed(0x8b, 0x00, 0x00);
const QColor kOrange(0xff, 0x8c, 0x00);

QPainterPath letter_m() {
    const QPolygonF outline({{56, 188},
                             {56, 68},
                             {84, 68},
                             {128, 132},
                             {172, 68},
                             {200, 68},
                             {200, 188},
                             {172, 188},
                             {172, 112},
                             {128, 174},
                             {84, 112},
                             {84, 188}});
    QPainterPath m;
    m.addPolygon(outline);
    m.closeSubpath();
    return m;
}

QImage draw(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kUnits, size / kUnits);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kRed);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
    painter.setBrush(Qt::white);
    painter.drawPath(letter_m());
    painter.setBrush(kOrange);
    painter.drawRoundedRect(QRectF(56, 204, 144, 16), 8, 8);
    painter.end();
    return image;
}

const char* const kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <rect x="8" y="8" width="240" height="240" rx="48" ry="48" fill="#8b0000"/>
  <path d="M56 188 V68 H84 L128 132 L172 68 H200 V188 H172 V112 L128 174 L84 112 V188 Z" fill="#ffffff"/>
  <rect x="56" y="204" width="144" height="16" rx="8" ry="8" fill="#ff8c00"/>
</svg>
)";

QByteArray png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An .ico of PNG images, as Windows takes them since Vista; 256 is written as 0.
QByteArray ico_of(const std::vector<QImage>& images) {
    QByteArray ico;
    const auto put16 = [&](quint16 value) {
        const quint16 little = qToLittleEndian(value);
        ico.append(reinterpret_cast<const char*>(&little), 2);
    };
    const auto put32 = [&](quint32 value) {
        const quint32 little = qToLittleEndian(value);
        ico.append(reinterpret_cast<const char*>(&little), 4);
    };
    put16(0);
    put16(1);
    put16(static_cast<quint16>(images.size()));
    std::vector<QByteArray> pngs;
    for (const QImage& image : images) {
        pngs.push_back(png_of(image));
    }
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int side = images[i].width();
        ico.append(static_cast<char>(side >= 256 ? 0 : side));
        ico.append(static_cast<char>(side >= 256 ? 0 : side));
        ico.append('\0');  // no palette
        ico.append('\0');
        put16(1);   // planes
        put16(32);  // bits per pixel
        put32(static_cast<quint32>(pngs[i].size()));
        put32(offset);
        offset += static_cast<quint32>(pngs[i].size());
    }
    for (const QByteArray& png : pngs) {
        ico.append(png);
    }
    return ico;
}

bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: make_icon <output folder>\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool written = write(out + QStringLiteral("/logo.png"), png_of(draw(256))) &&
                   write(out + QStringLiteral("/morvane-bot-manager.svg"), QByteArray(kSvg));
    std::vector<QImage> for_ico;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage image = draw(size);
        written =
            written &&
            write(
                QStringLiteral("%1/hicolor/%2x%2/apps/morvane-bot-manager.png").arg(out).arg(size),
                png_of(image));
        for_ico.push_back(image);
    }
    written = written && write(out + QStringLiteral("/morvane-bot-manager.ico"), ico_of(for_ico));
    if (!written) {
        std::cerr << "could not write into " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
