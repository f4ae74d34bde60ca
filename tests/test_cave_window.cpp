// The cave manager window on its real canvas: items as drawn, colours from the disk, presses on
// bars and labels, the close bar, and the checks made before the window opens.
#include <QAccessible>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QPointer>
#include <QtTest>
#include <iostream>

#include "app_fixture.h"
#include "cave_window/cave_window.h"
#include "dialog_answerer.h"
#include "widgets/canvas_items.h"
#include "widgets/folder_watch.h"
#include "widgets/long_task.h"

using namespace morvane;
using namespace morvane::testing;
namespace fs = std::filesystem;

namespace {

// Listed out of display order, so that the window has to sort. Every category uses the names
// hunt1.cfg, hunt2.cfg and so on up to its count, so one set of files in the bot can complete
// several small categories at once.
const std::vector<std::pair<std::string, int>> kProductLibrary = {
    {"caves de 340rr", 2},       {"caves de 150rr", 4}, {"essenciais", 3},
    {"caves de 300rr", 5},       {"caves de 250rr", 4}, {"caves de 200rr", 4},
    {"caves do 5 ao 140rr", 12},
};

// QString prints a double with up to six significant digits and no trailing zeros: 200.0 becomes
// "200" and 200.5 stays "200.5". Expected lines can use whole numbers, and a shift of half a pixel
// still shows.
QString point(QPointF p) {
    return QString("%1,%2").arg(p.x()).arg(p.y());
}

// One line per canvas item, bottom to top, with what the window's look depends on.
QString describe(const QGraphicsItem* item) {
    // The cast goes by the item's type number, so each item matches one branch at most and the
    // order of the branches does not matter. A kind without a branch becomes "other" and still
    // takes up a line in the list.
    if (const auto* rect = qgraphicsitem_cast<const QGraphicsRectItem*>(item)) {
        const QRectF r = rect->rect();
        return QString("rect %1 %2x%3 fill %4 pen %5")
            .arg(point(r.topLeft()))
            .arg(r.width())
            .arg(r.height())
            .arg(rect->brush().color().name(),
                 rect->pen().style() == Qt::NoPen ? "none" : rect->pen().color().name());
    }
    if (const auto* text = qgraphicsitem_cast<const QGraphicsSimpleTextItem*>(item)) {
        const QFont font = text->font();
        // family() is the family asked for, not the one the system found, so "Arial" compares
        // equal on a machine without it. Black is tested before bold because bold() is true for it
        // too. The position is the centre of the text, which does not move with the width of the
        // glyphs when a label is centred.
        return QString("text '%1' at %2 %3 %4%5 %6")
            .arg(text->text(), point(text->sceneBoundingRect().center()), font.family())
            .arg(font.pointSize())
            .arg(font.weight() == QFont::Black ? " black"
                 : font.bold()                 ? " bold"
                                               : "",
                 text->brush().color().name());
    }
    if (const auto* line = qgraphicsitem_cast<const QGraphicsLineItem*>(item)) {
        return QString("line %1 to %2 %3")
            .arg(point(line->line().p1()), point(line->line().p2()), line->pen().color().name());
    }
    if (const auto* picture = qgraphicsitem_cast<const QGraphicsPixmapItem*>(item)) {
        // The size is the pixmap's own. A picture stretched by a transform on the item would show
        // its unstretched size here.
        return QString("picture %1 %2x%3")
            .arg(point(picture->pos()))
            .arg(picture->pixmap().width())
            .arg(picture->pixmap().height());
    }
    return "other";
}

}  // namespace

class TestCaveWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;

    // Good for the bot named knight alone. Tests with other bots build their own paths.
    fs::path target() const { return fixture->bot_root() / "knight/cavebot_configs"; }
    // The content comes from the category, so a file name shared by two categories has different
    // bytes in each. No file written as "x" or "mine" equals its library copy.
    void add_category(const std::string& name, const QStringList& files) {
        for (const QString& file : files) {
            fixture->tree.write(fs::path("caves") / name / file.toStdString(), "cave " + name);
        }
    }
    void add_product_library() {
        for (const auto& [name, count] : kProductLibrary) {
            for (int i = 1; i <= count; ++i) {
                add_category(name, {QString("hunt%1.cfg").arg(i)});
            }
        }
    }
    // Takes the way a user takes: make the bot, start, select its row, press the button. What the
    // window should show as it opens must be on the disk before this call. The result is null when
    // no window opened, so callers check it before use; a window that is slow to appear brings
    // just a warning.
    cave_window::CaveWindow* open_for_knight(bool with_cave_folder = true) {
        fixture->make_bot("knight", with_cave_folder);
        fixture->start();
        fixture->click_row(0);
        DialogAnswerer answerer;
        QTest::mouseClick(&fixture->button("abrir_gerenciar_caves"), Qt::LeftButton);
        auto* window = fixture->root().findChild<cave_window::CaveWindow*>("cave_window");
        if (window != nullptr && !QTest::qWaitForWindowExposed(window)) {
            qWarning("cave window not exposed");
        }
        return window;
    }
    // The list follows the stacking order, so comparing it also checks that labels lie above their
    // bars and the focus frame above both.
    static QStringList drawn(const cave_window::CaveWindow& window) {
        QStringList lines;
        for (const QGraphicsItem* item : canvas_of(window)->scene()->items(Qt::AscendingOrder)) {
            lines.append(describe(item));
        }
        return lines;
    }
    static QGraphicsItem* item_named(const cave_window::CaveWindow& window, const QString& name) {
        return testing::item_named(*canvas_of(window)->scene(), name);
    }
    // An item that is not a rectangle, or a null one, gives an empty string. That equals no
    // colour, so the comparison fails with a readable message instead of a crash.
    static QString fill_of(const cave_window::CaveWindow& window, const QString& category) {
        const auto* bar = qgraphicsitem_cast<QGraphicsRectItem*>(item_named(window, category));
        return bar == nullptr ? QString() : bar->brush().color().name();
    }
    // A graphics view takes mouse events on its viewport, so the scene point is mapped to viewport
    // coordinates first. The release follows the press so that no item keeps the mouse for the
    // next one.
    static void press(const cave_window::CaveWindow& window, QPointF scene_point) {
        QGraphicsView* view = canvas_of(window);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(scene_point));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(scene_point));
    }
    // The bar's left end, clear of its label.
    static QPointF bar_end(const cave_window::CaveWindow& window, const QString& category) {
        // Bars run from x 30 to 370 with the label centred on 200, so six pixels in from the left
        // lands near x 36.
        const QRectF bar = item_named(window, category)->sceneBoundingRect();
        return QPointF(bar.left() + 6, bar.center().y());
    }
    static void press_bar(const cave_window::CaveWindow& window, const QString& category) {
        press(window, bar_end(window, category));
    }

    // A press on the bar whose box (an error or a notice) comes after it and is answered with
    // its "OK": the boxes seen, once the first has come.
    static std::vector<SeenDialog> press_for_a_box(const cave_window::CaveWindow& window,
                                                   const QString& category) {
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::press("OK"));
        press_bar(window, category);
        // None within the wait: the caller finds the list empty.
        static_cast<void>(QTest::qWaitFor([&] { return !answerer.seen().empty(); }));
        return answerer.seen();
    }

    // One window for the first two bots of the list, chosen as a person does.
    cave_window::CaveWindow* open_for_the_first_two() {
        fixture->start();
        fixture->click_row(0);
        fixture->click_row(1, Qt::ControlModifier);
        fixture->use_menu([&] { fixture->right_click_row(0); }, "Gerenciar Caves");
        return cave_window();
    }

    // For tests that open the window in some other way than open_for_knight, such as the menu.
    // Null when none is open.
    cave_window::CaveWindow* cave_window() const {
        return fixture->root().findChild<cave_window::CaveWindow*>("cave_window");
    }

private slots:
    void init() { fixture = std::make_unique<AppFixture>(); }
    // Runs after a failed or skipped test as well, so no window or folder watch of one test is
    // still alive in the next.
    void cleanup() { fixture.reset(); }

    void window_frame() {
        add_product_library();
        cave_window::CaveWindow* window = open_for_knight();
        QVERIFY(window != nullptr);
        QCOMPARE(window->windowTitle(), QString("Caves de knight"));
        QCOMPARE(window->size(), QSize(400, 400));
        // Equal limits are what keep the user from resizing it; the drawing uses fixed coordinates
        // for 400x400.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        // It has a parent and is still a window of its own: it closes with the main window but is
        // not drawn inside it. Being non-modal leaves the main window usable, which the tests that
        // rename or delete the bot with a cave window open depend on.
        QVERIFY(window->isWindow());
        QCOMPARE(window->parentWidget(), &fixture->root());
        QCOMPARE(window->windowModality(), Qt::NonModal);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void items_as_drawn_for_the_product_library() {
        add_product_library();
        // The text "x" is not the library's, so the green bars expected below show that colour
        // goes by file names and not by content.
        fixture->tree.write(target() / "hunt1.cfg", "x");
        fixture->tree.write(target() / "hunt2.cfg", "x");
        fixture->tree.write(target() / "hunt3.cfg", "x");
        cave_window::CaveWindow* window = open_for_knight();
        QVERIFY(window != nullptr);
        // hunt1 to hunt3 complete the categories of at most three files: essenciais and 340rr.
        const QStringList order = {"essenciais",     "caves do 5 ao 140rr", "caves de 150rr",
                                   "caves de 200rr", "caves de 250rr",      "caves de 300rr",
                                   "caves de 340rr"};
        QStringList expected = {
            "rect 0,0 400x400 fill #dddddd pen none",
            "rect 0,0 400x40 fill #333333 pen none",
            "text 'CAVES DE KNIGHT' at 200,20 Arial Black 12 black #ffffff",
        };
        for (int i = 0; i < order.size(); ++i) {
            // A bar is 34 high with a gap of 10, hence the step of 44. The seventh starts at 50 +
            // 44 * 6 = 314 and ends at 348, above the close bar at 360.
            const int y = 50 + 44 * i;
            const bool complete = order[i] == "essenciais" || order[i] == "caves de 340rr";
            expected.append(QString("rect 30,%1 340x34 fill %2 pen #000000")
                                .arg(y)
                                .arg(complete ? "#1aa12c" : "#d11a1a"));
            expected.append(QString("text '%1' at 200,%2 Arial 10 bold #ffffff")
                                .arg(order[i].toUpper())
                                .arg(y + 17));
            // One separator, after essenciais: 50 + 38 = 88, which lies between the end of the
            // first bar at 84 and the start of the next at 94.
            if (i == 0) {
                expected.append(QString("line 20,%1 to 380,%1 #000000").arg(y + 38));
            }
        }
        expected.append("rect 150,360 100x28 fill #333333 pen #000000");
        expected.append("text 'Fechar' at 200,374 Arial 10 bold #ffffff");
        // The keyboard's focus frame, on the first bar as the window opens: black, then white.
        expected.append("rect 27,47 346x40 fill #000000 pen #000000");
        // The frames lie 3 and 2 pixels outside the bar: 30 - 2 = 28 and 340 + 4 = 344 for the
        // white one. describe prints a brush's colour and not its style, and a brush that paints
        // nothing reports black, so the fill given here does not mean that the bar is covered.
        expected.append("rect 28,48 344x38 fill #000000 pen #ffffff");
        const QStringList actual = drawn(*window);
        // The sizes are compared first so that the loop stays within both lists. Going line by
        // line then names the first item that differs.
        QCOMPARE(actual.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(actual[i], expected[i]);
        }
    }

    void two_presses_on_a_red_bar() {
        add_category("essenciais", {"a.cfg", "b.cfg"});
        cave_window::CaveWindow* window = open_for_knight();
        QVERIFY(window != nullptr);
        QCOMPARE(fill_of(*window, "essenciais"), QString("#d11a1a"));
        // The checks come straight after the press, without waiting, so the copy and the new
        // colour must both be done when the press returns. The second press finds the category
        // complete and takes the same files out again.
        press_bar(*window, "essenciais");
        QCOMPARE(fill_of(*window, "essenciais"), QString("#1aa12c"));
        QCOMPARE(entry_names(target()), (std::vector<std::string>{"a.cfg", "b.cfg"}));
        press_bar(*window, "essenciais");
        QCOMPARE(fill_of(*window, "essenciais"), QString("#d11a1a"));
        QVERIFY(entry_names(target()).empty());
    }

    // The direction comes from the disk as it is at the press, not from a count the watch has
    // not brought up to date yet: a file removed by hand a moment before in one of two whole
    // bots makes the press complete that bot, not clear both.
    void a_press_goes_by_the_disk_before_the_watch_settles() {
        add_category("essenciais", {"a.cfg", "b.cfg"});
        for (const char* bot : {"anna", "cleo"}) {
            fixture->make_bot(bot);
            fixture->tree.write(fixture->bot_root() / bot / "cavebot_configs/a.cfg", "cave");
            fixture->tree.write(fixture->bot_root() / bot / "cavebot_configs/b.cfg", "cave");
        }
        cave_window::CaveWindow* window = open_for_the_first_two();
        QVERIFY(window != nullptr);
        QCOMPARE(fill_of(*window, "essenciais"), QString("#1aa12c"));
        fs::remove(fixture->bot_root() / "anna/cavebot_configs/a.cfg");
        press_bar(*window, "essenciais");  // at once: no event has been read since
        for (const char* bot : {"anna", "cleo"}) {
            QCOMPARE(entry_names(fixture->bot_root() / bot / "cavebot_configs"),
                     (std::vector<std::string>{"a.cfg", "b.cfg"}));
        }
        QCOMPARE(fill_of(*window, "essenciais"), QString("#1aa12c"));
    }

    void only_the_left_button_toggles_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("left") << int(Qt::LeftButton) << true;
        QTest::newRow("right") << int(Qt::RightButton) << false;
        QTest::newRow("middle") << int(Qt::MiddleButton) << false;
    }
    void only_the_left_button_toggles() {
        QFETCH(int, button);
        QFETCH(bool, toggles);
        add_category("essenciais", {"a.cfg"});
        cave_window::CaveWindow* window = open_for_knight();
        QVERIFY(window != nullptr);
        QGraphicsView* view = canvas_of(*window);
        // Both spots are tried because the label is an item of its own above the bar: a button
        // ignored by one could still be taken by the other. 50 + 17 is the middle of the first
        // bar.
        for (const QPointF where : {bar_end(*window, "essenciais"), QPointF(200, 50 + 17)}) {
            const QPoint at = view->mapFromScene(where);
            // Counting before each press lets one check serve both directions. The left button
            // gives 0 to 1 and then 1 to 0; the others leave 0 at 0.
            const std::size_t before = entry_names(target()).size();
            QTest::mousePress(view->viewport(), Qt::MouseButton(button), {}, at);
            QTest::mouseRelease(view->viewport(), Qt::MouseButton(button), {}, at);
            // A left press on the bar copies the file, the next on its label removes it again.
            const bool changed = entry_names(target()).size() != before;
            QCOMPARE(changed, toggles);
        }
    }

    // If the label and the bar under it both took the press, the second toggle would undo the
    // first and the folder would be empty. Finding a.cfg there shows a single toggle.
    void press_on_a_label_toggles_once() {
        add_category("essenciais", {"a.cfg"});
        cave_window::CaveWindow* window = open_for_knight();
        QVERIFY(window != nullptr);
        press(*window, QPointF(200, 50 + 17));  // the label's centre, above the bar
        QCOMPARE(entry_names(target()), std::vector<std::string>{"a.cfg"});
        QCOMPARE(fill_of(*window, "essenciais"), QString("#1aa12c"));
    }

    void every_bar_follows_the_disk() {
        add_category("essenciais", {"shared.cfg"});
        add_category("outra", {"own.cfg", "shared.cfg"});
        cave_window::CaveWindow* window = open_for_knight();
        QVERIFY(window != nullptr);
        // Completing outra brings shared.cfg, which is all that essenciais needs, so a bar nobody
        // pressed turns green. Clearing outra takes the file away again and both must go red, so
        // each toggle has to recolour every bar.
        press_bar(*window, "outra");
        QCOMPARE(fill_of(*window, "essenciais"), QString("#1aa12c"));
        press_bar(*window, "outra");
        QCOMPARE(fill_of(*window, "essenciais"), QString("#d11a1a"));
        QCOMPARE(fill_of(*window, "outra"), QString("#d11a1a"));
    }

    // A person's click: the press, the error box answered, the release, then a press on another
    // bar, which must toggle that other bar and not the one that failed.
    void failed_toggle_is_shown_and_the_next_press_goes_where_it_lands_data() {
        QTest::addColumn<QString>("in_the_way");  // "folder": b.cfg is a folder; "file": the
                                                  // cave folder is a plain file
        QTest::addColumn<QString>("failed_at");
        // Both names are present, so the press clears: a.cfg goes, then b.cfg cannot be removed
        // and is the name reported.
        QTest::newRow("folder in the way") << "folder"
                                           << "b.cfg";
        // The copy never gets as far as a cave file, so the name in the message is that of the
        // cave folder itself.
        QTest::newRow("plain file as cave folder") << "file"
                                                   << "cavebot_configs";
    }
    void failed_toggle_is_shown_and_the_next_press_goes_where_it_lands() {
        QFETCH(QString, in_the_way);
        QFETCH(QString, failed_at);
        add_category("essenciais", {"a.cfg", "b.cfg"});
        if (in_the_way == "folder") {
            add_category("outra", {"c.cfg"});
        } else {
            fixture->tree.folder("caves/outra");  // complete: a press on it changes nothing
        }
        // Made without its cave folder, so that each row can put its own obstacle at that path.
        fixture->make_bot("knight", false);
        if (in_the_way == "folder") {
            fixture->tree.write(target() / "a.cfg", "x");
            fixture->tree.folder(target() / "b.cfg");
        } else {
            fixture->tree.write(target(), "a file");
        }
        // A plain file under the cave folder's name is enough for the window to open; the trouble
        // shows at the first press.
        cave_window::CaveWindow* window = open_for_knight(false);
        QVERIFY(window != nullptr);
        // Green in the folder row, where both names are present, and red in the file row. The
        // failed clearing removes a.cfg before it stops, so the folder row must end red, while the
        // file row keeps its colour.
        const QString before = fill_of(*window, "essenciais");
        const StreamCapture err(std::cerr);
        QGraphicsView* view = canvas_of(*window);
        const QPoint failing = view->mapFromScene(bar_end(*window, "essenciais"));
        // The person lets go of the button while the box is up: the window it was pressed in is
        // blocked then, and the release never reaches it.
        DialogAnswerer answerer;
        // The release goes out before OK is pressed. In the other order the box would be gone and
        // the release would arrive normally, which is not the case under test.
        answerer.then([view, failing](QWidget* box) {
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, failing);
            DialogAnswerer::press("OK")(box);
        });

        // A press without its release, unlike the press helper: the release is sent from inside
        // the box's handler above.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, failing);
        QTRY_COMPARE(answerer.seen().size(), std::size_t(1));
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        // No bar may still hold the mouse whose release it never saw.
        QCOMPARE(view->scene()->mouseGrabberItem(), nullptr);
        QCOMPARE(answerer.seen()[0].title, QString("Erro"));
        // Just the start is compared, because the reason after the colon is the system's own
        // wording.
        QVERIFY2(answerer.seen()[0].text.startsWith("Não foi possível alterar a categoria.\n" +
                                                    failed_at + ": "),
                 qPrintable(answerer.seen()[0].text));
        const std::string diagnostics = err.text();
        // One failure writes one line to the error stream, besides the box.
        QCOMPARE(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1);
        QCOMPARE(fill_of(*window, "essenciais"), in_the_way == "folder" ? "#d11a1a" : before);

        press_bar(*window, "outra");
        if (in_the_way == "folder") {
            // c.cfg shows that the press went to outra. b.cfg is the folder still in the way, and
            // a.cfg left during the failed clearing.
            QCOMPARE(entry_names(target()), (std::vector<std::string>{"b.cfg", "c.cfg"}));
            QCOMPARE(fill_of(*window, "outra"), QString("#1aa12c"));
        } else {
            // Had the press gone to the failing bar, it would have failed and said so again.
            QTest::qWait(50);
            QCOMPARE(answerer.seen().size(), std::size_t(1));
            QCOMPARE(read_file(target()), std::string("a file"));
        }
    }
    // The bot goes outside the tool while the window's own error box is up: the window closes
    // once the box is answered, never from under it, and the program goes on.
    void a_window_whose_bot_goes_under_its_box_closes_after_it() {
        add_category("essenciais", {"a.cfg"});
        fixture->make_bot("knight", false);
        fixture->tree.write(target(), "a file");  // every press on a category fails
        // A QPointer, because the window is expected to delete itself during the test and a plain
        // pointer would not show it.
        QPointer<cave_window::CaveWindow> window = open_for_knight(false);
        QVERIFY(window);
        bool gone_under_the_box = false;
        DialogAnswerer answerer;
        // The handler runs while the box is open. It removes the bot, lets events run for twice
        // the watch's longest wait so that the refresh falls within that time, and then answers
        // the box.
        answerer.then([&](QWidget* box) {
            fs::remove_all(fixture->bot_root() / "knight");
            // The main window's watch sees it and refreshes, while the box runs.
            QTest::qWait(widgets::FolderWatch::kLongestWaitMs * 2);
            // Kept in a flag and checked outside, since a QVERIFY in here would leave the handler
            // and not the test, with the box still unanswered.
            gone_under_the_box = window && !fs::exists(fixture->bot_root() / "knight");
            DialogAnswerer::press("OK")(box);
        });
        press_bar(*window, "essenciais");
        QTRY_COMPARE(answerer.seen().size(), std::size_t(1));
        QVERIFY(gone_under_the_box);
        QTRY_VERIFY(window.isNull());
        // The main window's list has dropped the bot too, which shows that the refresh took place.
        QCOMPARE(fixture->labels(), QStringList());
    }

    // A switch-off stopped part-way says which files it did remove.
    void a_press_stopped_part_way_says_what_changed() {
        add_category("essenciais", {"a.cfg", "b.cfg"});
        fixture->make_bot("knight");
        fixture->tree.write(target() / "a.cfg", "cave essenciais");
        fixture->tree.folder(target() / "b.cfg");  // present, and no file to remove
        cave_window::CaveWindow* window = open_for_knight();
        QVERIFY(window != nullptr);
        const std::vector<SeenDialog> seen = press_for_a_box(*window, "essenciais");
        QCOMPARE(seen.size(), std::size_t(1));
        QCOMPARE(seen[0].title, QString("Erro"));
        QVERIFY2(seen[0].text.startsWith("Não foi possível alterar a categoria.\nb.cfg: "),
                 qPrintable(seen[0].text));
        QVERIFY2(seen[0].text.endsWith("\nJá alterados: a.cfg."), qPrintable(seen[0].text));
        QVERIFY(!fs::exists(target() / "a.cfg"));
    }

    // Switched off, a file the user changed goes to the trash and is named; a cave folder that is
    // a link is written through by no press.
    void what_a_press_will_not_do_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("a changed file switched off")
            << "changed"
            << "Aviso"
            << "a.cfg alterado por você: movido para a lixeira";
        QTest::newRow("a link as the cave folder")
            << "link"
            << "Erro"
            << "Não foi possível alterar a categoria.\ncavebot_configs: é um link; nada foi "
               "escrito através dele";
    }
    void what_a_press_will_not_do() {
        QFETCH(QString, situation);
        QFETCH(QString, title);
        QFETCH(QString, text);
        add_category("essenciais", {"a.cfg"});
        fixture->make_bot("knight");
        const fs::path outside = fixture->tree.folder("outside");
        if (situation == "link") {
            MORVANE_SKIP_WITHOUT_LINKS();
            fs::remove_all(target());
            fixture->tree.link(target(), outside);
        } else {
            fixture->tree.write(target() / "a.cfg", "mine");
        }
        cave_window::CaveWindow* window = open_for_knight();
        QVERIFY(window != nullptr);
        const std::vector<SeenDialog> seen = press_for_a_box(*window, "essenciais");
        QCOMPARE(seen.size(), std::size_t(1));
        QCOMPARE(seen[0].title, title);
        QCOMPARE(seen[0].text, text);
        QVERIFY(entry_names(outside).empty());
        if (situation == "changed") {
            QVERIFY(!fs::exists(target() / "a.cfg"));
            QCOMPARE(read_file(fixture->trash_folder() / "files/a.cfg"), std::string("mine"));
        }
    }

    void close_bar_closes_the_window() {
        add_category("essenciais", {"a.cfg"});
        QPointer<cave_window::CaveWindow> window = open_for_knight();
        QVERIFY(window);
        // Inside the close bar, which spans x 150 to 250 and y 360 to 388, and to the left of its
        // centred label.
        press(*window, QPointF(160, 374));
        QTRY_VERIFY(window.isNull());
        // The press closes the window and toggles nothing on its way.
        QVERIFY(entry_names(target()).empty());
    }

    void empty_library_says_so() {
        // The folder exists and is empty. Without categories the window draws neither the close
        // bar nor a focus frame, so the four items below are the whole scene.
        fixture->tree.folder("caves");
        cave_window::CaveWindow* window = open_for_knight();
        QVERIFY(window != nullptr);
        QCOMPARE(drawn(*window),
                 QStringList({"rect 0,0 400x400 fill #dddddd pen none",
                              "rect 0,0 400x40 fill #333333 pen none",
                              "text 'CAVES DE KNIGHT' at 200,20 Arial Black 12 black #ffffff",
                              "text 'Nenhuma categoria encontrada em 'caves/'' at 200,200 Arial 10 "
                              "#ffffff"}));
    }

    void background_picture_is_stretched() {
        // Neither side is 400 and the shape is far from square, so scaling that kept the
        // proportions could not give 400x400. The picture must be saved before the program starts.
        QImage picture(37, 91, QImage::Format_RGB32);
        picture.fill(QColor(10, 20, 30));
        QVERIFY(picture.save(QString::fromStdString(fixture->tree.path("janela.jpeg").string()),
                             "JPEG"));
        cave_window::CaveWindow* window = open_for_knight();
        QVERIFY(window != nullptr);
        // The first item is the bottom one, so the picture lies behind everything else.
        QCOMPARE(drawn(*window).front(), QString("picture 0,0 400x400"));
    }

    void missing_cave_folder_is_an_error() {
        add_category("essenciais", {"a.cfg"});
        fixture->make_bot("knight", false);
        fixture->start();
        fixture->click_row(0);
        DialogAnswerer answerer;
        // The answer is queued before the click because the box opens during the click: the count
        // is checked right after it, without waiting.
        answerer.then(DialogAnswerer::press("OK"));
        QTest::mouseClick(&fixture->button("abrir_gerenciar_caves"), Qt::LeftButton);
        QCOMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(answerer.seen()[0].title, QString("Erro"));
        QCOMPARE(answerer.seen()[0].text, QString("Essa pasta não contém 'cavebot_configs'."));
        QVERIFY(fixture->root().findChildren<cave_window::CaveWindow*>().isEmpty());
        // The refusal must not create the folder it found missing.
        QVERIFY(!fs::exists(target()));
    }

    void several_windows_for_one_bot() {
        add_category("essenciais", {"a.cfg"});
        cave_window::CaveWindow* first = open_for_knight();
        QVERIFY(first != nullptr);
        // The row is still selected after the first window opens, so the same click opens a second
        // one and does not bring the first to the front in its place.
        QTest::mouseClick(&fixture->button("abrir_gerenciar_caves"), Qt::LeftButton);
        QCOMPARE(fixture->root().findChildren<cave_window::CaveWindow*>().size(), 2);
    }

    void a_bar_tells_how_many_files_are_present() {
        for (int i = 1; i <= 12; ++i) {
            fixture->tree.write(
                fs::path("caves/caves do 5 ao 140rr") / ("c" + std::to_string(i) + ".cfg"), "x");
        }
        fixture->tree.write("caves/essenciais/e.cfg", "x");
        // This local path hides the member function target, which would point to knight; the bot
        // here is named a.
        const fs::path target = fixture->make_bot("a") / "cavebot_configs";
        for (int i = 1; i <= 8; ++i) {
            fixture->tree.write(target / ("c" + std::to_string(i) + ".cfg"), "x");
        }
        fixture->tree.write(target / "e.cfg", "x");
        fixture->start();
        fixture->click_row(0);
        QTest::mouseClick(&fixture->button("abrir_gerenciar_caves"), Qt::LeftButton);
        cave_window::CaveWindow* window = cave_window();
        QVERIFY(window != nullptr);
        QGraphicsItem* partial = item_named(*window, "caves do 5 ao 140rr");
        QVERIFY(partial != nullptr);
        // 8 of the 12 names are in the bot, so the bar is inactive and says how far it is. A
        // complete one gives its count in the same form, 1 of 1.
        QCOMPARE(partial->toolTip(), QString("Inativo. 8 de 12 arquivos presentes"));
        QCOMPARE(item_named(*window, "essenciais")->toolTip(),
                 QString("Ativo. 1 de 1 arquivos presentes"));
    }

    // Without a mouse: the first bar has the focus as the window opens; Tab, the arrows, Home and
    // End move it; Space and Enter press what has it, "Fechar" too.
    void the_keyboard_reaches_every_bar_and_closes() {
        add_category("essenciais", {"a.cfg"});
        add_category("outra", {"b.cfg"});
        QPointer<cave_window::CaveWindow> window = open_for_knight();
        QVERIFY(window);
        window->activateWindow();
        // Focus inside the window matters only once the window is active, so the keys have to wait
        // for that.
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Asks the window again at each call, so one expression serves after every key.
        const auto focused = [&] { return window->control_name(window->focused_control()); };
        // Two bars and the close bar.
        QCOMPARE(window->control_count(), 3);
        QCOMPARE(focused(), QString("ESSENCIAIS"));
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_COMPARE(entry_names(target()), std::vector<std::string>{"a.cfg"});
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(focused(), QString("OUTRA"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(entry_names(target()), (std::vector<std::string>{"a.cfg", "b.cfg"}));
        QTest::keyClick(window, Qt::Key_Backtab);
        QCOMPARE(focused(), QString("ESSENCIAIS"));
        // From the first control, Up wraps round to the last, which is the close bar.
        QTest::keyClick(window, Qt::Key_Up);  // round to the last
        QCOMPARE(focused(), QString("Fechar"));
        QTest::keyClick(window, Qt::Key_Home);
        QCOMPARE(focused(), QString("ESSENCIAIS"));
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(focused(), QString("OUTRA"));
        const QRectF frame = item_named(*window, "focus")->sceneBoundingRect();
        // The frame must surround the bar that has the focus now, so it has to move with the focus
        // and not stay at the first bar.
        QVERIFY(frame.contains(item_named(*window, "outra")->sceneBoundingRect()));
        QTest::keyClick(window, Qt::Key_End);
        QCOMPARE(focused(), QString("Fechar"));
        QTest::keyClick(window, Qt::Key_Space);
        // Closing may finish after the key event returns, so the test waits for the pointer to
        // turn null.
        QTRY_VERIFY(window.isNull());
    }

    // What a screen reader finds: the window named by its title, a button per bar and for
    // "Fechar", each bar with its state and count in words.
    void the_accessible_tree() {
        add_category("essenciais", {"a.cfg", "b.cfg"});
        add_category("outra", {"c.cfg"});
        fixture->make_bot("knight");
        // Placed before the window opens, so that outra is complete and inactive and active
        // descriptions can both be checked.
        fixture->tree.write(target() / "c.cfg", "x");
        cave_window::CaveWindow* window = open_for_knight();
        QVERIFY(window != nullptr);
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(window);
        QVERIFY(tree != nullptr);
        QCOMPARE(tree->role(), QAccessible::Window);
        QCOMPARE(tree->text(QAccessible::Name), QString("Caves de knight"));
        QCOMPARE(tree->childCount(), 3);
        // Bars in display order, then the close bar. The names are the capitals drawn on the bars,
        // and "Fechar" has no state to describe.
        const QStringList names = {"ESSENCIAIS", "OUTRA", "Fechar"};
        const QStringList descriptions = {"inativo, 0 de 2 arquivos", "ativo, 1 de 1 arquivos", ""};
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* control = tree->child(i);
            QVERIFY(control != nullptr);
            QCOMPARE(control->role(), QAccessible::Button);
            QCOMPARE(control->text(QAccessible::Name), names[i]);
            QCOMPARE(control->text(QAccessible::Description), descriptions[i]);
            QCOMPARE(control->parent(), tree);
            QVERIFY(control->state().focusable);
            // The first bar has the focus from the start, and no other child may claim it.
            QCOMPARE(control->state().focused, i == 0);
            QVERIFY(!control->rect().isEmpty());
        }
        QCOMPARE(tree->focusChild(), tree->child(0));
        // Its press is the bar's press.
        QAccessibleActionInterface* press = tree->child(0)->actionInterface();
        QVERIFY(press != nullptr);
        press->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(entry_names(target()), (std::vector<std::string>{"a.cfg", "b.cfg", "c.cfg"}));
        // The same child is asked again after the press, so its description has to follow the
        // files: from "0 de 2" to "2 de 2".
        QCOMPARE(tree->child(0)->text(QAccessible::Description), QString("ativo, 2 de 2 arquivos"));
    }

    void a_cave_window_follows_its_folder() {
        fixture->tree.write("caves/essenciais/e.cfg", "x");
        const fs::path target = fixture->make_bot("a") / "cavebot_configs";
        fixture->start();
        fixture->click_row(0);
        QTest::mouseClick(&fixture->button("abrir_gerenciar_caves"), Qt::LeftButton);
        cave_window::CaveWindow* window = cave_window();
        QVERIFY(window != nullptr);
        const auto fill = [&] {
            return static_cast<QGraphicsRectItem*>(item_named(*window, "essenciais"))
                ->brush()
                .color()
                .name();
        };
        QCOMPARE(fill(), QString("#d11a1a"));
        fixture->tree.write(target / "e.cfg", "put there by hand");
        QTRY_COMPARE(fill(), QString("#1aa12c"));
        // Removed and made again by hand at once, the folder is a new one: followed all the same.
        fs::remove_all(target);
        fs::create_directory(target);
        QTRY_COMPARE(fill(), QString("#d11a1a"));
        QTest::qWait(widgets::FolderWatch::kLongestWaitMs + widgets::FolderWatch::kRetryMs);
        fixture->tree.write(target / "e.cfg", "again");
        QTRY_COMPARE(fill(), QString("#1aa12c"));
    }

    // The window goes with its bot, however the bot goes; a press never brings the bot back.
    void a_cave_window_closes_when_its_bot_goes_data() {
        QTest::addColumn<bool>("by_the_tool");
        QTest::newRow("deleted by the tool") << true;
        QTest::newRow("deleted by another program") << false;
    }
    void a_cave_window_closes_when_its_bot_goes() {
        QFETCH(bool, by_the_tool);
        add_category("essenciais", {"a.cfg"});
        QPointer<cave_window::CaveWindow> window = open_for_knight();
        QVERIFY(window);
        if (by_the_tool) {
            // The row is selected again so that the delete button acts on this bot.
            fixture->click_row(0);
            QTest::mouseClick(&fixture->button("excluir"), Qt::LeftButton);
        } else {
            // Nothing in the program is told of this; the window has to learn of it from the disk.
            fs::remove_all(fixture->bot_root() / "knight");
        }
        QTRY_VERIFY(window.isNull());
        // Closing must not write anything that would bring the folder back.
        QVERIFY(!fs::exists(fixture->bot_root() / "knight"));
    }

    // Gone before the window heard of it: a press fails and makes nothing. It says so in an
    // "Erro", unless the window, which follows its bot, closes first on seeing it go (a busy
    // machine can take that long over the press): nothing is made either way.
    void a_press_never_makes_the_bot_folder() {
        add_category("essenciais", {"a.cfg"});
        fixture->tree.write("caves/essenciais/a.cfg", "cave");
        QPointer<cave_window::CaveWindow> window = open_for_knight();
        QVERIFY(window);
        fs::remove_all(fixture->bot_root() / "knight");
        DialogAnswerer answerer;
        press_bar(*window, "essenciais");
        QTRY_VERIFY(!answerer.seen().empty() || window.isNull());
        if (!answerer.seen().empty()) {
            QCOMPARE(answerer.seen().size(), std::size_t(1));
            QCOMPARE(answerer.seen()[0].title, QString("Erro"));
        }
        QVERIFY(!fs::exists(fixture->bot_root() / "knight"));
    }

    void a_cave_window_follows_a_rename_by_the_tool() {
        add_category("essenciais", {"a.cfg"});
        QPointer<cave_window::CaveWindow> window = open_for_knight();
        QVERIFY(window);
        fixture->click_row(0);
        DialogAnswerer answerer;
        // The new name is queued before the click, since the rename dialog opens during it.
        answerer.then(DialogAnswerer::type("paladin"));
        QTest::mouseClick(&fixture->button("renomear"), Qt::LeftButton);
        QCOMPARE(fixture->labels(), QStringList({"0 - paladin"}));
        // The same window stays open under the new name; it is not closed and opened again.
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QString("Caves de paladin"));
        const auto* header = static_cast<QGraphicsSimpleTextItem*>(item_named(*window, "header"));
        QCOMPARE(header->text(), QString("CAVES DE PALADIN"));
        // The press must go to the new path. Had the window kept the old one, it would find no bot
        // there and fail, and paladin would stay empty.
        press_bar(*window, "essenciais");
        QCOMPARE(entry_names(fixture->bot_root() / "paladin/cavebot_configs"),
                 std::vector<std::string>({"a.cfg"}));
        QVERIFY(!fs::exists(fixture->bot_root() / "knight"));
        QTRY_COMPARE(fill_of(*window, "essenciais"), QString("#1aa12c"));
    }

    // A name too long for the header is cut at its end: "CAVES DE" and the name's start show,
    // and the whole of it is in the tooltip and the canvas's accessible name.
    void a_long_name_is_cut_at_its_end() {
        add_category("essenciais", {"a.cfg"});
        const QString name = QString("abcdefghij").repeated(20);
        fixture->make_bot(name.toStdString());
        fixture->start();
        fixture->click_row(0);
        QTest::mouseClick(&fixture->button("abrir_gerenciar_caves"), Qt::LeftButton);
        auto* window = fixture->root().findChild<cave_window::CaveWindow*>("cave_window");
        QVERIFY(window != nullptr);
        const auto* header = static_cast<QGraphicsSimpleTextItem*>(item_named(*window, "header"));
        QVERIFY(header != nullptr);
        const QString whole = "CAVES DE " + name.toUpper();
        QVERIFY2(header->text().startsWith("CAVES DE ABCDEFGHIJ") && header->text().endsWith("…"),
                 qPrintable(header->text()));
        QVERIFY(header->sceneBoundingRect().left() >= 0 &&
                header->sceneBoundingRect().right() <= 400);
        QCOMPARE(header->toolTip(), whole);
        QCOMPARE(canvas_of(*window)->accessibleName(), whole);
    }

    // The menu's "Gerenciar Caves" over several bots: those without a cave folder are named and
    // left out; a bar is green only when every bot holds the category whole, and a press takes
    // every bot the same way.
    void one_cave_window_for_several_bots() {
        add_category("essenciais", {"a.cfg", "b.cfg"});
        fixture->make_bot("anna");
        fixture->make_bot("bare", false);
        fixture->make_bot("cleo");
        fixture->tree.write(fixture->bot_root() / "anna/cavebot_configs/a.cfg", "mine");
        fixture->tree.write(fixture->bot_root() / "anna/cavebot_configs/b.cfg", "mine");
        fixture->start();
        // The rows are in name order: anna 0, bare 1, cleo 2. Control adds the later rows to the
        // selection.
        fixture->click_row(0);
        fixture->click_row(1, Qt::ControlModifier);
        fixture->click_row(2, Qt::ControlModifier);
        DialogAnswerer answerer;
        fixture->use_menu([&] { fixture->right_click_row(0); }, "Gerenciar Caves");
        QCOMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(answerer.seen()[0].title, QString("Aviso"));
        // One box names the bots left out, and the window then opens for the other two, so its
        // title counts 2 and not the 3 selected.
        QCOMPARE(answerer.seen()[0].text, QString("Sem 'cavebot_configs', ficam de fora:\nbare"));
        cave_window::CaveWindow* window = cave_window();
        QVERIFY(window != nullptr);
        QCOMPARE(window->windowTitle(), QString("Caves de 2 bots"));
        QCOMPARE(static_cast<QGraphicsSimpleTextItem*>(item_named(*window, "header"))->text(),
                 QString("CAVES DE 2 BOTS"));
        const auto tip = [&] { return item_named(*window, "essenciais")->toolTip(); };
        QCOMPARE(fill_of(*window, "essenciais"), QString("#d11a1a"));
        // With several bots the tip counts bots and not files. anna has both names, though with
        // her own text, and cleo has none, so one of two is complete.
        QCOMPARE(tip(), QString("Inativo. 1 de 2 bots completos"));
        press_bar(*window, "essenciais");  // red: completes it in cleo, leaves anna's own files
        QCOMPARE(fill_of(*window, "essenciais"), QString("#1aa12c"));
        QCOMPARE(tip(), QString("Ativo. 2 de 2 bots completos"));
        QCOMPARE(read_file(fixture->bot_root() / "anna/cavebot_configs/a.cfg"),
                 std::string("mine"));
        QCOMPARE(entry_names(fixture->bot_root() / "cleo/cavebot_configs"),
                 std::vector<std::string>({"a.cfg", "b.cfg"}));
        // Every bot is complete now, so the direction turns to clearing for all of them. anna's
        // changed files leave her folder too.
        press_bar(*window, "essenciais");  // green: clears it from both
        QVERIFY(entry_names(fixture->bot_root() / "anna/cavebot_configs").empty());
        QVERIFY(entry_names(fixture->bot_root() / "cleo/cavebot_configs").empty());
        // The bot that was left out stays untouched by both presses.
        QVERIFY(!fs::exists(fixture->bot_root() / "bare/cavebot_configs"));
    }

    // Each press of the window is taken back by Ctrl+Z in the main window, the newest first: the
    // file a switch-off sent to the trash comes back from it, a file changed since a switch-on
    // stays, and the bar follows the disk.
    void a_press_is_undone_with_ctrl_z() {
        add_category("essenciais", {"a.cfg", "b.cfg"});
        cave_window::CaveWindow* window = open_for_knight();
        QVERIFY(window != nullptr);
        const fs::path caves = fixture->bot_root() / "knight/cavebot_configs";
        press_bar(*window, "essenciais");  // on
        fixture->tree.write(caves / "a.cfg", "mine");
        QCOMPARE(press_for_a_box(*window, "essenciais").size(), std::size_t(1));  // off
        QVERIFY(entry_names(caves).empty());
        const auto ctrl_z = [&] {
            fixture->root().activateWindow();
            if (!QTest::qWaitForWindowActive(&fixture->root())) {
                qWarning("main window not active");
            }
            DialogAnswerer answerer;
            answerer.then(DialogAnswerer::press("OK"));
            QTest::keyClick(&fixture->list(), Qt::Key_Z, Qt::ControlModifier);
            return answerer.seen().empty() ? QString() : answerer.seen().front().text;
        };
        QCOMPARE(ctrl_z(), QString("Desfeito: Desativar essenciais (1 bot).\n"
                                   "2 arquivos voltaram como estavam."));
        QCOMPARE(read_file(caves / "a.cfg"), std::string("mine"));
        QCOMPARE(read_file(caves / "b.cfg"), std::string("cave essenciais"));
        QVERIFY(entry_names(fixture->trash_folder() / "files").empty());
        QTRY_COMPARE(fill_of(*window, "essenciais"), QString("#1aa12c"));
        QCOMPARE(ctrl_z(), QString("Desfeito: Ativar essenciais (1 bot).\n"
                                   "1 arquivo voltou como estava.\n"
                                   "knight/cavebot_configs/a.cfg foi alterado depois de ativar "
                                   "as caves: mantido"));
        QCOMPARE(entry_names(caves), std::vector<std::string>{"a.cfg"});
        QCOMPARE(read_file(caves / "a.cfg"), std::string("mine"));
        QTRY_COMPARE(fill_of(*window, "essenciais"), QString("#d11a1a"));
    }

    // A press over many bots stopped after some: those bots have the category whole, the others
    // are as they were, and the bar says so.
    void a_press_over_many_bots_stopped_halfway() {
        add_category("essenciais", {"a.cfg", "b.cfg"});
        const QStringList names = {"b1", "b2", "b3", "b4", "b5"};
        for (const QString& name : names) {
            fixture->make_bot(name.toStdString());
        }
        fixture->start();
        // Selects all five bots with the keyboard, so that the menu opens one window for them all.
        QTest::keyClick(&fixture->list(), Qt::Key_A, Qt::ControlModifier);
        fixture->use_menu([&] { fixture->right_click_row(0); }, "Gerenciar Caves");
        cave_window::CaveWindow* window = cave_window();
        QVERIFY(window != nullptr);
        // The outer hook receives the progress of the task about to run and puts a second hook on
        // it, which asks for a stop as soon as two bots are done. The press below then always
        // stops at the same place, however fast the disk is.
        widgets::LongTask::set_seam([](Progress& progress) {
            progress.set_seam([&progress](std::size_t done) {
                if (done >= 2) {
                    progress.stop();
                }
            });
        });
        press_bar(*window, "essenciais");
        // The hook is static and would outlive this test, stopping long tasks in the later ones as
        // well.
        widgets::LongTask::set_seam({});
        for (int i = 0; i < names.size(); ++i) {
            // b1 and b2 have both files and the other three have none. No bot may be left with one
            // of two, so a stop takes effect between bots and not within one.
            QCOMPARE(entry_names(fixture->bot_root() / names[i].toStdString() / "cavebot_configs")
                         .size(),
                     std::size_t(i < 2 ? 2 : 0));
        }
        QCOMPARE(item_named(*window, "essenciais")->toolTip(),
                 QString("Inativo. 2 de 5 bots completos"));
    }

    // A bot that fails does not stop the others; the one box names the bot and the file.
    void a_failure_in_one_of_several_bots_is_named() {
        add_category("essenciais", {"a.cfg"});
        fixture->make_bot("anna");
        fixture->make_bot("cleo", false);
        fixture->tree.write(fixture->bot_root() / "cleo/cavebot_configs", "a file in the way");
        cave_window::CaveWindow* window = open_for_the_first_two();
        QVERIFY(window != nullptr);
        QCOMPARE(window->windowTitle(), QString("Caves de 2 bots"));
        DialogAnswerer answerer;
        press_bar(*window, "essenciais");
        QTRY_COMPARE(answerer.seen().size(), std::size_t(1));
        QVERIFY2(answerer.seen()[0].text.startsWith(
                     "Não foi possível alterar a categoria.\ncleo: cavebot_configs: "),
                 qPrintable(answerer.seen()[0].text));
        QCOMPARE(entry_names(fixture->bot_root() / "anna/cavebot_configs"),
                 std::vector<std::string>({"a.cfg"}));
    }
};

// Widgets need an application object and an event loop, so this main builds one, unlike a test
// that touches files alone.
QTEST_MAIN(TestCaveWindow)
#include "test_cave_window.moc"
