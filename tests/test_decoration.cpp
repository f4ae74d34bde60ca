// The main window's look, rendered offscreen: background, header, site button, help panel.
#include <QFontDatabase>
#include <QFontInfo>
#include <QGraphicsItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QPainter>
#include <QtTest>
#include <iostream>

#include "app_fixture.h"
#include "dialog_answerer.h"
#include "shell/decoration.h"
#include "shell/screen_fit.h"
#include "widgets/canvas_items.h"
#include "widgets/text_block_item.h"

using namespace morvane;
using namespace morvane::testing;

namespace {

// The three channels differ, so a picture with swapped channels would not pass for this colour.
const QColor kBackground(40, 80, 120);

// Compares channel by channel instead of exactly, because the background goes through JPEG, which
// may shift a value slightly even at quality 100. Alpha is ignored.
bool near(const QColor& a, const QColor& b, int tolerance = 4) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The colour that results from painting black with this alpha over `under`: black adds nothing, so
// each channel keeps (255 - alpha) / 255 of its value, rounded down. For kBackground, alpha 170
// gives (13, 26, 40) and alpha 220 gives (5, 10, 16).
QColor blended(const QColor& under, int alpha) {
    const auto channel = [alpha](int value) { return value * (255 - alpha) / 255; };
    return QColor(channel(under.red()), channel(under.green()), channel(under.blue()));
}

// Looks for one nearly white pixel in the square of side 2 * radius + 1 around centre, both edges
// included. This shows that white text was drawn there without tying the test to the shape of a
// glyph. The square has to lie inside the image.
bool has_white_near(const QImage& image, QPoint centre, int radius) {
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y) {
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            // Tolerance 40 accepts channels from 215 up, so antialiased text counts as white too.
            if (near(image.pixelColor(x, y), Qt::white, 40)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Each test follows the same path: put files in the fixture's tree or change its services, call
// start(), then examine the scene's items by name or grab the root widget as an image. Preparation
// must come before start(), since the window takes its background and panel from it there. The
// tests of the help panel, the text block and the window fit call those units directly and never
// start the application.
class TestDecoration : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;

    // Call it before fixture->start(). A QVERIFY that fails here marks the test as failed but
    // returns only from this helper, so the calling test still goes on.
    void write_background(QSize size) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(kBackground);
        QVERIFY(picture.save(QString::fromStdString(fixture->tree.path("fundo.jpeg").string()),
                             "JPEG", 100));
    }
    QGraphicsScene& scene() const { return *fixture->canvas().scene(); }
    QGraphicsItem* item_named(const QString& name) const {
        // The qualification is needed: the member hides the free function of the same name, which
        // takes the scene as well.
        return testing::item_named(scene(), name);
    }
    QStringList drawing_order() const {
        QStringList names;
        // Ascending order lists the bottom item first, so the names come out in the order they are
        // painted.
        for (const QGraphicsItem* item : scene().items(Qt::AscendingOrder)) {
            names.append(widgets::item_name(*item));
        }
        return names;
    }

private slots:
    // Qt Test calls init() and cleanup() around every test function and every data row, so files,
    // services and recorded URLs never carry over from one case to the next.
    void init() { fixture = std::make_unique<AppFixture>(); }
    void cleanup() { fixture.reset(); }

    void rendered_window() {
        write_background(QSize(100, 50));  // any shape fills the window
        // The capture has to exist before start(), or messages printed during startup would be
        // missed.
        const StreamCapture out(std::cout);
        fixture->start();
        QCOMPARE(out.text(), std::string());
        const QImage shot = fixture->root().grab().toImage();
        // The shot is measured in device pixels, so this size also establishes that a scene
        // coordinate and a pixel of the shot coincide, which the positions below rely on.
        QCOMPARE(shot.size(), QSize(468, 832));
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(467, 0), QPoint(0, 831), QPoint(467, 831)}) {
            QVERIFY2(near(shot.pixelColor(corner), kBackground),
                     qPrintable(shot.pixelColor(corner).name()));
        }
        // Inside the panel, left of the widest help line (which starts at x 44).
        QVERIFY2(near(shot.pixelColor(30, 711), blended(kBackground, 170)),
                 qPrintable(shot.pixelColor(30, 711).name()));
        // The panel covers x 24 to 443 and y 621 to 800, so x 24 on its middle row, 621 + 90 =
        // 711, is the outline, darker than the fill beside it.
        QVERIFY(near(shot.pixelColor(24, 711), blended(kBackground, 220)));
        QVERIFY(near(shot.pixelColor(24, 621), kBackground));  // outside the rounded corner
        QVERIFY(near(shot.pixelColor(23, 711), kBackground));
        QVERIFY(near(shot.pixelColor(30, 805), kBackground));  // below the panel
        // The centres of the title and of the version, the same points header_texts() checks on
        // the items.
        QVERIFY(has_white_near(shot, QPoint(234, 39), 6));
        QVERIFY(has_white_near(shot, QPoint(436, 19), 4));
        // Bottom to top: the background must come first and the help text after the panel, or one
        // would cover the other.
        QCOMPARE(drawing_order(),
                 QStringList({"background", "title", "version", "panel", "help_text"}));
    }

    void header_texts() {
        fixture->start();
        const auto* title = static_cast<QGraphicsSimpleTextItem*>(item_named("title"));
        const auto* version = static_cast<QGraphicsSimpleTextItem*>(item_named("version"));
        QCOMPARE(title->text(), QString("MORVANE BOT MANAGER"));
        // QFont::family() gives the family asked for, not the one found, so this holds on a
        // machine without the font as well.
        QCOMPARE(title->font().family(), QString("Arial Black"));
        QCOMPARE(title->font().pointSize(), 14);
        QCOMPARE(title->sceneBoundingRect().center(), QPointF(234, 39));
        QCOMPARE(title->brush().color(), QColor("white"));
        QCOMPARE(version->text(), QString("v1.0"));
        QCOMPARE(version->font().family(), QString("Arial"));
        QCOMPARE(version->font().pointSize(), 7);
        QCOMPARE(version->sceneBoundingRect().center(), QPointF(436, 19));
        QCOMPARE(version->brush().color(), QColor("white"));
    }

    void site_button_opens_the_site_only() {
        // The callback changes the services before the window is built from them.
        fixture->start([](shell::AppServices& services) {
            services.site = QUrl("https://publisher.example/morvane");
        });
        DialogAnswerer answerer;
        QTest::mouseClick(&fixture->button("visitar_site"), Qt::LeftButton);
        QCOMPARE(fixture->opened_urls,
                 std::vector<QUrl>{QUrl("https://publisher.example/morvane")});
        // A successful opening shows no dialog.
        QVERIFY(answerer.seen().empty());
    }

    void help_text() {
        fixture->start();
        const auto* text = qgraphicsitem_cast<widgets::TextBlockItem*>(item_named("help_text"));
        // The cast gives null both for a missing item and for one of another type.
        QVERIFY(text != nullptr);
        QCOMPARE(text->text().split('\n'),
                 QStringList({
                     "Facilite a administração dos seus bots:",
                     "",
                     "• Criar Bot → Cria uma nova pasta baseada no modelo 'bot_data'.",
                     "• Renomear Bot → Altera o nome do bot selecionado.",
                     "• Excluir Bot → Remove o bot escolhido.",
                     "• Abrir Pasta → Abre a pasta do bot no explorador de arquivos.",
                     "• Gerenciar Caves → Adiciona ou remove arquivos .CFG",
                     "  na pasta 'cavebot_configs' do bot.",
                     "",
                     "💡 Dica: Para selecionar mais de um bot, mantenha CTRL pressionado.",
                 }));
        // Ten lines at least, the empty ones included; the long ones may wrap.
        QVERIFY2(text->lineCount() >= 10, qPrintable(QString::number(text->lineCount())));
        // The panel's 420 less 20 on either side, which puts the block's left edge at 234 - 190 =
        // 44.
        QCOMPARE(text->width(), 380.0);
        QCOMPARE(text->boundingRect().width(), 380.0);
        QCOMPARE(text->alignment(), Qt::AlignHCenter);
        QCOMPARE(text->font().family(), QString("Arial"));
        QCOMPARE(text->font().pointSize(), 9);
        QVERIFY(text->font().bold());
        QCOMPARE(text->colour(), QColor("yellow"));
        // Centred on the panel's middle, so a taller block would extend equally both ways.
        QCOMPARE(text->sceneBoundingRect().center(), QPointF(234, 711));
    }

    void help_text_lines_are_centred_and_keep_their_spaces() {
        const QFont font("Arial", 9, QFont::Bold);
        widgets::TextBlockItem block("ab\n\n  cd", font, Qt::yellow, 200);
        QCOMPARE(block.lineCount(), 3);
        // The empty line keeps the height of a line.
        QVERIFY(block.boundingRect().height() >= 3 * QFontMetricsF(font).height() - 1);
        // The extra row makes room for the fraction that int() cuts off the height.
        QImage image(200, int(block.boundingRect().height()) + 1, QImage::Format_ARGB32);
        // On a transparent ground any alpha above 0 is ink, whatever its colour.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        block.paint(&painter, nullptr, nullptr);
        painter.end();
        // Finds the leftmost and rightmost inked columns in rows top to bottom - 1. Without ink it
        // returns the starting values, (200, -1) here, so a right edge of -1 means a blank band.
        const auto inked = [&](int top, int bottom) {
            int left = image.width(), right = -1;
            for (int y = top; y < bottom; ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (qAlpha(image.pixel(x, y)) > 0) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            return std::pair(left, right);
        };
        const int line = int(block.boundingRect().height() / 3);
        const auto [first_left, first_right] = inked(0, line);
        // Needed before the centring check, which a blank line would pass: 200 - (199 - (-1)) is
        // 0.
        QVERIFY(first_right > 0);
        // Centred: as much room on either side, within a pixel of rounding.
        QVERIFY2(std::abs(first_left - (199 - first_right)) <= 2,
                 qPrintable(QString("%1..%2").arg(first_left).arg(first_right)));
        const auto [empty_left, empty_right] = inked(line, 2 * line);
        QCOMPARE(empty_right, -1);
        // "  cd": the two spaces count, so its ink sits right of the centre of "cd" alone.
        const auto [third_left, third_right] = inked(2 * line, image.height());
        QVERIFY(third_right > 0);
        // Ink centred in columns 0 to 199 has edges that add up to about 199. The leading spaces
        // push "cd" right by half their joint width, which raises both edges and so the sum;
        // dropped spaces would leave it near 199.
        QVERIFY2(third_left + third_right > 199 + 2,
                 qPrintable(QString("%1..%2").arg(third_left).arg(third_right)));
    }

    void panel_picture_as_built() {
        const shell::PanelPicture panel = shell::build_help_panel();
        QCOMPARE(panel.image.size(), QSize(420, 180));
        QCOMPARE(panel.image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(panel.image.pixelColor(419, 179).alpha(), 0);
        // Exactly 220: the outline replaces the fill. Painted over the 170 of the fill it would
        // come to about 243.
        QCOMPARE(panel.image.pixelColor(210, 0), QColor(0, 0, 0, 220));
        QCOMPARE(panel.image.pixelColor(419, 90), QColor(0, 0, 0, 220));
        QCOMPARE(panel.image.pixelColor(210, 179), QColor(0, 0, 0, 220));
        QCOMPARE(panel.image.pixelColor(210, 90), QColor(0, 0, 0, 170));
        QCOMPARE(panel.image.pixelColor(1, 90), QColor(0, 0, 0, 170));
    }

    // At every scale the panel is built at device pixels, with an outline of whole device pixels
    // that is as wide on all four sides.
    void panel_outline_even_at_every_scale_data() {
        // Qt Test pairs this function with the test by the _data suffix and runs the test once per
        // row. The column names and types must match the QFETCH lines there.
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("device_size");
        QTest::addColumn<int>("outline");
        QTest::newRow("100 %") << 1.0 << QSize(420, 180) << 1;
        // 420 * 1.25 = 525 and 180 * 1.25 = 225. The outline takes the whole part of the ratio in
        // these rows: 1.25 and 1.5 still give one pixel.
        QTest::newRow("125 %") << 1.25 << QSize(525, 225) << 1;
        QTest::newRow("150 %") << 1.5 << QSize(630, 270) << 1;
        QTest::newRow("200 %") << 2.0 << QSize(840, 360) << 2;
    }
    void panel_outline_even_at_every_scale() {
        QFETCH(qreal, ratio);
        QFETCH(QSize, device_size);
        QFETCH(int, outline);
        const QImage image = shell::build_help_panel(ratio).image;
        QCOMPARE(image.size(), device_size);
        QCOMPARE(image.devicePixelRatio(), ratio);
        const QColor line(0, 0, 0, 220);
        const QColor fill(0, 0, 0, 170);
        const int w = image.width();
        const int h = image.height();
        // Inward from each edge's middle: `outline` pixels of the line, then the fill.
        const QList<std::function<QColor(int)>> inward = {
            [&](int i) { return image.pixelColor(i, h / 2); },
            [&](int i) { return image.pixelColor(w - 1 - i, h / 2); },
            [&](int i) { return image.pixelColor(w / 2, i); },
            [&](int i) { return image.pixelColor(w / 2, h - 1 - i); },
        };
        for (const auto& pixel : inward) {
            for (int i = 0; i < outline; ++i) {
                QCOMPARE(pixel(i), line);
            }
            // The first pixel past the outline must already be pure fill, with no blended pixel
            // between. At 200 % pixels 0 and 1 are line and pixel 2 is fill.
            QCOMPARE(pixel(outline), fill);
        }
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);  // the rounded corner
        QCOMPARE(image.pixelColor(w - 1, h - 1).alpha(), 0);
    }

    // Where the window with its frame does not fit the screen's work area, the largest scale that
    // fits; the toolkit paints no device ratio under 1, so below that the window is drawn smaller.
    void the_window_fits_the_screen_data() {
        QTest::addColumn<QSize>("available");  // in the toolkit's pixels at the present scale
        QTest::addColumn<qreal>("device_ratio");
        QTest::addColumn<qreal>("factor_now");    // QT_SCALE_FACTOR in force
        QTest::addColumn<qreal>("scale_factor");  // 0: none
        QTest::addColumn<qreal>("drawn_scale");
        // Typed as qreal because a row's values must have exactly the column's type; a bare 0
        // would be an int.
        const qreal none = 0;
        QTest::newRow("1920 x 1080 at 100 %: fits")
            << QSize(1920, 1040) << 1.0 << 1.0 << none << 1.0;
        QTest::newRow("2560 x 1800 at 200 %: fits")
            << QSize(1280, 880) << 2.0 << 1.0 << none << 1.0;
        // (768 - 37) / 832 = 0.8786, cut to three decimals. Rounding up to 0.879 would need 768.3
        // pixels of the 768. The ratio is already 1, so only the drawing shrinks.
        QTest::newRow("1366 x 768 at 100 %") << QSize(1366, 768) << 1.0 << 1.0 << none << 0.878;
        // The room is 720 * 1.5 = 1080 device pixels. The system's own ratio is 1.5 / 1.5 = 1, so
        // the title bar takes 37, and 1043 / 832 = 1.2536 gives 1.253.
        QTest::newRow("1920 x 1080, QT_SCALE_FACTOR 1.5")
            << QSize(1280, 720) << 1.5 << 1.5 << 1.253 << 1.0;
        // 693 * 1.5 = 1039.5 device pixels, less a title bar of 37 * 1.5 = 55.5, leaves 984. 984 /
        // 832 = 1.1827 is the ratio wanted, and over the system's 1.5 that is 0.788.
        QTest::newRow("1920 x 1080 at 150 % of the system")
            << QSize(1280, 693) << 1.5 << 1.0 << 0.788 << 1.0;
        // Both measures at once: 727.5 - 46.25 = 681.25 device pixels give a ratio of 0.8188,
        // under 1. The factor 0.8 brings 1.25 down to exactly 1, and drawing at 0.818 does the
        // rest.
        QTest::newRow("1366 x 728 at 125 % of the system")
            << QSize(1093, 582) << 1.25 << 1.0 << 0.8 << 0.818;
    }
    void the_window_fits_the_screen() {
        QFETCH(QSize, available);
        QFETCH(qreal, device_ratio);
        QFETCH(qreal, factor_now);
        QFETCH(qreal, scale_factor);
        QFETCH(qreal, drawn_scale);
        const platform::FrameExtents frame{0, 37, 0, 0};
        const shell::WindowFit fit =
            shell::fit_window({available, device_ratio, device_ratio / factor_now}, QSize(468, 832),
                              frame, factor_now);
        QCOMPARE(fit.scale_factor.value_or(0), scale_factor);
        QCOMPARE(fit.drawn_scale, drawn_scale);
        // What it comes to on the screen: the window and its title bar inside, at most a pixel
        // short of the room.
        const qreal ratio =
            fit.scale_factor ? device_ratio * *fit.scale_factor / factor_now : device_ratio;
        // The title bar is drawn by the system, so it grows with the system's ratio and not with
        // QT_SCALE_FACTOR.
        const qreal system = device_ratio / factor_now;
        const qreal shown = 832 * ratio * fit.drawn_scale + 37 * system;
        QVERIFY2(shown <= available.height() * device_ratio + 0.01,
                 qPrintable(QString::number(shown)));
        // Only a reduced window has to fill the room; one that fits as it is may leave plenty.
        if (fit.scale_factor || fit.drawn_scale != 1.0) {
            QVERIFY(shown >= available.height() * device_ratio - 2);
        }
    }

    void panel_failure_falls_back_to_black() {
        write_background(QSize(10, 10));
        const StreamCapture out(std::cout);
        fixture->start([](shell::AppServices& services) {
            // An empty picture together with an error text is how the builder reports failure.
            services.build_panel = [](qreal) { return shell::PanelPicture{{}, "sem memória"}; };
        });
        QCOMPARE(out.text(), std::string("Erro ao desenhar painel: sem memória\n"));
        const auto* panel = qgraphicsitem_cast<QGraphicsRectItem*>(item_named("panel"));
        QVERIFY(panel != nullptr);
        // The same place and size as the picture it replaces, so the help text still lies centred
        // on it.
        QCOMPARE(panel->rect(), QRectF(24, 621, 420, 180));
        QCOMPARE(panel->brush().color(), QColor("#000000"));
        QCOMPARE(panel->pen().color(), QColor("#000000"));
        QVERIFY(item_named("help_text") != nullptr);
        const QImage shot = fixture->root().grab().toImage();
        // Compared exactly: the fallback is opaque, so nothing of the JPEG background shows
        // through.
        QCOMPARE(shot.pixelColor(30, 711), QColor(Qt::black));
    }

    void without_a_usable_fundo_there_is_no_picture_data() {
        // Null and empty differ here: an empty but non-null array would still write a file.
        QTest::addColumn<QByteArray>("content");  // null: no file at all
        QTest::addColumn<QString>("said");        // the start of what standard output shows
        QTest::newRow("missing") << QByteArray() << QString();
        QTest::newRow("unreadable") << QByteArray("not a picture") << "Erro ao carregar fundo: ";
    }
    void without_a_usable_fundo_there_is_no_picture() {
        QFETCH(QByteArray, content);
        QFETCH(QString, said);
        if (!content.isNull()) {
            fixture->tree.write("fundo.jpeg", content.toStdString());
        }
        const StreamCapture out(std::cout);
        fixture->start();
        if (said.isEmpty()) {
            QCOMPARE(out.text(), std::string());
        } else {
            // rfind() from position 0 can match only at the start, so this tests for a prefix.
            QVERIFY2(out.text().rfind(said.toStdString(), 0) == 0, out.text().c_str());
            // Longer than the prefix and a line break, so some reason must follow the prefix.
            QVERIFY(out.text().size() > said.toStdString().size() + 1);
        }
        QVERIFY(item_named("background") == nullptr);
        QCOMPARE(drawing_order(), QStringList({"title", "version", "panel", "help_text"}));
    }

    void headers_are_a_black_sans_where_arial_black_is_missing() {
        // The substitute is used only where the real font is absent, so with it installed there is
        // nothing to test.
        if (QFontDatabase::hasFamily("Arial Black")) {
            QSKIP("Arial Black is installed here: it is used as it is");
        }
        fixture->start();
        const auto* title = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(
            testing::item_named(*fixture->canvas().scene(), "title"));
        QVERIFY(title != nullptr);
        // QFontInfo describes the font actually chosen, whereas title->font() would only repeat
        // the request.
        const QFontInfo resolved(title->font());
        QCOMPARE(resolved.family(), QString("Lato"));
        QCOMPARE(resolved.weight(), int(QFont::Black));
    }

    void a_browser_that_cannot_open_the_site_says_so() {
        // Set before start(), like the other preparations.
        fixture->openers_fail = true;
        fixture->start();
        DialogAnswerer answerer;
        // The answer is queued before the click, since a modal dialog could hold up mouseClick()
        // until it is closed.
        answerer.then(DialogAnswerer::press("OK"));
        QTest::mouseClick(&fixture->button("visitar_site"), Qt::LeftButton);
        // Keeps processing events until the dialog has been seen or the time runs out. On failure
        // it leaves the test, so seen()[0] below is not read from an empty list.
        QTRY_COMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(answerer.seen()[0].title, QString("Erro"));
        QCOMPARE(answerer.seen()[0].text, QString("Não foi possível abrir o site."));
    }
};

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDecoration)
#include "test_decoration.moc"
