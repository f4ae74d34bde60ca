// The freedesktop trash as the tool uses it: which trash takes a folder and under which name,
// what it refuses, the record as trash-cli reads it, and an undo that takes back only what the
// tool put there.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QtTest>
#include <clocale>

#include "platform/trash.h"
#include "temp_tree.h"

using namespace morvane;
using namespace morvane::platform;
using morvane::testing::entry_names;
using morvane::testing::read_file;
using morvane::testing::TempTree;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class TestTrash : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> tree;
    std::vector<std::unique_ptr<morvane::testing::SmallDisk>> mounts;
    QByteArray data_home_before_;

    fs::path home_trash() const { return tree->path("data-home/Trash"); }
    static std::string uid() { return std::to_string(::getuid()); }

    // A small file system of its own at `where`, where this process may mount one.
    bool mount_tmpfs(const fs::path& where) {
        mounts.push_back(std::make_unique<morvane::testing::SmallDisk>(tree->path(where), "4m"));
        return mounts.back()->mounted();
    }
    // The .trashinfo beside a trashed entry.
    static fs::path record_of(const fs::path& in_trash) {
        return in_trash.parent_path().parent_path() / "info" /
               (in_trash.filename().string() + ".trashinfo");
    }
    static QStringList trash_list(const QProcessEnvironment& environment) {
        QProcess list;
        list.setProcessEnvironment(environment);
        list.start("trash-list", {});
        if (!list.waitForFinished(20'000)) {
            return {"trash-list did not finish"};
        }
        return QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() { data_home_before_ = qgetenv("XDG_DATA_HOME"); }
    void init() {
        tree = std::make_unique<TempTree>();
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(tree->path("data-home").string()));
    }
    void cleanup() {
        // Deepest first; what was on them goes with them.
        while (!mounts.empty()) {
            mounts.pop_back();
        }
        tree.reset();
    }
    void cleanupTestCase() { qputenv("XDG_DATA_HOME", data_home_before_); }

    void a_folder_goes_where_a_trash_can_take_it_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("trash");  // "home", a folder under the mount, or "" (refused)
        QTest::addColumn<QByteArray>("name_in_trash");
        QTest::newRow("plain") << "" << QByteArray("knight") << "home" << QByteArray("knight");
        QTest::newRow("name too long for its record")
            << "" << QByteArray(250, 'n') << "home" << QByteArray(245, 'n');
        QTest::newRow("cut at a whole character") << "" << QString(125, QChar(0xE9)).toUtf8()
                                                  << "home" << QString(122, QChar(0xE9)).toUtf8();
        QTest::newRow("taken in files/ without a record")
            << "taken" << QByteArray("knight") << "home" << QByteArray("knight.2");
        QTest::newRow("info/ is a file")
            << "info file" << QByteArray("knight") << "" << QByteArray();
        QTest::newRow("files/ is a dangling link")
            << "files link" << QByteArray("knight") << "" << QByteArray();
        QTest::newRow("another file system")
            << "mount" << QByteArray("knight") << ".Trash-UID" << QByteArray("knight");
        QTest::newRow("$topdir/.Trash is a link")
            << "mount, .Trash link" << QByteArray("knight") << ".Trash-UID" << QByteArray("knight");
        QTest::newRow("$topdir/.Trash without the sticky bit")
            << "mount, .Trash plain" << QByteArray("knight") << ".Trash-UID"
            << QByteArray("knight");
        QTest::newRow("$topdir/.Trash with the sticky bit")
            << "mount, .Trash sticky" << QByteArray("knight") << ".Trash/UID"
            << QByteArray("knight");
        QTest::newRow("the bot is a mount point")
            << "bot mounted" << QByteArray("knight") << "" << QByteArray();
    }
    void a_folder_goes_where_a_trash_can_take_it() {
        QFETCH(QString, setup);
        QFETCH(QByteArray, name);
        QFETCH(QString, trash);
        QFETCH(QByteArray, name_in_trash);
        fs::path root = tree->folder("root");
        const fs::path top = tree->path("mnt");
        if (setup.startsWith("mount") && !mount_tmpfs(top)) {
            QSKIP("needs root and a tmpfs mount: another file system cannot be made here");
        }
        if (setup.startsWith("mount")) {
            root = tree->folder(top / "appdata/bot");
        }
        const fs::path bot = root / name.toStdString();
        if (setup == "bot mounted" && !mount_tmpfs(bot)) {
            QSKIP("needs root and a tmpfs mount: a bot that is a mount point cannot be made here");
        }
        tree->write(bot / "storage/profile.json", "{}");
        if (setup == "taken") {
            tree->write(home_trash() / "files/knight", "someone else's, with no record");
        } else if (setup == "info file") {
            tree->write(home_trash() / "info", "not a folder");
        } else if (setup == "files link") {
            tree->folder(home_trash());
            tree->link(home_trash() / "files", tree->path("nowhere"));
        } else if (setup == "mount, .Trash link") {
            tree->link(top / ".Trash", tree->folder("elsewhere"));
        } else if (setup == "mount, .Trash plain") {
            tree->folder(top / ".Trash");
        } else if (setup == "mount, .Trash sticky") {
            tree->folder(top / ".Trash");
            fs::permissions(top / ".Trash", fs::perms(01777));
        }

        const TrashMove move = Trash::for_user()->move_in(bot);
        if (trash.isEmpty()) {
            QVERIFY(!move.entry);
            QVERIFY(move.refusal);
            QCOMPARE(read_file(bot / "storage/profile.json"), std::string("{}"));
            QVERIFY(!fs::exists(tree->path("elsewhere/files")));
            return;
        }
        QVERIFY2(move.entry, move.refusal.message().c_str());
        trash.replace("UID", QString::fromStdString(uid()));
        const fs::path expected_trash = trash == "home" ? home_trash() : top / trash.toStdString();
        QCOMPARE(move.entry->in_trash, expected_trash / "files" / name_in_trash.toStdString());
        QVERIFY(!fs::exists(bot));
        QCOMPARE(read_file(move.entry->in_trash / "storage/profile.json"), std::string("{}"));
        QVERIFY(entry_names(tree->path("elsewhere")).empty());
        const std::string record = read_file(record_of(move.entry->in_trash));
        QVERIFY2(record.starts_with("[Trash Info]\nPath=/"), record.c_str());
        QVERIFY(record.find("\nDeletionDate=") != std::string::npos);
        if (trash != "home") {
            struct stat info {};
            QCOMPARE(::lstat(expected_trash.c_str(), &info), 0);
            QCOMPARE(info.st_mode & 0777, 0700u);
        }
    }

    void a_trash_the_user_cannot_write_refuses() {
        fs::permissions(tree->folder("home-of-nobody"), fs::perms::all);
        const fs::path trash = tree->folder("home-of-nobody/data-home/Trash");
        tree->folder(trash / "files");
        tree->folder(trash / "info");
        fs::permissions(trash / "info", fs::perms(0555));
        fs::permissions(trash / "files", fs::perms(0777));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(trash.parent_path().string()));
        const fs::path bot = tree->path("home-of-nobody/bot");
        const bool refused_and_kept = testing::as_unprivileged_user(tree->root(), [&] {
            std::error_code ignored;
            fs::create_directory(bot, ignored);
            const TrashMove move = Trash::for_user()->move_in(bot);
            return !move.entry && move.refusal && fs::is_directory(bot);
        });
        QVERIFY(refused_and_kept);
    }

    void the_record_is_read_back_by_trash_list_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::newRow("UTF-8") << QByteArray("C.UTF-8");
        QTest::newRow("Latin-1") << QByteArray("pt_BR.ISO-8859-1");
    }
    void the_record_is_read_back_by_trash_list() {
        QFETCH(QByteArray, locale);
        const fs::path locales = tree->folder("locales");
        if (locale != "C.UTF-8" &&
            QProcess::execute("localedef", {"-i", "pt_BR", "-f", "ISO-8859-1",
                                            QString::fromStdString(
                                                (locales / locale.toStdString()).string())}) != 0) {
            QSKIP("localedef cannot make a Latin-1 locale here");
        }
        qputenv("LOCPATH", QByteArray::fromStdString(locales.string()));
        const std::string before = std::setlocale(LC_ALL, nullptr);
        QVERIFY(std::setlocale(LC_ALL, locale.constData()) != nullptr);
        const fs::path bot = tree->folder(fs::path("root") / "ação & cia");
        const TrashMove move = Trash::for_user()->move_in(bot);
        std::setlocale(LC_ALL, before.c_str());
        qunsetenv("LOCPATH");
        QVERIFY(move.entry);
        QVERIFY(read_file(record_of(move.entry->in_trash)).find("a%C3%A7%C3%A3o%20%26%20cia") !=
                std::string::npos);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME",
                           QString::fromStdString(tree->path("data-home").string()));
        const QStringList listed = trash_list(environment);
        QCOMPARE(listed.size(), 1);
        QVERIFY2(listed[0].endsWith(" " + QString::fromStdString(bot.string())),
                 qPrintable(listed[0]));
    }

    void an_undo_takes_back_only_what_the_tool_trashed_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("outcome");
        QTest::newRow("nothing") << "" << int(RestoreOutcome::Restored);
        QTest::newRow("emptied") << "empty" << int(RestoreOutcome::NotInTrash);
        QTest::newRow("emptied, then a folder of that name trashed")
            << "foreign" << int(RestoreOutcome::NotInTrash);
        QTest::newRow("replaced by a link to another folder")
            << "link" << int(RestoreOutcome::NotInTrash);
        QTest::newRow("put back by another program")
            << "put back" << int(RestoreOutcome::AlreadyBack);
        QTest::newRow("the name taken") << "taken" << int(RestoreOutcome::NameTaken);
        QTest::newRow("its record now another program's")
            << "record" << int(RestoreOutcome::NotInTrash);
    }
    void an_undo_takes_back_only_what_the_tool_trashed() {
        QFETCH(QString, meanwhile);
        QFETCH(int, outcome);
        const fs::path bot = tree->folder("root/a");
        tree->write(bot / "mine.txt", "the bot's");
        const Trash trash = *Trash::for_user();
        const TrashedEntry entry = *trash.move_in(bot).entry;
        const fs::path foreign = tree->folder("docs/a");
        tree->write(foreign / "letter.txt", "the user's");
        if (meanwhile == "empty" || meanwhile == "foreign" || meanwhile == "link") {
            fs::remove_all(entry.in_trash);
            fs::remove(record_of(entry.in_trash));
        }
        if (meanwhile == "foreign") {
            QVERIFY(trash.move_in(foreign).entry);
        } else if (meanwhile == "link") {
            tree->link(entry.in_trash, foreign);
        } else if (meanwhile == "put back") {
            fs::rename(entry.in_trash, bot);
        } else if (meanwhile == "taken") {
            tree->write(bot / "new.txt", "made again");
        } else if (meanwhile == "record") {
            tree->write(record_of(entry.in_trash),
                        "[Trash Info]\nPath=/elsewhere/a\nDeletionDate=2026-01-01T00:00:00\n");
        }

        const RestoreResult result = trash.restore(entry);
        QCOMPARE(int(result.outcome), outcome);
        if (outcome == int(RestoreOutcome::Restored) ||
            outcome == int(RestoreOutcome::AlreadyBack)) {
            QCOMPARE(read_file(bot / "mine.txt"), std::string("the bot's"));
        } else {
            QVERIFY(!fs::exists(bot / "mine.txt"));
        }
        if (meanwhile == "foreign") {
            QCOMPARE(read_file(home_trash() / "files/a/letter.txt"), std::string("the user's"));
            QVERIFY(fs::exists(home_trash() / "info/a.trashinfo"));
        }
        if (meanwhile == "link") {
            QCOMPARE(read_file(foreign / "letter.txt"), std::string("the user's"));
            QVERIFY(fs::is_symlink(entry.in_trash));
        }
        if (meanwhile == "taken" || meanwhile == "record") {
            QCOMPARE(read_file(entry.in_trash / "mine.txt"), std::string("the bot's"));
        }
        if (outcome == int(RestoreOutcome::Restored)) {
            QVERIFY(entry_names(home_trash() / "info").empty());
        }
    }

    void the_same_name_twice_goes_to_two_places_and_both_come_back() {
        const Trash trash = *Trash::for_user();
        const fs::path bot = tree->folder("root/a");
        tree->write(bot / "which.txt", "first");
        const TrashedEntry first = *trash.move_in(bot).entry;
        tree->write(bot / "which.txt", "second");
        const TrashedEntry second = *trash.move_in(bot).entry;
        QVERIFY(first.in_trash != second.in_trash);
        QCOMPARE(entry_names(home_trash() / "info"), (Names{"a.2.trashinfo", "a.trashinfo"}));

        QCOMPARE(trash.restore(second).outcome, RestoreOutcome::Restored);
        QCOMPARE(read_file(bot / "which.txt"), std::string("second"));
        fs::rename(bot, tree->path("root/a-second"));
        QCOMPARE(trash.restore(first).outcome, RestoreOutcome::Restored);
        QCOMPARE(read_file(bot / "which.txt"), std::string("first"));
        QVERIFY(entry_names(home_trash() / "files").empty());
        QVERIFY(entry_names(home_trash() / "info").empty());
    }

    void a_folder_emptied_by_its_undo_leaves_no_record() {
        const Trash trash = *Trash::for_user();
        const fs::path root = tree->folder("root");
        tree->folder(root / "one");
        const TrashedEntry entry = *trash.move_in(root).entry;
        tree->folder("root");
        QCOMPARE(trash.restore_child(entry, "one", root / "one").outcome, RestoreOutcome::Restored);
        trash.drop_emptied(entry);
        QVERIFY(fs::is_directory(root / "one"));
        QVERIFY(entry_names(home_trash() / "files").empty());
        QVERIFY(entry_names(home_trash() / "info").empty());
    }
};

QTEST_APPLESS_MAIN(TestTrash)
#include "test_trash.moc"
