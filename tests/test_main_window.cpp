// The main window's frame and the bot list: title, size, icon, focus, selection by click and
// Control-click, Enter and double-click, refresh, scrolling and following the disk.
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QtTest>
#include <filesystem>
#include <future>
#include <iostream>

#include "app_fixture.h"
#include "cave_window/cave_window.h"
#include "dialog_answerer.h"
#include "shell/dependency_check.h"
#include "widgets/folder_watch.h"

using namespace morvane;
using namespace morvane::testing;
namespace fs = std::filesystem;

// Paints item views as Windows' own style does: its own selection and hover colours and a focus
// frame, whatever the palette says.
class NativeLikeStyle : public QProxyStyle {
public:
    // Fusion is the base on every platform, so what is not painted below looks the same wherever
    // the test runs. The proxy owns the style it is given.
    NativeLikeStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    // Takes over two primitives, the panel behind an item and the focus frame, and leaves the
    // others to Fusion. The three colours used are not greys, which is how the pixel check in
    // the_selected_line_keeps_its_colours_under_any_style can tell them from the list's own.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelItemViewItem) {
            // Selection is asked first, so a line both selected and hovered gets the selection
            // colour.
            if (option->state & State_Selected) {
                painter->fillRect(option->rect, QColor("#214160"));
            } else if (option->state & State_MouseOver) {
                painter->fillRect(option->rect, QColor("#2868A7"));
            }
            // Returns for a plain line too: Fusion must not add a panel of its own.
            return;
        }
        if (element == PE_FrameFocusRect) {
            painter->setPen(QColor("#7da2ce"));
            // A one-pixel pen draws the right and bottom edges just outside the rectangle, so it
            // is made one smaller to stay inside the item.
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;

    // Asks the view and not Qt's selection model, since selecting several lines is the view's own
    // doing.
    QList<int> selected() const { return fixture->list_view().selected_rows(); }

    // Looks the window up anew at each call and gives null while none is open, so the tests can
    // wait for it to appear and also for it to be gone.
    cave_window::CaveWindow* cave_window() const {
        return fixture->root().findChild<cave_window::CaveWindow*>("cave_window");
    }

private slots:
    void init() { fixture = std::make_unique<AppFixture>(); }

    // Letters typed on the list find a bot by its name, case- and accent-blind, beginning with
    // them or else holding them; never by the line's number.
    void a_bot_is_found_by_typing_its_name_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");  // empty: the current line stays where it was
        QTest::newRow("a first letter") << "z" << "Zeta";
        QTest::newRow("without its accents") << "acao" << "Ação";
        QTest::newRow("in another case") << "ACAM" << "acampamento";
        QTest::newRow("inside the name") << "ravo" << "Bravo";
        QTest::newRow("a line's number is no name") << "1" << "";
    }
    void a_bot_is_found_by_typing_its_name() {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        fixture->start_with_bots({"Zeta", "Bravo", "acampamento", "Ação"});
        fixture->list().setFocus();
        const int before = fixture->list_view().current_row();
        QTest::keyClicks(&fixture->list(), typed);
        const int row = fixture->list_view().current_row();
        if (found.isEmpty()) {
            QCOMPARE(row, before);
            return;
        }
        QCOMPARE(fixture->labels().at(row).section(" - ", 1), found);
        QCOMPARE(fixture->list_view().selected_rows(), QList<int>{row});
    }
    void cleanup() { fixture.reset(); }

    // The start's check of the image support: quiet where the reader loads; where none reads the
    // format, said as the install it would start (none is configured in the tests' builds).
    void the_image_check_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("loads");
        QTest::newRow("the JPEG plugin") << "jpeg" << true;
        QTest::newRow("a reader built into the toolkit") << "png" << true;
        QTest::newRow("a format no reader reads") << "sem-leitor" << false;
    }
    void the_image_check() {
        QFETCH(QString, format);
        QFETCH(bool, loads);
        const StreamCapture out(std::cout);
        const StreamCapture errors(std::cerr);
        QCOMPARE(garantir_pacote("libpacote", format), loads);
        QCOMPARE(out.text(), loads ? std::string() : "[INFO] Instalando dependência: libpacote\n");
    }

    void frame_title_and_fixed_size() {
        // The capture begins before the start, so that anything printed while the window is built
        // is caught.
        const StreamCapture out(std::cout);
        fixture->start();
        QWidget& root = fixture->root();
        QCOMPARE(root.windowTitle(), QString("Morvane Bot Manager"));
        QCOMPARE(root.size(), QSize(468, 832));
        // A minimum and a maximum equal to the size are what keep the user from resizing the
        // window.
        QCOMPARE(root.minimumSize(), QSize(468, 832));
        QCOMPARE(root.maximumSize(), QSize(468, 832));
        // Without a logo.png the window shows the application's icon; equal cache keys mean the
        // same icon, not one that looks alike.
        QCOMPARE(root.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        QCOMPARE(out.text(), std::string());
        QVERIFY(std::filesystem::is_directory(fixture->bot_root()));
    }

    void icon_from_logo_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("usable");
        QImage logo(8, 8, QImage::Format_ARGB32);
        logo.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");
        QTest::newRow("usable png") << png << true;
        // Begins like a PNG but holds no picture, so it is the decoding that has to fail, not the
        // finding of the file.
        QTest::newRow("broken png") << QByteArray("\x89PNG not really") << false;
    }
    void icon_from_logo() {
        QFETCH(QByteArray, content);
        QFETCH(bool, usable);
        fixture->tree.write("logo.png", content.toStdString());
        const StreamCapture out(std::cout);
        fixture->start();
        // Asked for at the logo's own size of 8, so no scaling can blend the colour compared
        // below.
        const QImage shown = fixture->root().windowIcon().pixmap(8).toImage();
        if (usable) {
            QCOMPARE(out.text(), std::string());
            QCOMPARE(shown.pixelColor(4, 4), QColor(Qt::red));
            QVERIFY(QApplication::windowIcon().isNull());  // this window's icon only
        } else {
            // Searching backwards from position 0 can match at the very start alone, so this asks
            // whether the text begins with the prefix.
            QVERIFY2(out.text().rfind("Erro ao definir ícone: ", 0) == 0, out.text().c_str());
            // Longer than the prefix and its line break together, so some reason stands between
            // them.
            QVERIFY(out.text().size() > std::string("Erro ao definir ícone: \n").size());
            QCOMPARE(out.text().back(), '\n');
        }
    }

    void list_frame_geometry_and_colours() {
        fixture->start();
        const bot_list::BotListView& frame = fixture->list_view();
        QCOMPARE(frame.geometry(), QRect(39, 123, 390, 390));
        const QListView& list = fixture->list();
        const auto* bar = &fixture->child<QScrollBar>("listbox_scroll");
        QCOMPARE(list.geometry().topLeft(), QPoint(5, 5));
        QCOMPARE(list.geometry().bottom(), 390 - 5 - 1);
        QCOMPARE(bar->geometry().top(), 5);
        QCOMPARE(bar->geometry().bottom(), 390 - 5 - 1);
        QCOMPARE(bar->geometry().right(), 390 - 1);
        QCOMPARE(bar->geometry().left() - list.geometry().right() - 1, 5);
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            QCOMPARE(list.palette().color(group, QPalette::Base), QColor("#1a1a1a"));
            QCOMPARE(list.palette().color(group, QPalette::Text), QColor("white"));
            QCOMPARE(list.palette().color(group, QPalette::Highlight), QColor("#333333"));
            QCOMPARE(list.palette().color(group, QPalette::HighlightedText), QColor("white"));
        }
        QCOMPARE(list.selectionMode(), QAbstractItemView::SingleSelection);
    }

    void lists_bots_as_labels() {
        // A file among the bots takes a number but gets no line. Sorted without regard to case the
        // entries are "a - b", "alpha", "b-notes.txt" and "Zeta", so 2 belongs to the file and
        // Zeta is labelled 3.
        fixture->tree.write(fixture->bot_root() / "b-notes.txt", "x");
        fixture->start_with_bots({"Zeta", "alpha", "a - b"});
        QCOMPARE(fixture->labels(), QStringList({"0 - a - b", "1 - alpha", "3 - Zeta"}));
    }

    void a_reading_started_before_the_window_data() {
        QTest::addColumn<QStringList>("bots");  // empty: the root is not there yet
        QTest::newRow("first start, no root yet") << QStringList();
        QTest::newRow("root with bots") << QStringList({"beta", "Alpha"});
    }
    void a_reading_started_before_the_window() {
        QFETCH(QStringList, bots);
        for (const QString& name : bots) {
            fixture->make_bot(name.toStdString());
        }
        // The root's path is copied into the task, so the other thread does not reach into the
        // fixture while the window starts.
        fixture->first_listing = std::async(
            std::launch::async, [root = fixture->bot_root()] { return bots::read_bot_root(root); });
        // No answer is prepared: the answerer is here to record a dialog that should not come.
        DialogAnswerer answerer;
        fixture->start();
        QTest::qWait(50);  // an error about the root would come from a zero-delay timer
        // A root missing at the reading is made and listed by the store, without an error.
        QVERIFY(std::filesystem::is_directory(fixture->bot_root()));
        QCOMPARE(fixture->labels(),
                 bots.isEmpty() ? QStringList() : QStringList({"0 - Alpha", "1 - beta"}));
        QVERIFY(answerer.seen().empty());
    }

    void clicks_build_a_selection_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QList<int>>("modifiers");  // as ints, one per click
        QTest::addColumn<QList<int>>("selection");
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("plain click") << QList<int>{1} << QList<int>{none} << QList<int>{1};
        QTest::newRow("plain click replaces")
            << QList<int>{1, 2} << QList<int>{none, none} << QList<int>{2};
        QTest::newRow("control adds")
            << QList<int>{0, 2, 3} << QList<int>{none, ctrl, ctrl} << QList<int>{0, 2, 3};
        // 0 goes on, 2 goes on, then the second click on 0 takes it off again and leaves 2.
        QTest::newRow("control removes")
            << QList<int>{0, 2, 0} << QList<int>{ctrl, ctrl, ctrl} << QList<int>{2};
        QTest::newRow("plain click after control")
            << QList<int>{0, 2, 3} << QList<int>{ctrl, ctrl, none} << QList<int>{3};
        // Shift and Alt held along with Control change nothing: the click still adds to the
        // selection.
        QTest::newRow("control with shift and alt")
            << QList<int>{0, 1}
            << QList<int>{none, ctrl | int(Qt::ShiftModifier) | int(Qt::AltModifier)}
            << QList<int>{0, 1};
    }
    void clicks_build_a_selection() {
        QFETCH(QList<int>, rows);
        QFETCH(QList<int>, modifiers);
        QFETCH(QList<int>, selection);
        fixture->start_with_bots({"a", "b", "c", "d"});
        for (int i = 0; i < rows.size(); ++i) {
            fixture->click_row(rows[i], Qt::KeyboardModifiers(modifiers[i]));
        }
        QCOMPARE(selected(), selection);
    }

    void control_click_below_the_last_line_toggles_it() {
        fixture->start_with_bots({"a", "b"});
        QWidget* viewport = fixture->list().viewport();
        // Three pixels above the viewport's bottom edge, far below the two lines, so the click
        // hits no item.
        const QPoint below(viewport->width() / 2, viewport->height() - 3);
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, below);
        // The click counts for the last line, row 1; the second one, at the same point, takes it
        // off again.
        QCOMPARE(selected(), QList<int>{1});
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, below);
        QCOMPARE(selected(), QList<int>{});
    }

    // With no lines there is no last line to fall back on, so the click must find nothing to
    // toggle.
    void control_click_on_an_empty_list_does_nothing() {
        fixture->start();
        QTest::mouseClick(fixture->list().viewport(), Qt::LeftButton, Qt::ControlModifier,
                          QPoint(20, 20));
        QCOMPARE(selected(), QList<int>{});
    }

    void control_double_click_leaves_the_line_as_it_was() {
        fixture->start_with_bots({"a", "b"});
        fixture->click_row(0, Qt::ControlModifier);
        const QPoint point = fixture->line_rect(1).center();
        // What a window system delivers for a double click: press, release, double-click
        // (standing for the second press), release.
        QWidget* viewport = fixture->list().viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, point);
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::ControlModifier, point);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ControlModifier, point);
        QCOMPARE(selected(), QList<int>{0});
    }

    void refresh_clears_the_selection() {
        fixture->start_with_bots({"a", "b"});
        fixture->click_row(0);
        fixture->click_row(1, Qt::ControlModifier);
        fixture->make_bot("c");
        fixture->app->refresh_list();
        QCOMPARE(selected(), QList<int>{});
        QCOMPARE(fixture->labels(), QStringList({"0 - a", "1 - b", "2 - c"}));
    }

    void scroll_bar_scrolls_the_list() {
        QStringList names;
        for (int i = 0; i < 60; ++i) {
            names.append(QString("bot%1").arg(i, 2, 10, QChar('0')));
        }
        fixture->start_with_bots(names);
        auto* bar = &fixture->child<QScrollBar>("listbox_scroll");
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QCOMPARE(fixture->list().verticalScrollBar()->value(), bar->maximum());
        QVERIFY(fixture->line_rect(0).bottom() < 0);
        fixture->list().scrollTo(fixture->list().model()->index(0, 0));
        QCOMPARE(bar->value(), 0);
        // The bar's arrow moves the list by one line, as the wheel does by three.
        const int first_top = fixture->line_rect(0).top();
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(fixture->line_rect(1).top(), first_top);
    }

    void enter_and_double_click_open_the_caves() {
        fixture->tree.write("caves/essenciais/a.cfg", "x");
        fixture->start_with_bots({"a", "b"});
        fixture->click_row(1);
        QTest::keyClick(&fixture->list(), Qt::Key_Return);
        QTRY_VERIFY(cave_window() != nullptr);
        QCOMPARE(cave_window()->windowTitle(), QString("Caves de b"));
        cave_window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(cave_window()));
        QTest::keyClick(cave_window(), Qt::Key_Escape);
        QTRY_VERIFY(cave_window() == nullptr);

        const QPoint line = fixture->line_rect(0).center();
        // What a window system delivers for a double click: press, release, double-click,
        // release.
        QTest::mouseClick(fixture->list().viewport(), Qt::LeftButton, {}, line);
        QTest::mouseDClick(fixture->list().viewport(), Qt::LeftButton, {}, line);
        QTest::mouseRelease(fixture->list().viewport(), Qt::LeftButton, {}, line);
        QTRY_VERIFY(cave_window() != nullptr);
        QCOMPARE(cave_window()->windowTitle(), QString("Caves de a"));
    }

    void focus_starts_on_the_list_and_buttons_show_it() {
        fixture->start_with_bots({"a"});
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&fixture->list()));
        QPushButton& button = fixture->button("criar_bot");
        // The same button without the focus, to tell what the focus adds from what is white
        // anyway.
        const QImage unfocused = button.grab().toImage();
        button.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button.hasFocus());
        const QImage focused = button.grab().toImage();
        // The mark is an outline in the text colour, at the button's edge.
        int marked = 0;
        for (int x = 0; x < focused.width(); ++x) {
            // Adds 1 for each pixel of the top row that is white now and was not before.
            marked += focused.pixelColor(x, 0) == QColor(Qt::white) &&
                      unfocused.pixelColor(x, 0) != QColor(Qt::white);
        }
        // More than a quarter of the width must have turned white, so a few stray pixels do not
        // pass and the outline need not fill the whole row.
        QVERIFY2(marked > focused.width() / 4, qPrintable(QString::number(marked)));
    }

    void an_unreadable_bot_root_is_reported_once() {
        // A plain file in the root's place makes opening it as a folder fail with ENOTDIR, whose
        // system text ends the message below.
        fixture->tree.write("appdata/otclientv8/morvane/bot", "a file where the root must be");
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::press("OK"));
        fixture->start();
        // Waited for, because the report may come after `start` has returned.
        QTRY_COMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(answerer.seen()[0].title, QString("Erro"));
        QCOMPARE(answerer.seen()[0].text, "Não foi possível abrir a pasta dos bots:\n" +
                                              QString::fromStdString(fixture->bot_root().string()) +
                                              "\n" +
                                              QString::fromLocal8Bit(std::strerror(ENOTDIR)));
        // Leaves time for a second report, which would raise the count above 1.
        QTest::qWait(50);
        QCOMPARE(answerer.seen().size(), std::size_t(1));
    }

    // A root longer than its first lines: those are shown first, and the whole listing once it
    // comes, after the window is drawn; a bot made after the reading, before the root's watch,
    // is listed then too.
    void a_long_reading_shows_its_first_lines_first() {
        for (const char* name : {"c", "a", "b"}) {
            fixture->make_bot(name);
        }
        fixture->root_time = fs::last_write_time(fixture->bot_root());
        std::promise<std::optional<bots::BotListing>> lines;
        bots::BotListing whole_listing = bots::read_bot_root(
            fixture->bot_root(), {}, 2, [&](bots::BotListing first) { lines.set_value(first); });
        std::promise<bots::BotListing> whole;
        fixture->first_lines = lines.get_future();
        fixture->first_listing = whole.get_future();
        fixture->make_bot("d");
        fixture->start();
        QCOMPARE(fixture->labels(), QStringList({"0 - a", "1 - b"}));
        whole.set_value(std::move(whole_listing));
        QTRY_COMPARE(fixture->labels(), QStringList({"0 - a", "1 - b", "2 - c", "3 - d"}));
    }

    // Read ahead, then the root goes before the window is up: F5 makes it again, and the list
    // follows it from then on.
    void the_list_follows_a_root_made_again() {
        fixture->make_bot("a");
        fixture->first_listing = std::async(
            std::launch::async, [root = fixture->bot_root()] { return bots::read_bot_root(root); });
        // The reading must have seen "a" before the root is removed; otherwise the two would race
        // and the label below would depend on luck.
        fixture->first_listing.wait();
        fs::remove_all(fixture->bot_root());
        fixture->start();
        // The list still shows the earlier reading, although the folder is already gone.
        QCOMPARE(fixture->labels(), QStringList({"0 - a"}));
        QTest::keyClick(&fixture->list(), Qt::Key_F5);
        QVERIFY(fs::is_directory(fixture->bot_root()));
        QCOMPARE(fixture->labels(), QStringList());
        fixture->make_bot("b");
        // "b" shows without another F5, so the watch is on the new folder and not on the one
        // removed.
        QTRY_COMPARE(fixture->labels(), QStringList({"0 - b"}));
    }

    // Changes that never pause (another program filling the root) still show, at the latest
    // after the longest wait plus a settling.
    void the_list_follows_changes_that_never_pause() {
        fixture->start_with_bots({"a"});
        QTimer churn;
        int step = 0;
        // Odd steps create the folder and even ones remove it, a change every 20 ms. Errors go to
        // `ignored`, so a step that fails cannot throw out of the timer.
        QObject::connect(&churn, &QTimer::timeout, [&] {
            const fs::path folder = fixture->bot_root() / "churn";
            std::error_code ignored;
            (++step % 2) ? fs::create_directory(folder, ignored) : fs::remove(folder, ignored);
        });
        churn.start(20);
        fixture->make_bot("b");
        // The longest wait is half a second: a longer one would miss this.
        QTRY_VERIFY_WITH_TIMEOUT(fixture->labels().contains("1 - b"), 1000);
    }

    // One change shows once it has settled, in a fifth of a second: a longer settling would miss
    // this.
    void a_change_shows_once_settled() {
        fixture->start_with_bots({"a"});
        // Without this pause a refresh still pending from the start could pick up "b" and the
        // settling would not be what is measured.
        QTest::qWait(widgets::FolderWatch::kLongestWaitMs);  // what the start itself stirred
        fixture->make_bot("b");
        QTRY_VERIFY_WITH_TIMEOUT(fixture->labels().contains("1 - b"), 1000);
    }

    // The current line stays on its folder across every refresh, and where that folder went, on
    // the line nearest its place: the arrow keys and F2 go on from the line the user sees.
    void the_current_line_stays_with_its_bot() {
        fixture->start_with_bots({"b", "c", "d"});
        fixture->click_row(2);
        fixture->make_bot("a");  // by another program, before the user's line
        QTRY_COMPARE(fixture->labels(), QStringList({"0 - a", "1 - b", "2 - c", "3 - d"}));
        QCOMPARE(fixture->list_view().current_row(), 3);
        QTest::keyClick(&fixture->list(), Qt::Key_Up);
        {
            DialogAnswerer answerer;
            answerer.then(DialogAnswerer::press("Cancelar"));
            QTest::keyClick(&fixture->list(), Qt::Key_F2);
            QCOMPARE(answerer.seen().size(), std::size_t(1));
            QCOMPARE(answerer.seen()[0].prefill, QString("c"));
        }
        fs::remove_all(fixture->bot_root() / "c");
        QTRY_COMPARE(fixture->labels(), QStringList({"0 - a", "1 - b", "2 - d"}));
        QCOMPARE(fixture->list_view().current_row(), 2);
        QTest::keyClick(&fixture->list(), Qt::Key_F5);
        QCOMPARE(fixture->list_view().current_row(), 2);
        QTest::keyClick(&fixture->list(), Qt::Key_Up);
        QCOMPARE(selected(), QList<int>{1});
    }

    // A native style (Windows') paints selection, hover and focus its own way; the selected line
    // stays the list's #333333 with white text whatever the style does and wherever the focus is.
    void the_selected_line_keeps_its_colours_under_any_style_data() {
        QTest::addColumn<bool>("focus_on_list");
        QTest::addColumn<bool>("hovered");
        QTest::newRow("focused") << true << false;
        QTest::newRow("focus on a button") << false << false;
        QTest::newRow("hovered") << true << true;
    }
    void the_selected_line_keeps_its_colours_under_any_style() {
        QFETCH(bool, focus_on_list);
        QFETCH(bool, hovered);
        fixture->start_with_bots({"a", "b"});
        NativeLikeStyle style;
        // Set on the list alone, so the button that takes the focus keeps its usual style.
        fixture->list().setStyle(&style);
        fixture->click_row(0);
        if (!focus_on_list) {
            fixture->button("criar_bot").setFocus();
        }
        const QRect line = fixture->list().visualRect(fixture->list().model()->index(0, 0));
        if (hovered) {
            QTest::mouseMove(fixture->list().viewport(), line.center());
        }
        // Taken from the viewport and cut to the first line, so neither the frame nor the second
        // line gets into the pixels.
        const QImage shot = fixture->list().viewport()->grab(line).toImage();
        int white = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                if (pixel == QColor("white")) {
                    ++white;
                } else if (pixel.red() == pixel.green() && pixel.green() == pixel.blue()) {
                    QVERIFY2(pixel.red() >= 0x33, qPrintable(pixel.name()));  // text's edge
                } else {
                    QFAIL(
                        qPrintable(QStringLiteral("%1 at %2,%3").arg(pixel.name()).arg(x).arg(y)));
                }
            }
        }
        // Near the upper right corner, away from the label, so this is the plain background and
        // must match exactly.
        QCOMPARE(shot.pixelColor(shot.width() - 2, 1), QColor("#333333"));
        // A line painted without its text would pass the loop above, so some pure white must be
        // there.
        QVERIFY(white > 0);
    }

    // Two runs of selected lines across a refresh (not F5, which clears the selection) that finds
    // the same folders, one more, one less.
    void a_selection_in_runs_follows_its_bots_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<int>>("selection");
        QTest::newRow("nothing new")
            << "" << QStringList({"0 - a", "1 - b", "2 - c", "3 - d"}) << QList<int>({0, 2, 3});
        // "bb" sorts between "b" and "c": "a" stays at 0 while "c" and "d" move from 2 and 3 to 3
        // and 4.
        QTest::newRow("one more") << "+bb"
                                  << QStringList({"0 - a", "1 - b", "2 - bb", "3 - c", "4 - d"})
                                  << QList<int>({0, 3, 4});
        // The removed bot was itself selected, so its row drops out, and "c" and "d" move up to 1
        // and 2.
        QTest::newRow("one less") << "-a" << QStringList({"0 - b", "1 - c", "2 - d"})
                                  << QList<int>({1, 2});
    }
    void a_selection_in_runs_follows_its_bots() {
        QFETCH(QString, change);
        QFETCH(QStringList, labels);
        QFETCH(QList<int>, selection);
        fixture->start_with_bots({"a", "b", "c", "d"});
        fixture->click_row(0);
        fixture->click_row(2, Qt::ControlModifier);
        fixture->click_row(3, Qt::ControlModifier);
        QCOMPARE(selected(), QList<int>({0, 2, 3}));
        // The first character of `change` says what to do and the rest is the bot's name.
        const std::string name = change.mid(1).toStdString();
        if (change.startsWith('+')) {
            fixture->make_bot(name);
        } else if (change.startsWith('-')) {
            fs::remove_all(fixture->bot_root() / name);
        } else {  // what the folder watch does when it finds the same folders
            // Nothing changes on disk in this case, so no refresh would come by itself and the
            // view is called directly.
            fixture->list_view().show_bots(bots::read_bot_root(fixture->bot_root()).bots,
                                           bot_list::BotListView::Selection::Kept);
        }
        QTRY_COMPARE(fixture->labels(), labels);
        QCOMPARE(selected(), selection);
    }

    void the_list_follows_the_disk() {
        fixture->start_with_bots({"a", "b"});
        fixture->click_row(1);
        fixture->make_bot("c");
        QTRY_COMPARE(fixture->labels(), QStringList({"0 - a", "1 - b", "2 - c"}));
        QCOMPARE(selected(), QList<int>{1});  // "b" is still selected
        fs::remove_all(fixture->bot_root() / "a");
        // Taking away the line above renumbers the rest, so the selected "b" goes from row 1 to
        // row 0.
        QTRY_COMPARE(fixture->labels(), QStringList({"0 - b", "1 - c"}));
        QCOMPARE(selected(), QList<int>{0});
    }
};

// The tests show real widgets, so they need a full `QApplication`.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
