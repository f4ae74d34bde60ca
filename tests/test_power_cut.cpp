// A power cut right after a command ends: the disk as it was at that moment (a loop-mounted ext4
// whose image is copied at once, before the kernel writes back on its own) holds every file the
// command wrote, whole: not one empty or missing. Needs root and loop devices; skipped elsewhere.
#include <unistd.h>

#include <QProcess>
#include <QtTest>
#include <map>

#include "bots/bot_store.h"
#include "cave_manager/cave_library.h"
#include "platform/path_text.h"
#include "records/ledger.h"
#include "temp_tree.h"

using namespace morvane;
using morvane::testing::read_file;
using morvane::testing::TempTree;
namespace fs = std::filesystem;

namespace {

bool system(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

}  // namespace

class TestPowerCut : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> tree;
    fs::path disk;   // mounted
    fs::path after;  // the copy, mounted once the command has ended
    QByteArray data_home_before_;

    fs::path image() const { return tree->path("disk.img"); }
    // What the command ran on, and what the cut left of it.
    fs::path live(const fs::path& relative) const { return disk / relative; }
    fs::path cut(const fs::path& relative) const { return after / relative; }

    bool mount(const fs::path& file, const fs::path& at) {
        fs::create_directories(at);
        return system("mount",
                      {"-o", "loop", platform::to_qstring(file), platform::to_qstring(at)});
    }

    bots::BotStore store(const std::shared_ptr<records::Ledger>& ledger) const {
        return bots::BotStore(
            live("bots"), live("bot_data"), [](const fs::path&) {}, platform::Trash::for_user(),
            ledger);
    }

    // Runs one command through the driver on the live disk, then takes the disk as a power cut
    // would leave it, and mounts that.
    void run_then_cut(const QStringList& arguments) {
        QProcess driver;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", platform::to_qstring(live("data-home")));
        driver.setProcessEnvironment(environment);
        QStringList all = arguments;
        all.insert(1, platform::to_qstring(disk));
        driver.start(MORVANE_KILL_DRIVER, all);
        QVERIFY(driver.waitForFinished(60'000));
        QCOMPARE(driver.exitCode(), 0);
        if (fs::exists(after)) {
            QVERIFY(system("umount", {platform::to_qstring(after)}));
        }
        const fs::path copy = tree->path("after.img");
        fs::remove(copy);
        QVERIFY(system(
            "cp", {"--sparse=always", platform::to_qstring(image()), platform::to_qstring(copy)}));
        QVERIFY(mount(copy, after));  // the journal is replayed, as at the next boot
    }

    // Every file under `folder` on the disk that was cut is as it is on the live disk: present,
    // and whole.
    QString lost_under(const fs::path& relative) const {
        std::error_code error;
        for (fs::recursive_directory_iterator it(live(relative), error), end; !error && it != end;
             it.increment(error)) {
            if (!it->is_regular_file()) {
                continue;
            }
            const fs::path inside = fs::relative(it->path(), disk);
            if (!fs::exists(cut(inside))) {
                return "missing: " + platform::to_qstring(inside);
            }
            if (read_file(cut(inside)) != read_file(it->path())) {
                return QString("%1: %2 bytes after the cut")
                    .arg(platform::to_qstring(inside))
                    .arg(fs::file_size(cut(inside)));
            }
        }
        return {};
    }

private slots:
    void initTestCase() {
        data_home_before_ = qgetenv("XDG_DATA_HOME");
        if (::geteuid() != 0) {
            QSKIP("needs root, to mount a disk of its own");
        }
        tree = std::make_unique<TempTree>();
        disk = tree->path("live");
        after = tree->path("after");
        if (!system("truncate", {"-s", "96M", platform::to_qstring(image())}) ||
            !system("mkfs.ext4", {"-q", "-F", platform::to_qstring(image())}) ||
            !mount(image(), disk)) {
            QSKIP("this machine makes no loop-mounted ext4 here");
        }
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(live("data-home").string()));
        // The template and the library, and the bots the commands start from, on the disk whole.
        for (int i = 0; i < 40; ++i) {
            tree->publish(live("bot_data/scripts") / ("s" + std::to_string(i) + ".lua"),
                          "v1 " + std::string(3000, char('a' + i % 26)));
        }
        tree->publish(live("bot_data/storage/settings.json"), "{}");
        fs::create_directories(live("bot_data/cavebot_configs"));
        for (int i = 0; i < 8; ++i) {
            tree->publish(live("caves/essenciais") / ("c" + std::to_string(i) + ".cfg"),
                          "cave " + std::to_string(i) + std::string(2000, 'x'));
        }
        auto ledger = std::make_shared<records::Ledger>(live("data"));
        for (const char* bot : {"knight", "druid"}) {
            QCOMPARE(store(ledger).lifecycle.create(bot).outcome, bots::CreateOutcome::Created);
        }
        QCOMPARE(
            static_cast<int>(store(ledger).sharing.export_bots({"druid"}, live("in.zip")).outcome),
            static_cast<int>(archive::ExportOutcome::Written));
        QVERIFY(system("sync", {}));
    }
    void cleanupTestCase() {
        if (tree) {
            system("umount", {platform::to_qstring(after)});
            system("umount", {platform::to_qstring(disk)});
        }
        qputenv("XDG_DATA_HOME", data_home_before_);
    }

    void nothing_a_command_wrote_is_lost_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("written");  // where what it wrote is, on the disk
        QTest::newRow("create") << QStringList{"create", "novo"} << "bots/novo";
        QTest::newRow("duplicate") << QStringList{"duplicate", "knight", "copia"} << "bots/copia";
        QTest::newRow("update") << QStringList{"update", "knight"} << "bots/knight";
        QTest::newRow("cave switch-on")
            << QStringList{"cave", "essenciais", "knight", "druid"} << "bots";
        QTest::newRow("import") << QStringList{"import", "", "importado"} << "bots/importado";
    }
    void nothing_a_command_wrote_is_lost() {
        QFETCH(QStringList, command);
        QFETCH(QString, written);
        if (command.front() == "update") {
            for (int i = 0; i < 40; ++i) {
                tree->write(live("bot_data/scripts") / ("s" + std::to_string(i) + ".lua"),
                            "v2 " + std::string(3000, char('z' - i % 26)));
            }
            QVERIFY(system("sync", {}));
        }
        if (command.front() == "import") {
            command[1] = platform::to_qstring(live("in.zip"));
        }
        run_then_cut(command);
        QVERIFY(fs::exists(live(written.toStdString())));
        const QString lost = lost_under(written.toStdString());
        QVERIFY2(lost.isEmpty(), qPrintable(lost));
        QCOMPARE(lost_under("data"), QString());  // the records and versions too
    }
};

QTEST_GUILESS_MAIN(TestPowerCut)
#include "test_power_cut.moc"
