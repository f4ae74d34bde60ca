// What users of desktop tools reach for: keys, double-click, focus and its mark, the header font,
// helpers that cannot open, an unreadable bot root, bar counts, the list following the disk, and
// a deletion that can be undone.
#include <QFontDatabase>
#include <QFontInfo>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QtTest>

#include "app_fixture.h"
#include "cave_manager/cave_window.h"
#include "dialog_answerer.h"
#include "widgets/canvas_items.h"

using namespace morvane;
using namespace morvane::testing;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Starts the application on a prepared disk, drives it with key presses, clicks and outside
// changes to the files, and checks what a user would notice: labels, selection, dialogs, colours
// and tooltips. Tests that expect a dialog queue its reply first. Checks made with the QTRY macros
// allow for something that arrives later, such as a window, a dialog or the list catching up with
// the disk, while plain comparisons demand the result as soon as the key or click returns. Each
// test gets its own fixture.
class TestDesktopHabits : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;

    QList<int> selected() const { return fixture->list_view().selected_rows(); }
    // Looks the window up afresh among the root's descendants and gives null when none is found. A
    // pointer kept from before a close must not be used again.
    cave_manager::CaveWindow* cave_window() const {
        return fixture->root.findChild<cave_manager::CaveWindow*>("cave_window");
    }
    static QGraphicsItem* item_named(const cave_manager::CaveWindow& window, const QString& name) {
        // The qualifier is needed: inside the class, this member hides the free function of the
        // same name.
        return testing::item_named(*window.canvas()->scene(), name);
    }

private slots:
    void init() { fixture = std::make_unique<AppFixture>(); }
    void cleanup() { fixture.reset(); }

    void keys_run_the_commands_data() {
        // Keys and modifiers travel as int and are cast back to their Qt types when the key is
        // sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("title");  // of the dialog the command opens
        QTest::newRow("Ctrl+N creates")
            << int(Qt::Key_N) << int(Qt::ControlModifier) << "Criar Bot";
        QTest::newRow("F2 renames") << int(Qt::Key_F2) << 0 << "Renomear";
    }
    void keys_run_the_commands() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, title);
        fixture->start_with_bots({"a"});
        fixture->click_row(0);
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::press("Cancelar"));
        // The key goes to the window, not to the list, so the command must work without the list
        // receiving it; F2 acts on the row clicked above.
        QTest::keyClick(fixture->list().window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(answerer.seen()[0].title, title);
    }

    void delete_key_deletes_and_ctrl_a_selects_every_line() {
        fixture->start_with_bots({"a", "b", "c"});
        fixture->list().setFocus();
        QTest::keyClick(&fixture->list(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(selected(), QList<int>({0, 1, 2}));
        // No reply is queued, since deleting bots that the trash accepts opens no dialog.
        QTest::keyClick(&fixture->list(), Qt::Key_Delete);
        QCOMPARE(fixture->labels(), QStringList());
        QVERIFY(entry_names(fixture->bot_root()).empty());
    }

    void f5_refreshes() {
        fixture->start_with_bots({"a"});
        fixture->make_bot("b");
        QTest::keyClick(&fixture->list(), Qt::Key_F5);
        // Compared without waiting, so the refresh has to be done when the key press returns,
        // without leaning on the list's own watching of the disk.
        QCOMPARE(fixture->labels(), QStringList({"0 - a", "1 - b"}));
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
        // Wait until the first window is gone, or the lookup below could find it instead of the
        // one the double click opens.
        QTRY_VERIFY(cave_window() == nullptr);

        // Item rectangles are in viewport coordinates, so the mouse events go to the viewport. Row
        // 1 was clicked before and row 0 is used now: the title must name the row double-clicked,
        // not the earlier selection.
        const QPoint line = fixture->list().visualItemRect(fixture->list().item(0)).center();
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
        const QImage unfocused = button.grab().toImage();
        button.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button.hasFocus());
        const QImage focused = button.grab().toImage();
        // The mark is an outline in the text colour, at the button's edge.
        int marked = 0;
        // Counts along the top row the pixels that turned white with the focus; those white before
        // do not count. A button 200 pixels wide needs more than 50, so gaps in the outline or
        // rounded corners are allowed.
        for (int x = 0; x < focused.width(); ++x) {
            marked += focused.pixelColor(x, 0) == QColor(Qt::white) &&
                      unfocused.pixelColor(x, 0) != QColor(Qt::white);
        }
        QVERIFY2(marked > focused.width() / 4, qPrintable(QString::number(marked)));
    }

    void headers_are_a_black_sans_where_arial_black_is_missing() {
        if (QFontDatabase::hasFamily("Arial Black")) {
            QSKIP("Arial Black is installed here: it is used as it is");
        }
        fixture->start();
        const auto* canvas = fixture->root.findChild<QGraphicsView*>("canvas");
        QVERIFY(canvas != nullptr);
        const auto* title = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(
            testing::item_named(*canvas->scene(), "title"));
        QVERIFY(title != nullptr);
        // QFont holds what was asked for; QFontInfo tells which font Qt really found.
        const QFontInfo resolved(title->font());
        QCOMPARE(resolved.family(), QString("Lato"));
        QCOMPARE(resolved.weight(), int(QFont::Black));
    }

    void helpers_that_cannot_open_say_so_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("error");
        QTest::newRow("folder") << "abrir_pasta"
                                << "Não foi possível abrir a pasta.";
        QTest::newRow("site") << "visitar_site"
                              << "Não foi possível abrir o site.";
    }
    void helpers_that_cannot_open_say_so() {
        QFETCH(QString, button);
        QFETCH(QString, error);
        fixture->openers_fail = true;
        fixture->start_with_bots({"a"});
        fixture->click_row(0);
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::press("OK"));
        QTest::mouseClick(&fixture->button(button.toLatin1().constData()), Qt::LeftButton);
        QTRY_COMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(answerer.seen()[0].title, QString("Erro"));
        QCOMPARE(answerer.seen()[0].text, error);
    }

    void an_unreadable_bot_root_is_reported_once() {
        // Reading a directory at this path gives ENOTDIR, the reason the dialog must show under
        // the message and the path.
        fixture->tree.write("appdata/otclientv8/morvane/bot", "a file where the root must be");
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::press("OK"));
        // The answerer is ready before this call because the error may appear during the start.
        fixture->start();
        QTRY_COMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(answerer.seen()[0].title, QString("Erro"));
        QCOMPARE(answerer.seen()[0].text, "Não foi possível abrir a pasta dos bots:\n" +
                                              QString::fromStdString(fixture->bot_root().string()) +
                                              "\n" +
                                              QString::fromLocal8Bit(std::strerror(ENOTDIR)));
        // Gives a repeated report time to appear; the count must stay at one.
        QTest::qWait(50);
        QCOMPARE(answerer.seen().size(), std::size_t(1));
    }

    void a_bar_tells_how_many_files_are_present() {
        // Twelve files are on offer and c1 to c8 lie in the bot, hence 8 of 12. Both groups share
        // one target folder, so its ninth file, e.cfg, must count for essenciais only, as 1 of 1.
        for (int i = 1; i <= 12; ++i) {
            fixture->tree.write(
                fs::path("caves/caves do 5 ao 140rr") / ("c" + std::to_string(i) + ".cfg"), "x");
        }
        fixture->tree.write("caves/essenciais/e.cfg", "x");
        const fs::path target = fixture->make_bot("a") / "cavebot_configs";
        for (int i = 1; i <= 8; ++i) {
            fixture->tree.write(target / ("c" + std::to_string(i) + ".cfg"), "x");
        }
        fixture->tree.write(target / "e.cfg", "x");
        fixture->start();
        fixture->click_row(0);
        QTest::mouseClick(&fixture->button("abrir_gerenciar_caves"), Qt::LeftButton);
        cave_manager::CaveWindow* window = cave_window();
        QVERIFY(window != nullptr);
        QGraphicsItem* partial = item_named(*window, "caves do 5 ao 140rr");
        QVERIFY(partial != nullptr);
        QCOMPARE(partial->toolTip(), QString("8 de 12 arquivos presentes"));
        QCOMPARE(item_named(*window, "essenciais")->toolTip(),
                 QString("1 de 1 arquivos presentes"));
    }

    void the_list_follows_the_disk() {
        fixture->start_with_bots({"a", "b"});
        fixture->click_row(1);
        fixture->make_bot("c");
        // Nothing was pressed, so the list must notice the new folder by itself, and the test has
        // to wait for it.
        QTRY_COMPARE(fixture->labels(), QStringList({"0 - a", "1 - b", "2 - c"}));
        QCOMPARE(selected(), QList<int>{1});  // "b" is still selected
        fs::remove_all(fixture->bot_root() / "a");
        QTRY_COMPARE(fixture->labels(), QStringList({"0 - b", "1 - c"}));
        // The selection belongs to the bot, not to the row number: with a gone, b moves from row 1
        // to row 0 and stays selected.
        QCOMPARE(selected(), QList<int>{0});
    }

    void a_cave_window_follows_its_folder() {
        fixture->tree.write("caves/essenciais/e.cfg", "x");
        const fs::path target = fixture->make_bot("a") / "cavebot_configs";
        fixture->start();
        fixture->click_row(0);
        QTest::mouseClick(&fixture->button("abrir_gerenciar_caves"), Qt::LeftButton);
        cave_manager::CaveWindow* window = cave_window();
        QVERIFY(window != nullptr);
        // Finds the bar on each call, because a redraw may replace the item and leave an old
        // pointer dangling.
        const auto fill = [&] {
            return static_cast<QGraphicsRectItem*>(item_named(*window, "essenciais"))
                ->brush()
                .color()
                .name();
        };
        QCOMPARE(fill(), QString("#d11a1a"));
        fixture->tree.write(target / "e.cfg", "put there by hand");
        // The source file holds x and this one other text, so the name being present is enough to
        // turn the bar from red (0 of 1) to green (1 of 1).
        QTRY_COMPARE(fill(), QString("#1aa12c"));
    }

    void a_deletion_is_undone_with_ctrl_z() {
        fixture->start_with_bots({"a", "b"});
        const fs::path bot = fixture->bot_root() / "a";
        fixture->tree.write(bot / "scripts/run.sh", "#!/bin/sh\n");
        fs::permissions(bot / "scripts/run.sh", fs::perms(0750));
        // The folder's time is set after the file is written, since adding an entry to a folder
        // changes it.
        set_modification(bot / "scripts/run.sh", 1'000'000'000, 500);
        set_modification(bot / "scripts", 1'100'000'000);
        const std::int64_t file_time = modification_ns(bot / "scripts/run.sh");
        const std::int64_t folder_time = modification_ns(bot / "scripts");
        fixture->click_row(0);
        QTest::mouseClick(&fixture->button("excluir"), Qt::LeftButton);
        QCOMPARE(fixture->labels(), QStringList{"0 - b"});
        QVERIFY(!fs::exists(bot));
        // The trash keeps the content under files, and under info a record of the same name plus
        // .trashinfo.
        QVERIFY(fs::exists(fixture->trash_folder() / "files/a/scripts/run.sh"));
        QVERIFY(fs::exists(fixture->trash_folder() / "info/a.trashinfo"));

        QTest::keyClick(&fixture->list(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(fixture->labels(), QStringList({"0 - a", "1 - b"}));
        QCOMPARE(read_file(bot / "scripts/run.sh"), std::string("#!/bin/sh\n"));
        QCOMPARE(fs::status(bot / "scripts/run.sh").permissions(), fs::perms(0750));
        QCOMPARE(modification_ns(bot / "scripts/run.sh"), file_time);
        QCOMPARE(modification_ns(bot / "scripts"), folder_time);
        QVERIFY(entry_names(fixture->trash_folder() / "files").empty());
        QVERIFY(entry_names(fixture->trash_folder() / "info").empty());
    }

    void an_undo_onto_a_taken_name_leaves_the_bot_in_the_trash() {
        fixture->start_with_bots({"a", "b"});
        fixture->tree.write(fixture->bot_root() / "a/own.txt", "the deleted one");
        fixture->click_row(0);
        QTest::mouseClick(&fixture->button("excluir"), Qt::LeftButton);
        fixture->make_bot("a");  // made again before the undo
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::press("OK"));
        QTest::keyClick(&fixture->list(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(answerer.seen()[0].title, QString("Erro"));
        // Only the end is fixed here: the last line names the bot whose place is taken.
        QVERIFY(answerer.seen()[0].text.endsWith("\na"));
        QVERIFY(!fs::exists(fixture->bot_root() / "a/own.txt"));
        // The refused undo leaves the trashed copy as it was, so it can still be recovered.
        QCOMPARE(read_file(fixture->trash_folder() / "files/a/own.txt"),
                 std::string("the deleted one"));
    }

    void uninstalling_is_undone_with_ctrl_z() {
        fixture->start_with_bots({"a", "b"});
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::press("Sim"));
        QTest::mouseClick(&fixture->button("desinstalar"), Qt::LeftButton);
        QCOMPARE(fixture->labels(), QStringList());
        // The entry is the bot root itself, not one per bot, which is why one Ctrl+Z below is
        // enough.
        QVERIFY(fs::exists(fixture->trash_folder() / "files/bot/a"));
        fixture->root.activateWindow();  // back from the question box
        // A Qt window shortcut fires only in the active window, so a window that stays inactive
        // fails the test here rather than at the labels.
        QVERIFY(QTest::qWaitForWindowActive(&fixture->root));
        QTest::keyClick(&fixture->list(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(fixture->labels(), QStringList({"0 - a", "1 - b"}));
        QVERIFY(entry_names(fixture->trash_folder() / "files").empty());
    }
};

// QTEST_MAIN supplies main and runs the test slots in the order they are declared.
QTEST_MAIN(TestDesktopHabits)
#include "test_desktop_habits.moc"
