// Export and import as a player does them: Ctrl+E and the save dialog, Ctrl+I and the open
// dialog, the name question, an archive or a folder dropped on the window, a hostile archive
// refused; the disk checked afterwards.
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QGraphicsView>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "app_fixture.h"
#include "dialog_answerer.h"
#include "platform/path_text.h"
#include "widgets/long_task.h"

using namespace morvane;
using morvane::testing::AppFixture;
using morvane::testing::DialogAnswerer;
using morvane::testing::SeenDialog;
namespace fs = std::filesystem;

class TestSharing : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;

    QString path_text(const fs::path& path) const { return platform::to_qstring(path); }

    // Ctrl+`key` on the list, with the dialogs it opens answered in order.
    std::vector<SeenDialog> press(Qt::Key key, const QList<DialogAnswerer::Answer>& answers) {
        DialogAnswerer answerer;
        for (const DialogAnswerer::Answer& answer : answers) {
            answerer.then(answer);
        }
        // The window's keys reach it while it is the active window, as after a dialog closed.
        fixture->root().activateWindow();
        static_cast<void>(QTest::qWaitForWindowActive(&fixture->root()));
        QTest::keyClick(&fixture->list(), key, Qt::ControlModifier);
        return answerer.seen();
    }

    // As a file browser drops `paths` on the window: enter, then drop; whether the window took
    // each, and the dialogs that followed.
    struct Dropped {
        bool entered = false;
        bool dropped = false;
        std::vector<SeenDialog> seen;
    };
    Dropped drop(const QList<fs::path>& paths, const QList<DialogAnswerer::Answer>& answers) {
        DialogAnswerer answerer;
        for (const DialogAnswerer::Answer& answer : answers) {
            answerer.then(answer);
        }
        QMimeData data;
        QList<QUrl> urls;
        for (const fs::path& path : paths) {
            urls.append(QUrl::fromLocalFile(path_text(path)));
        }
        data.setUrls(urls);
        QWidget* target = fixture->canvas().viewport();
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &dropped);
        // The import starts once the drop has ended.
        static_cast<void>(
            QTest::qWaitFor([&] { return answerer.seen().size() >= std::size_t(answers.size()); }));
        return {enter.isAccepted(), dropped.isAccepted(), answerer.seen()};
    }

    // A bot whose times are whole seconds, as a zip keeps them.
    fs::path knight_with_files() {
        const fs::path knight = fixture->make_bot("knight");
        fixture->tree.write(knight / "cavebot_configs/hunt.cfg", "wp=1\n");
        fixture->tree.write(knight / "storage/ação.json", "{}");
        std::vector<fs::path> entries{knight};
        for (const auto& entry : fs::recursive_directory_iterator(knight)) {
            entries.insert(entries.begin(), entry.path());  // a folder's own time last
        }
        for (const fs::path& entry : entries) {
            testing::set_modification(entry, testing::modification_ns(entry) / 1'000'000'000);
        }
        return knight;
    }

private slots:
    void init() {
        fixture = std::make_unique<AppFixture>();
        fixture->own_home_folder();  // the dialogs open in its Documents
    }
    void cleanup() { fixture.reset(); }

    // Ctrl+E offers "<bot>.zip" in the Documents folder; Ctrl+I of that zip asks the name, with
    // a free one offered, and the new bot is the same tree.
    void export_then_import_by_keys() {
        const fs::path knight = knight_with_files();
        fixture->start();
        fixture->click_row(0);
        const fs::path zip = fixture->tree.path("shared/knight.zip");
        fixture->tree.folder("shared");
        const auto exported = press(Qt::Key_E, {DialogAnswerer::choose_file(path_text(zip))});
        QCOMPARE(exported.size(), std::size_t{1});
        QCOMPARE(exported[0].title, QStringLiteral("Exportar"));
        QCOMPARE(exported[0].prefill, QStringLiteral("knight.zip"));
        QCOMPARE(exported[0].text, path_text(fixture->tree.path("home/Documents")));
        QVERIFY(fs::is_regular_file(zip));

        // unzip reads the names as written, in UTF-8.
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path_text(zip)});
        QVERIFY(unzip.waitForFinished());
        const QStringList names =
            QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(names.contains(QStringLiteral("knight/storage/ação.json")),
                 qPrintable(names.join(' ')));
        QVERIFY(names.contains(QStringLiteral("knight/cavebot_configs/hunt.cfg")));

        const auto imported = press(Qt::Key_I, {DialogAnswerer::choose_file(path_text(zip)),
                                                DialogAnswerer::type("friend")});
        QCOMPARE(imported.size(), std::size_t{2});
        QCOMPARE(imported[0].title, QStringLiteral("Importar"));
        QCOMPARE(imported[1].title, QStringLiteral("Importar Bot"));
        QCOMPARE(imported[1].text, QStringLiteral("Nome do novo bot:"));
        QCOMPARE(imported[1].prefill, QStringLiteral("knight (2)"));
        std::string difference;
        QVERIFY2(testing::same_tree(knight, fixture->bot_root() / "friend", &difference),
                 difference.c_str());
        QCOMPARE(fixture->labels(), (QStringList{"0 - friend", "1 - knight"}));
        QCOMPARE(fixture->list_view().current_row(), 0);
    }

    // Several selected bots go into one "bots.zip"; an archive of several bots comes in after
    // one question that names them.
    void several_bots_out_and_in() {
        fixture->make_bot("a");
        fixture->make_bot("b");
        fixture->start();
        fixture->click_row(0);
        fixture->click_row(1, Qt::ControlModifier);
        const fs::path zip = fixture->tree.path("bots.zip");
        const auto exported = press(Qt::Key_E, {DialogAnswerer::choose_file(path_text(zip))});
        QCOMPARE(exported.at(0).prefill, QStringLiteral("bots.zip"));
        fs::remove_all(fixture->bot_root() / "a");  // names taken: names_taken_are_asked_once
        fs::remove_all(fixture->bot_root() / "b");
        const auto imported = press(
            Qt::Key_I, {DialogAnswerer::choose_file(path_text(zip)), DialogAnswerer::press("Sim")});
        QCOMPARE(imported.size(), std::size_t{2});
        QCOMPARE(imported[1].title, QStringLiteral("Importar Bots"));
        QCOMPARE(imported[1].text,
                 QStringLiteral("O arquivo 'bots.zip' contém 2 bots. Importar como:\na\nb"));
        QTRY_COMPARE(fixture->labels(), (QStringList{"0 - a", "1 - b"}));
    }

    // A name the rule refuses, or one in use, is said and asked again; the archive stays
    // unpacked meanwhile and nothing of it is left after a cancel.
    void the_name_is_asked_again() {
        knight_with_files();
        fixture->start();
        const fs::path zip = fixture->tree.path("knight.zip");
        fixture->click_row(0);
        press(Qt::Key_E, {DialogAnswerer::choose_file(path_text(zip))});
        const auto seen = press(
            Qt::Key_I, {DialogAnswerer::choose_file(path_text(zip)), DialogAnswerer::type("a?b"),
                        DialogAnswerer::press("OK"), DialogAnswerer::type("knight"),
                        DialogAnswerer::press("OK"), DialogAnswerer::press("Cancelar")});
        QCOMPARE(seen.size(), std::size_t{6});
        QCOMPARE(seen[2].title, QStringLiteral("Erro"));
        QCOMPARE(seen[3].prefill, QStringLiteral("a?b"));
        QCOMPARE(seen[4].text, QStringLiteral("Já existe um bot com esse nome!"));
        QCOMPARE(testing::entry_names(fixture->bot_root()), std::vector<std::string>{"knight"});
    }

    // A long import shows the archive's megabytes read and "Cancelar", which leaves nothing.
    void a_long_import_shows_its_progress_and_stops_on_cancel() {
        const fs::path knight = fixture->make_bot("knight");
        for (int i = 0; i < 30; ++i) {
            fixture->tree.write(knight / ("f" + std::to_string(i)),
                                std::string(100'000, static_cast<char>('a' + i % 26)));
        }
        fixture->start();
        fixture->click_row(0);
        const fs::path zip = fixture->tree.path("knight.zip");
        press(Qt::Key_E, {DialogAnswerer::choose_file(path_text(zip))});
        widgets::LongTask::set_seam([](Progress& progress) {
            progress.set_seam([](std::size_t) { QThread::msleep(60); });
        });
        QString label;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (box != nullptr && box->isVisible() && label.isEmpty()) {
                QTest::qWait(200);
                label = box->labelText();
                QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
            }
        });
        watch.start(10);
        const auto seen = press(Qt::Key_I, {DialogAnswerer::choose_file(path_text(zip))});
        widgets::LongTask::set_seam({});
        QVERIFY2(label.startsWith("Importando…\n") && label.endsWith(" MB"), qPrintable(label));
        QCOMPARE(seen.size(), std::size_t{1});  // no name asked: nothing was imported
        QCOMPARE(testing::entry_names(fixture->bot_root()), std::vector<std::string>{"knight"});
    }

    // A hostile archive is refused in an "Erro" that names the entry and the reason.
    void a_hostile_archive_is_refused() {
        fixture->start();
        const fs::path zip = fixture->tree.path("evil.zip");
        QProcess make;
        fixture->tree.write("evil/CON.cfg", "x");
        make.setWorkingDirectory(path_text(fixture->tree.path("evil")));
        make.start(QStringLiteral("zip"),
                   {QStringLiteral("-q"), path_text(zip), QStringLiteral("CON.cfg")});
        QVERIFY(make.waitForFinished() && make.exitCode() == 0);
        const auto seen = press(
            Qt::Key_I, {DialogAnswerer::choose_file(path_text(zip)), DialogAnswerer::press("OK")});
        QCOMPARE(seen.size(), std::size_t{2});
        QCOMPARE(seen[1].title, QStringLiteral("Erro"));
        QCOMPARE(seen[1].text,
                 QStringLiteral("Não foi possível importar 'evil.zip':\nCON.cfg: é um nome que o "
                                "Windows não aceita.\nNada foi importado."));
        QCOMPARE(testing::entry_names(fixture->bot_root()), std::vector<std::string>{});
    }

    // A folder dropped on the window comes in by the archive's rules: refused with the entry
    // named before any name is asked, nothing left.
    void a_dropped_folder_is_judged_as_an_archive_is() {
        fixture->tree.write("friend/cavebot_configs/CON .cfg", "x");
        fixture->start();
        const Dropped dropped = drop({fixture->tree.path("friend")}, {DialogAnswerer::press("OK")});
        QVERIFY(dropped.dropped);
        QCOMPARE(dropped.seen.size(), std::size_t{1});
        QCOMPARE(dropped.seen[0].title, QStringLiteral("Erro"));
        QCOMPARE(dropped.seen[0].text,
                 QStringLiteral("Não foi possível importar 'friend':\ncavebot_configs/CON .cfg: é "
                                "um nome que o Windows não aceita.\nNada foi importado."));
        QCOMPARE(testing::entry_names(fixture->bot_root()), std::vector<std::string>{});
    }

    // A dropped folder's bots are found as an archive's are: the bot inside a folder around it
    // (named after the inner one); each bot of the whole bot folder, after one question; and a
    // folder that holds no bot is refused with what it held.
    void a_dropped_folder_is_read_as_players_make_them() {
        fixture->tree.write("Meu Bot/Meu Bot/cavebot_configs/a.cfg", "a");
        fixture->tree.write("antigo/bot/Knight/cavebot_configs/k.cfg", "k");
        fixture->tree.write("antigo/bot/Druid/cavebot_configs/d.cfg", "d");
        fixture->tree.write("fotos/2026/a.png", "p");
        fixture->tree.write("fotos/leia.txt", "l");
        fixture->start();

        Dropped dropped = drop({fixture->tree.path("Meu Bot")}, {DialogAnswerer::type("meu")});
        QCOMPARE(dropped.seen.size(), std::size_t{1});
        QCOMPARE(dropped.seen[0].prefill, QStringLiteral("Meu Bot"));
        QTRY_COMPARE(fixture->labels(), QStringList{"0 - meu"});
        QCOMPARE(testing::entry_names(fixture->bot_root() / "meu"),
                 std::vector<std::string>{"cavebot_configs"});

        dropped = drop({fixture->tree.path("antigo/bot")}, {DialogAnswerer::press("Sim")});
        QCOMPARE(dropped.seen.size(), std::size_t{1});
        QCOMPARE(dropped.seen[0].title, QStringLiteral("Importar Bots"));
        QCOMPARE(dropped.seen[0].text,
                 QStringLiteral("A pasta 'bot' contém 2 bots. Importar como:\nDruid\nKnight"));
        QTRY_COMPARE(fixture->labels(), (QStringList{"0 - Druid", "1 - Knight", "2 - meu"}));
        QCOMPARE(testing::read_file(fixture->bot_root() / "Knight/cavebot_configs/k.cfg"),
                 std::string("k"));

        dropped = drop({fixture->tree.path("fotos")}, {DialogAnswerer::press("OK")});
        QCOMPARE(dropped.seen.size(), std::size_t{1});
        QCOMPARE(dropped.seen[0].title, QStringLiteral("Erro"));
        QCOMPARE(dropped.seen[0].text,
                 QStringLiteral("Não foi possível importar 'fotos':\na pasta não contém um bot: "
                                "2026/, leia.txt.\nNada foi importado."));
        QCOMPARE(testing::entry_names(fixture->bot_root()),
                 (std::vector<std::string>{"Druid", "Knight", "meu"}));
    }

    // Names taken are asked once for the lot: "Pular" brings only the others, "Manter os dois"
    // brings every bot, the taken ones under a free name.
    void names_taken_are_asked_once_for_the_lot() {
        fixture->start_with_bots({"a", "b", "c"});
        const fs::path zip = fixture->tree.path("home/Documents/bots.zip");
        fixture->list().setFocus();
        QTest::keyClick(&fixture->list(), Qt::Key_A, Qt::ControlModifier);
        press(Qt::Key_E, {DialogAnswerer::choose_file(path_text(zip))});
        fs::remove_all(fixture->bot_root() / "c");

        std::vector<SeenDialog> seen =
            press(Qt::Key_I,
                  {DialogAnswerer::choose_file(path_text(zip)), DialogAnswerer::press("Pular")});
        QCOMPARE(seen.size(), std::size_t{2});
        QCOMPARE(seen[1].title, QStringLiteral("Importar Bots"));
        QCOMPARE(seen[1].text,
                 QStringLiteral("O arquivo 'bots.zip' contém 3 bots. Já existem bots com 2 destes "
                                "nomes:\na\nb\n\n\"Manter os dois\" importa estes como \"a (2)\"; "
                                "\"Pular\" importa só os outros."));
        QTRY_COMPARE(fixture->labels(), (QStringList{"0 - a", "1 - b", "2 - c"}));

        seen = press(Qt::Key_I, {DialogAnswerer::choose_file(path_text(zip)),
                                 DialogAnswerer::press("Manter os dois")});
        QCOMPARE(seen.size(), std::size_t{2});
        QTRY_COMPARE(fixture->labels(), (QStringList{"0 - a", "1 - a (2)", "2 - b", "3 - b (2)",
                                                     "4 - c", "5 - c (2)"}));
    }

    // A zip and a folder dropped together come in one after the other, each named by the user.
    void a_drop_of_a_zip_and_a_folder() {
        knight_with_files();
        fixture->tree.write("friend/cavebot_configs/a.cfg", "a");
        fixture->start();
        fixture->click_row(0);
        const fs::path zip = fixture->tree.path("knight.zip");
        press(Qt::Key_E, {DialogAnswerer::choose_file(path_text(zip))});
        const Dropped dropped =
            drop({zip, fixture->tree.path("friend")},
                 {DialogAnswerer::type("from zip"), DialogAnswerer::type("from folder")});
        QVERIFY(dropped.entered && dropped.dropped);
        const std::vector<SeenDialog>& seen = dropped.seen;
        QCOMPARE(seen.size(), std::size_t{2});
        QCOMPARE(seen[0].prefill, QStringLiteral("knight (2)"));
        QCOMPARE(seen[1].prefill, QStringLiteral("friend"));
        QTRY_COMPARE(fixture->labels(),
                     (QStringList{"0 - from folder", "1 - from zip", "2 - knight"}));
        QVERIFY(
            testing::same_tree(fixture->bot_root() / "knight", fixture->bot_root() / "from zip"));
        QCOMPARE(testing::read_file(fixture->bot_root() / "from folder/cavebot_configs/a.cfg"),
                 std::string("a"));
    }
};

QTEST_MAIN(TestSharing)
#include "test_sharing.moc"
