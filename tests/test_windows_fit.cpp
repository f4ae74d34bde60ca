// The windows the commands open over the main window (the compare window, the progress box, the
// export and import dialogs, the import's name and archive questions) on the screens players
// have: registered once per screen (1366 x 768 at 100 %, 1920 x 1080 at 150 %, 2560 x 1600 at
// 200 %), each a screen of the offscreen platform (MORVANE_SCREEN names it). Each window is whole
// inside the screen's available area and drawn at its pixels; its picture is kept under
// MORVANE_SHOTS for the eye.
#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include "app_fixture.h"
#include "dialog_answerer.h"
#include "platform/path_text.h"
#include "widgets/long_task.h"

using namespace morvane;
using morvane::testing::AppFixture;
using morvane::testing::DialogAnswerer;
namespace fs = std::filesystem;

class TestWindowsFit : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    QStringList checked_;

    static QString path_text(const fs::path& path) { return platform::to_qstring(path); }

    void activate() {
        fixture->root().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fixture->root()));
    }

    // Whole on its screen and at the screen's pixels; then `then` answers it.
    DialogAnswerer::Answer fits(const QString& name, DialogAnswerer::Answer then) {
        return [this, name, then](QWidget* window) {
            check(window, name);
            then(window);
        };
    }

    void check(QWidget* window, const QString& name) {
        checked_.append(name);
        const QScreen* screen = window->screen();
        const QRect area = screen->availableGeometry();
        const QRect frame = window->frameGeometry();
        QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1: %2x%3 at %4,%5 on %6x%7")
                                                      .arg(name)
                                                      .arg(frame.width())
                                                      .arg(frame.height())
                                                      .arg(frame.x())
                                                      .arg(frame.y())
                                                      .arg(area.width())
                                                      .arg(area.height())));
        const QPixmap shot = window->grab();
        const qreal ratio = screen->devicePixelRatio();
        QCOMPARE(shot.devicePixelRatio(), ratio);
        QCOMPARE(shot.size(), (QSizeF(window->size()) * ratio).toSize());
        const QString shots = qEnvironmentVariable("MORVANE_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            QVERIFY(shot.save(QStringLiteral("%1/%2-%3.png")
                                  .arg(shots, name, qEnvironmentVariable("MORVANE_SCREEN"))));
        }
    }

    // Ctrl+`key` on the list, its dialogs answered in order.
    void press(Qt::Key key, const QList<DialogAnswerer::Answer>& answers) {
        activate();
        DialogAnswerer answerer;
        for (const DialogAnswerer::Answer& answer : answers) {
            answerer.then(answer);
        }
        QTest::keyClick(&fixture->list(), key, Qt::ControlModifier);
        QCOMPARE(answerer.seen().size(), std::size_t(answers.size()));
    }

private slots:
    void init() {
        fixture = std::make_unique<AppFixture>();
        fixture->own_home_folder();
        checked_.clear();
    }
    void cleanup() { fixture.reset(); }

    // A bot whose file the user and the template both changed: the menu's "Comparar com o
    // modelo" opens the compare window, as large as the screen lets it be.
    void the_compare_window() {
        fixture->tree.publish("bot_data/scripts/heal.lua", "heal = 70\na\nb\n");
        fixture->tree.folder("bot_data/cavebot_configs");
        fixture->start();
        press(Qt::Key_N, {DialogAnswerer::type("knight")});
        fixture->tree.write(fixture->bot_root() / "knight/scripts/heal.lua", "heal = 55\na\nb\n");
        fixture->tree.publish("bot_data/scripts/heal.lua", "heal = 80\na\nb\n");
        activate();
        fixture->click_row(0);
        DialogAnswerer answerer;
        answerer.then(fits("compare-window", DialogAnswerer::press("Cancelar")));
        AppFixture::use_menu([&] { fixture->right_click_row(0); }, "Comparar com o modelo");
        QCOMPARE(checked_, QStringList{"compare-window"});
    }

    // A creation long enough for its box, which is checked while it counts, then cancelled.
    void the_progress_box() {
        for (int i = 0; i < 40; ++i) {
            fixture->tree.write("bot_data/scripts/f" + std::to_string(i) + ".lua", "x");
        }
        fixture->start();
        widgets::LongTask::set_seam([](Progress& progress) {
            progress.set_seam([](std::size_t) { QThread::msleep(40); });
        });
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (box != nullptr && box->isVisible() && checked_.isEmpty()) {
                check(box, QStringLiteral("progress-box"));
                QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
            }
        });
        watch.start(10);
        press(Qt::Key_N, {DialogAnswerer::type("grande")});
        widgets::LongTask::set_seam({});
        QCOMPARE(checked_, QStringList{"progress-box"});
        QVERIFY(!fs::exists(fixture->bot_root() / "grande"));
    }

    // Ctrl+E's save dialog; Ctrl+I's open dialog, and the questions after it: a new bot's name,
    // and for an archive of many bots the one question that names them all.
    void the_export_and_import_dialogs() {
        for (int i = 0; i < 60; ++i) {
            fixture->make_bot("bot " + std::to_string(100 + i));
        }
        fixture->start();
        const fs::path many = fixture->tree.path("home/Documents/muitos.zip");
        const fs::path one = fixture->tree.path("home/Documents/um.zip");
        activate();
        fixture->click_row(0);
        press(Qt::Key_E, {fits("export-dialog", DialogAnswerer::choose_file(path_text(one)))});
        activate();
        QTest::keyClick(&fixture->list(), Qt::Key_A, Qt::ControlModifier);
        press(Qt::Key_E, {DialogAnswerer::choose_file(path_text(many))});
        press(Qt::Key_I, {fits("import-dialog", DialogAnswerer::choose_file(path_text(one))),
                          fits("import-name", DialogAnswerer::press("Cancelar"))});
        press(Qt::Key_I, {DialogAnswerer::choose_file(path_text(many)),
                          fits("import-several", DialogAnswerer::press("Cancelar"))});
        QCOMPARE(checked_,
                 (QStringList{"export-dialog", "import-dialog", "import-name", "import-several"}));
        QCOMPARE(fixture->list_view().count(), 60);
    }
};

QTEST_MAIN(TestWindowsFit)
#include "test_windows_fit.moc"
