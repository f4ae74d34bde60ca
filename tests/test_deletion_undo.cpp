// Deleted bots go to the user's trash and Ctrl+Z puts them back, driven through the real buttons,
// keys and dialogs, with the disk and the trash checked afterwards.
#include <sys/mount.h>
#include <unistd.h>

#include <QtTest>
#include <cerrno>
#include <cstring>

#include "app_fixture.h"
#include "dialog_answerer.h"

using namespace morvane;
using namespace morvane::testing;
namespace fs = std::filesystem;

// Drives the main window through its own widgets: a test lays out bots on disk, selects rows,
// deletes them, presses Ctrl+Z, then compares the list's labels, the bot root and the trash
// folder. The helpers queue the dialog answers before they act and return the dialogs that were
// shown, so a test can check that nothing was asked as well as what was asked. Each test gets a
// fixture of its own, and the folders mounted during it are unmounted before that fixture goes.
class TestDeletionUndo : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    // Only mounts that succeeded are listed here. A folder cannot be removed while something is
    // mounted on it, so cleanup() empties this list first.
    std::vector<fs::path> mounts;

    // Presses Delete on the list, answering what it asks in order; returns what it showed.
    std::vector<SeenDialog> press_delete(const QList<DialogAnswerer::Answer>& answers = {}) {
        return with_answers(answers, [&] { QTest::keyClick(&fixture->list(), Qt::Key_Delete); });
    }
    std::vector<SeenDialog> ctrl_z(const QList<DialogAnswerer::Answer>& answers = {}) {
        return with_answers(answers, [&] {
            fixture->root().activateWindow();  // back from any box before
            // A window that does not become active only gives a warning. The key is sent anyway,
            // and the caller's own checks decide the result.
            if (!QTest::qWaitForWindowActive(&fixture->root())) {
                qWarning("main window not active");
            }
            QTest::keyClick(&fixture->list(), Qt::Key_Z, Qt::ControlModifier);
        });
    }
    // A QCOMPARE that fails in here returns from this helper only: the test is marked as failed,
    // but its caller runs on. The size is compared first so that seen[0] exists.
    void nothing_to_undo() {
        const std::vector<SeenDialog> seen = ctrl_z({DialogAnswerer::press("OK")});
        QCOMPARE(seen.size(), std::size_t(1));
        QCOMPARE(seen[0].title, QString("Aviso"));
        QCOMPARE(seen[0].text, QString("Nada para desfazer."));
    }
    std::vector<SeenDialog> click(const char* button,
                                  const QList<DialogAnswerer::Answer>& answers) {
        return with_answers(answers,
                            [&] { QTest::mouseClick(&fixture->button(button), Qt::LeftButton); });
    }
    // The answers must be queued before act() runs, because a box opened modally inside it does
    // not let it return until the box is closed.
    static std::vector<SeenDialog> with_answers(const QList<DialogAnswerer::Answer>& answers,
                                                const std::function<void()>& act) {
        DialogAnswerer answerer;
        for (const DialogAnswerer::Answer& answer : answers) {
            answerer.then(answer);
        }
        act();
        QTest::qWait(20);  // a box that comes late still counts
        return answerer.seen();
    }
    // A bot that is a mount point: no trash of its own file system can take it.
    bool mount_over(const fs::path& bot) {
        // The mount is tried only as root, and false lets the caller skip the test. The new tmpfs
        // hides what the bot's folder held, and a mount point can neither be renamed away nor
        // moved by a rename to another file system.
        if (::geteuid() != 0 || ::mount("none", bot.c_str(), "tmpfs", 0, "size=1m") != 0) {
            return false;
        }
        mounts.push_back(bot);
        return true;
    }

private slots:
    // The fixture is built but not started, so a test can still spoil the trash before
    // start_with_bots().
    void init() { fixture = std::make_unique<AppFixture>(); }
    void cleanup() {
        for (const fs::path& where : mounts) {
            ::umount(where.c_str());
        }
        mounts.clear();
        fixture.reset();
    }

    void a_deletion_is_undone_with_ctrl_z() {
        fixture->start_with_bots({"a", "b"});
        const fs::path bot = fixture->bot_root() / "a";
        fixture->tree.write(bot / "scripts/run.sh", "#!/bin/sh\n");
        fs::permissions(bot / "scripts/run.sh", fs::perms(0750));
        set_modification(bot / "scripts/run.sh", 1'000'000'000, 500);
        // The folder's time is set after run.sh is written, since creating an entry in a folder
        // changes that folder's time.
        set_modification(bot / "scripts", 1'100'000'000);
        // The times are read back from the disk, so the later comparison is with what the file
        // system really stored, whatever its precision.
        const std::int64_t file_time = modification_ns(bot / "scripts/run.sh");
        const std::int64_t folder_time = modification_ns(bot / "scripts");
        fixture->click_row(0);
        QTest::mouseClick(&fixture->button("excluir"), Qt::LeftButton);
        // A label is the row's number and the bot's name, so "b" moves up from 1 to 0.
        QCOMPARE(fixture->labels(), QStringList{"0 - b"});
        QVERIFY(!fs::exists(bot));
        QVERIFY(fs::exists(fixture->trash_folder() / "files/a/scripts/run.sh"));
        QVERIFY(fs::exists(fixture->trash_folder() / "info/a.trashinfo"));

        QTest::keyClick(&fixture->list(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(fixture->labels(), QStringList({"0 - a", "1 - b"}));
        QCOMPARE(read_file(bot / "scripts/run.sh"), std::string("#!/bin/sh\n"));
        QCOMPARE(fs::status(bot / "scripts/run.sh").permissions(), fs::perms(0750));
        QCOMPARE(modification_ns(bot / "scripts/run.sh"), file_time);
        QCOMPARE(modification_ns(bot / "scripts"), folder_time);
        // Undo must take away both halves of the trash entry: the folder under files and its
        // record under info.
        QVERIFY(entry_names(fixture->trash_folder() / "files").empty());
        QVERIFY(entry_names(fixture->trash_folder() / "info").empty());
    }

    // The undo may neither replace nor merge into the new "a": own.txt must be missing from the
    // new bot and still be readable in the trash.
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
        // The name of the bot that could not come back stands alone on the last line of the
        // message.
        QVERIFY(answerer.seen()[0].text.endsWith("\na"));
        QVERIFY(!fs::exists(fixture->bot_root() / "a/own.txt"));
        QCOMPARE(read_file(fixture->trash_folder() / "files/a/own.txt"),
                 std::string("the deleted one"));
    }

    void uninstalling_is_undone_with_ctrl_z() {
        fixture->start_with_bots({"a", "b"});
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::press("Sim"));
        QTest::mouseClick(&fixture->button("desinstalar"), Qt::LeftButton);
        QCOMPARE(fixture->labels(), QStringList());
        // The whole bot root goes to the trash as one entry named "bot", so the bots lie one level
        // deeper than after a single deletion.
        QVERIFY(fs::exists(fixture->trash_folder() / "files/bot/a"));
        ctrl_z();
        QCOMPARE(fixture->labels(), QStringList({"0 - a", "1 - b"}));
        QVERIFY(entry_names(fixture->trash_folder() / "files").empty());
        QVERIFY(entry_names(fixture->trash_folder() / "info").empty());
    }

    void what_no_trash_takes_is_asked_first_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Não keeps it") << "Não";
        QTest::newRow("Sim deletes it for good") << "Sim";
    }
    void what_no_trash_takes_is_asked_first() {
        QFETCH(QString, answer);
        // With a plain file named info, no record can be created below it, and this holds for root
        // too, whom a mere lack of permission would not stop.
        fixture->tree.write(fixture->trash_folder() / "info", "a file where a folder must be");
        fixture->start_with_bots({"a", "b"});
        fixture->tree.write(fixture->bot_root() / "a/own.txt", "the user's");
        fixture->click_row(0);
        const std::vector<SeenDialog> seen = press_delete({DialogAnswerer::press(answer)});
        QCOMPARE(seen.size(), std::size_t(1));
        QCOMPARE(seen[0].title, QString("Confirmar"));
        QCOMPARE(seen[0].text,
                 QString("Não é possível mover para a lixeira:\na\nExcluir definitivamente?"));
        // Pressing Enter without reading must keep the bot, so the refusing button is the default.
        QCOMPARE(seen[0].default_button, QString("Não"));
        if (answer == "Não") {
            QCOMPARE(read_file(fixture->bot_root() / "a/own.txt"), std::string("the user's"));
            QCOMPARE(fixture->labels(), QStringList({"0 - a", "1 - b"}));
            nothing_to_undo();  // nothing was deleted
            return;
        }
        QVERIFY(!fs::exists(fixture->bot_root() / "a"));
        QCOMPARE(fixture->labels(), QStringList({"0 - b"}));
        // A permanent deletion still takes its place in the undo history: Ctrl+Z names the bot
        // that is gone instead of saying that there is nothing to undo.
        const std::vector<SeenDialog> undo = ctrl_z({DialogAnswerer::press("OK")});
        QCOMPARE(undo.size(), std::size_t(1));
        QCOMPARE(undo[0].title, QString("Erro"));
        QCOMPARE(undo[0].text, QString("Não é possível desfazer: a foi excluído definitivamente."));
    }

    void the_others_still_go_to_the_trash() {
        fixture->start_with_bots({"a", "b", "c"});
        if (!mount_over(fixture->bot_root() / "b")) {
            QSKIP("needs root and a tmpfs mount: a bot no trash can take cannot be made here");
        }
        fixture->list().setFocus();
        QTest::keyClick(&fixture->list(), Qt::Key_A, Qt::ControlModifier);
        // One question covers only what the trash refused. "Não" therefore keeps "b", while "a"
        // and "c" are in the trash all the same.
        const std::vector<SeenDialog> seen = press_delete({DialogAnswerer::press("Não")});
        QCOMPARE(seen.size(), std::size_t(1));
        QCOMPARE(seen[0].text,
                 QString("Não é possível mover para a lixeira:\nb\nExcluir definitivamente?"));
        QCOMPARE(fixture->labels(), QStringList({"0 - b"}));
        QCOMPARE(entry_names(fixture->trash_folder() / "files"),
                 (std::vector<std::string>{"a", "c"}));
    }

    void uninstalling_what_no_trash_takes_is_asked_first() {
        fixture->tree.write(fixture->trash_folder() / "info", "a file where a folder must be");
        fixture->start_with_bots({"a", "b"});
        const std::vector<SeenDialog> seen =
            click("desinstalar", {DialogAnswerer::press("Sim"), DialogAnswerer::press("Não")});
        QCOMPARE(seen.size(), std::size_t(2));
        QCOMPARE(seen[1].text,
                 QString("Não é possível mover para a lixeira:\nbot\nExcluir definitivamente?"));
        QCOMPARE(seen[1].default_button, QString("Não"));
        QCOMPARE(fixture->labels(), QStringList({"0 - a", "1 - b"}));
    }

    // Undo goes from the newest deletion back: "a" then "c" are deleted, so the first Ctrl+Z
    // returns "c" and the second "a".
    void each_ctrl_z_undoes_the_deletion_before() {
        fixture->start_with_bots({"a", "b", "c"});
        fixture->click_row(0);
        QVERIFY(press_delete().empty());
        // With "a" gone the rows are 0 for "b" and 1 for "c".
        fixture->click_row(1);  // "c"
        QVERIFY(press_delete().empty());
        QCOMPARE(fixture->labels(), QStringList({"0 - b"}));
        QVERIFY(ctrl_z().empty());
        QCOMPARE(fixture->labels(), QStringList({"0 - b", "1 - c"}));
        QVERIFY(ctrl_z().empty());
        QCOMPARE(fixture->labels(), QStringList({"0 - a", "1 - b", "2 - c"}));
        nothing_to_undo();  // none left: nothing happens, and that is said
        QCOMPARE(fixture->labels(), QStringList({"0 - a", "1 - b", "2 - c"}));
    }

    void an_undo_says_what_really_happened_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("put back by another program") << "put back"
                                                     << "Aviso"
                                                     << "Nada para desfazer.";
        QTest::newRow("the trash emptied") << "emptied"
                                           << "Erro"
                                           << "Não é possível desfazer: a já não está na lixeira.";
        QTest::newRow("emptied, and another folder of that name trashed")
            << "foreign"
            << "Erro"
            << "Não é possível desfazer: a já não está na lixeira.";
        // The expected text takes the system's own message for ENOTDIR, so it follows the locale
        // the test runs in.
        QTest::newRow("cannot be moved back") << "blocked"
                                              << "Erro"
                                              << "Não foi possível desfazer a exclusão de a: " +
                                                     QString::fromLocal8Bit(std::strerror(ENOTDIR));
    }
    void an_undo_says_what_really_happened() {
        QFETCH(QString, meanwhile);
        QFETCH(QString, title);
        QFETCH(QString, text);
        fixture->start_with_bots({"a"});
        fixture->click_row(0);
        press_delete();
        const fs::path in_trash = fixture->trash_folder() / "files/a";
        if (meanwhile == "put back") {
            // The folder is moved home behind the tool's back, and its record stays in info. With
            // the bot already in place, the undo has nothing left to do.
            fs::rename(in_trash, fixture->bot_root() / "a");
        } else if (meanwhile == "emptied" || meanwhile == "foreign") {
            fs::remove_all(fixture->trash_folder());
        }
        if (meanwhile == "foreign") {
            fixture->tree.write("docs/a/letter.txt", "the user's");
            // The trash was just emptied, so the name "a" is free and this unrelated folder takes
            // the very path the deleted bot had. A check of the path alone would take it for the
            // bot.
            QVERIFY(platform::Trash::for_user()->move_in(fixture->tree.path("docs/a")).entry);
        } else if (meanwhile == "blocked") {
            // The folder has to go before a file can take its path. Moving the bot to a path below
            // that file then fails with ENOTDIR.
            fs::remove_all(fixture->bot_root());
            fixture->tree.write(fixture->bot_root(), "a file where the bot root must be");
        }
        const std::vector<SeenDialog> seen = ctrl_z({DialogAnswerer::press("OK")});
        QCOMPARE(seen.size(), std::size_t(1));
        QCOMPARE(seen[0].title, title);
        QCOMPARE(seen[0].text, text);
        // The user's other folder must stay in the trash untouched and must not turn up as a bot.
        if (meanwhile == "foreign") {
            QCOMPARE(read_file(fixture->trash_folder() / "files/a/letter.txt"),
                     std::string("the user's"));
            QVERIFY(!fs::exists(fixture->bot_root() / "a"));
        }
        // A failed move back must not cost the bot: it is still in the trash.
        if (meanwhile == "blocked") {
            QVERIFY(fs::exists(in_trash));
        }
    }
};

// This main creates the QApplication that widgets need before the tests run. The moc output is
// included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestDeletionUndo)
#include "test_deletion_undo.moc"
