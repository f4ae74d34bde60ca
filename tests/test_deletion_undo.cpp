// Deleted bots go to the user's trash and Ctrl+Z puts them back, driven through the real buttons,
// keys and dialogs, with the disk and the trash checked afterwards.
#include <QtTest>

#include "app_fixture.h"
#include "dialog_answerer.h"

using namespace morvane;
using namespace morvane::testing;
namespace fs = std::filesystem;

class TestDeletionUndo : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;

private slots:
    void init() { fixture = std::make_unique<AppFixture>(); }
    void cleanup() { fixture.reset(); }

    void a_deletion_is_undone_with_ctrl_z() {
        fixture->start_with_bots({"a", "b"});
        const fs::path bot = fixture->bot_root() / "a";
        fixture->tree.write(bot / "scripts/run.sh", "#!/bin/sh\n");
        fs::permissions(bot / "scripts/run.sh", fs::perms(0750));
        set_modification(bot / "scripts/run.sh", 1'000'000'000, 500);
        set_modification(bot / "scripts", 1'100'000'000);
        const std::int64_t file_time = modification_ns(bot / "scripts/run.sh");
        const std::int64_t folder_time = modification_ns(bot / "scripts");
        fixture->click_row(0);
        QTest::mouseClick(&fixture->button("excluir"), Qt::LeftButton);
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
        QVERIFY(fs::exists(fixture->trash_folder() / "files/bot/a"));
        fixture->root().activateWindow();  // back from the question box
        QVERIFY(QTest::qWaitForWindowActive(&fixture->root()));
        QTest::keyClick(&fixture->list(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(fixture->labels(), QStringList({"0 - a", "1 - b"}));
        QVERIFY(entry_names(fixture->trash_folder() / "files").empty());
    }
};

QTEST_MAIN(TestDeletionUndo)
#include "test_deletion_undo.moc"
