// Every command killed at any call that changes the disk (a write cut in half first), on both of
// the writer's paths (with and without an exchange of two entries), then started again: every
// file holds its old bytes or its new ones, no temporary of the tool's is left, a new bot is whole
// or absent, the trash names nothing it does not hold, and no edit of the user's is lost. The
// command runs in a driver with a shim preloaded that counts those calls, so that each point is
// chosen by its number, not by time.
#include <archive.h>
#include <archive_entry.h>

#include <QProcess>
#include <QtTest>
#include <chrono>
#include <map>

#include "bots/bot_store.h"
#include "cave_manager/cave_library.h"
#include "platform/path_text.h"
#include "records/ledger.h"
#include "temp_tree.h"
#ifdef _WIN32
#include "platform/windows/recycle.h"
#endif

using namespace morvane;
using morvane::testing::read_file;
using morvane::testing::TempTree;
namespace fs = std::filesystem;

namespace {

// Every entry under `folder` by its path, a file with its content, a folder as "/".
std::map<std::string, std::string> tree_of(const fs::path& folder) {
    std::map<std::string, std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string relative = fs::relative(it->path(), folder).generic_string();
        found[relative] = it->is_directory() ? "/" : read_file(it->path());
    }
    return found;
}

// The tool's own temporaries and hidden folders: none may be left once the next start is done.
std::vector<std::string> tool_names_under(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().starts_with(".morvane-")) {
            found.push_back(it->path().string());
        }
    }
    return found;
}

// What a record's write cut short leaves beside it (its name, a dot and a random part), and an
// undo entry's draft of a command cut short: the next start takes each away, wherever in the
// tool's data folder it lies.
std::vector<std::string> unfinished_records_under(const fs::path& folder) {
    static const QRegularExpression temporary(R"(\.(record|work)\.[0-9a-f]+$|\.undo\.part$)");
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (temporary.match(QString::fromStdString(it->path().filename().string())).hasMatch()) {
            found.push_back(it->path().string());
        }
    }
    return found;
}

bool reads_as_a_zip(const fs::path& file) {
    ::archive* reader = archive_read_new();
    archive_read_support_format_zip(reader);
#ifdef _WIN32
    bool whole = archive_read_open_filename_w(reader, file.c_str(), 1 << 16) == ARCHIVE_OK;
#else
    bool whole = archive_read_open_filename(reader, file.c_str(), 1 << 16) == ARCHIVE_OK;
#endif
    ::archive_entry* entry = nullptr;
    int entries = 0;
    while (whole) {
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        whole = status == ARCHIVE_OK && archive_read_data_skip(reader) == ARCHIVE_OK;
        ++entries;
    }
    archive_read_free(reader);
    return whole && entries > 0;
}

const QStringList kCaves = {"a.cfg", "b.cfg", "c.cfg"};

// The driver: on Linux with the counting shim preloaded; on Windows it counts by itself, and
// lies beside the suite, as every program of that build does.
QString driver_program() {
#ifdef _WIN32
    return QCoreApplication::applicationDirPath() + "/kill_driver.exe";
#else
    return MORVANE_KILL_DRIVER;
#endif
}

// Every run of a command, and the next start after each, is a process of its own: under wine each
// costs a good part of a second, so there a row is killed at fewer points.
#ifdef _WIN32
constexpr long kMostPoints = 12;
#else
constexpr long kMostPoints = 40;
#endif

}  // namespace

class TestKills : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> tree;
    std::shared_ptr<records::Ledger> ledger;
    QByteArray data_home_before_;

    fs::path root() const { return tree->path("bots"); }
    // The user's trash, where the driver's deletions go: under wine, the Recycle Bin that wine
    // keeps in the host's freedesktop trash, the suite's own (empty: on Windows itself).
#ifdef _WIN32
    fs::path trash() const {
        return platform::windows::wine_host_trash().parent_path();
    }
#else
    fs::path trash() const {
        return tree->path("data-home/Trash");
    }
#endif
    bots::BotStore store() const {
        return bots::BotStore(
            root(), tree->path("bot_data"), [](const fs::path&) {}, platform::Trash::for_user(),
            ledger);
    }

    void fresh() {
        tree = std::make_unique<TempTree>();
#ifdef _WIN32
        if (!trash().empty()) {
            for (const char* part : {"files", "info"}) {
                std::error_code ignored;
                fs::remove_all(trash() / part, ignored);
            }
        }
#else
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(tree->folder("data-home").string()));
#endif
        ledger = std::make_shared<records::Ledger>(tree->path("data"));
        tree->folder("bots");
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            tree->publish(fs::path("bot_data/scripts") / (std::string(name) + ".lua"),
                          std::string("v1-") + name);
        }
        tree->publish("bot_data/scripts/merge.lua", "1\n2\n3\n4\n5\n6\n7\n8\n");
        tree->publish("bot_data/storage/settings.json", "{}");
        tree->publish("bot_data/deep/x/y/z.txt", "deep");
        tree->folder("bot_data/cavebot_configs");
        for (const QString& cave : kCaves) {
            tree->publish(fs::path("caves/essenciais") / cave.toStdString(),
                          "library " + cave.toStdString());
        }
    }

    // The fixture as the command finds it; the arguments it is run with.
    QStringList set_up(const QString& command) {
        fresh();
        const bots::BotStore bots = store();
        const auto make = [&](const char* name) {
            QCOMPARE(bots.lifecycle.create(name).outcome, bots::CreateOutcome::Created);
        };
        if (command == "create") {
            return {"create", "novo"};
        }
        if (command == "duplicate") {
            make("knight");
            tree->write(root() / "knight/scripts/b.lua", "mine b");
            return {"duplicate", "knight", "copia"};
        }
        if (command == "update" || command == "undo of an update") {
            make("knight");
            tree->write(root() / "knight/scripts/b.lua", "mine b");
            tree->write(root() / "knight/scripts/merge.lua", "MINE\n2\n3\n4\n5\n6\n7\n8\n");
            tree->publish("bot_data/scripts/a.lua", "v2-a");
            tree->publish("bot_data/scripts/b.lua", "v2-b");
            tree->publish("bot_data/scripts/merge.lua", "1\n2\n3\n4\n5\n6\n7\nEIGHT\n");
            tree->publish("bot_data/scripts/f.lua", "v2-f");
            if (command == "undo of an update") {
                bots.updates.apply(bots.updates.plan({"knight"}, cave_manager::take_snapshot(
                                                                     tree->path("caves"))));
                return {"undo"};
            }
            return {"update", "knight"};
        }
        if (command == "cave on" || command == "cave off" || command == "undo of a cave off") {
            make("b1");
            make("b2");
            if (command != "cave on") {
                const cave_manager::CaveSnapshot caves =
                    cave_manager::take_snapshot(tree->path("caves"));
                for (const char* bot : {"b1", "b2"}) {
                    if (!cave_manager::toggle_category(root() / bot / "cavebot_configs", caves,
                                                       "essenciais", ledger.get())
                             .ok()) {
                        QTest::qFail("the category could not be switched on", __FILE__, __LINE__);
                    }
                }
                tree->write(root() / "b1/cavebot_configs/a.cfg", "mine a");
            }
            if (command == "undo of a cave off") {
                const std::optional<platform::Trash> trash = platform::Trash::for_user();
                cave_manager::ToggleOptions options;
                options.trash = trash ? &*trash : nullptr;
                cave_manager::toggle_in_bots(
                    {{root() / "b1/cavebot_configs", {}}, {root() / "b2/cavebot_configs", {}}},
                    cave_manager::take_snapshot(tree->path("caves")), "essenciais", ledger.get(),
                    options);
                return {"undo"};
            }
            return {"cave", "essenciais", "b1", "b2"};
        }
        if (command == "delete and undo") {
            make("a");
            make("b");
            return {"delete-undo", "a", "b"};
        }
        if (command == "import") {
            make("knight");
            const fs::path zip = tree->path("in.zip");
            if (bots.sharing.export_bots({"knight"}, zip).outcome !=
                archive::ExportOutcome::Written) {
                QTest::qFail("the bot could not be exported", __FILE__, __LINE__);
            }
            fs::rename(root() / "knight", tree->path("knight-as-exported"));
            return {"import", platform::to_qstring(zip), "novo"};
        }
        if (command == "export") {
            make("knight");
            tree->write("out/knight.zip", "old");
            return {"export", platform::to_qstring(tree->path("out/knight.zip")), "knight"};
        }
        QTest::qFail("no such command", __FILE__, __LINE__);
        return {};
    }

    // What must hold once the next start is done; an empty text where it does.
    QString broken(const QString& command) {
        const auto tool_names = tool_names_under(root());
        if (!tool_names.empty()) {
            return "left behind: " + QString::fromStdString(tool_names.front());
        }
        if (fs::exists(tree->path("data/journal")) && !fs::is_empty(tree->path("data/journal"))) {
            return "a journal is left";
        }
        if (const auto halves = unfinished_records_under(tree->path("data")); !halves.empty()) {
            return "a temporary of the tool's data is left: " +
                   QString::fromStdString(halves.front());
        }
        const auto whole_or_absent = [&](const fs::path& bot, const fs::path& model) -> QString {
            if (fs::exists(bot) && tree_of(bot) != tree_of(model)) {
                return "half a bot: " + platform::to_qstring(bot);
            }
            return {};
        };
        const auto one_of = [](const fs::path& file, std::initializer_list<const char*> allowed,
                               bool may_be_absent) -> QString {
            if (!fs::exists(file)) {
                return may_be_absent ? QString() : "absent: " + platform::to_qstring(file);
            }
            const std::string content = read_file(file);
            for (const char* one : allowed) {
                if (content == one) {
                    return {};
                }
            }
            return "not old nor new: " + platform::to_qstring(file) + " holds " +
                   QString::fromStdString(content);
        };
        QString why;
        if (command == "create") {
            why = whole_or_absent(root() / "novo", tree->path("bot_data"));
        } else if (command == "duplicate") {
            why = whole_or_absent(root() / "copia", root() / "knight");
            if (why.isEmpty()) {
                why = one_of(root() / "knight/scripts/b.lua", {"mine b"}, false);
            }
        } else if (command == "update" || command == "undo of an update") {
            const fs::path bot = root() / "knight/scripts";
            for (const QString& problem :
                 {one_of(bot / "a.lua", {"v1-a", "v2-a"}, false),
                  one_of(bot / "b.lua", {"mine b"}, false), one_of(bot / "c.lua", {"v1-c"}, false),
                  one_of(bot / "merge.lua",
                         {"MINE\n2\n3\n4\n5\n6\n7\n8\n", "MINE\n2\n3\n4\n5\n6\n7\nEIGHT\n"}, false),
                  one_of(bot / "f.lua", {"v2-f"}, true)}) {
                if (why.isEmpty()) {
                    why = problem;
                }
            }
        } else if (command.startsWith("cave")) {
            for (const char* bot : {"b1", "b2"}) {
                for (const QString& cave : kCaves) {
                    const fs::path file = root() / bot / "cavebot_configs" / cave.toStdString();
                    const std::string library = "library " + cave.toStdString();
                    const bool users =
                        command != "cave on" && std::string(bot) == "b1" && cave == "a.cfg";
                    if (users && !fs::exists(file)) {
                        // The user's version leaves only for the trash.
                        const std::string trashed = read_file(trash() / "files/a.cfg");
                        if (trashed != "mine a") {
                            why = "the user's a.cfg is lost";
                        }
                        continue;
                    }
                    const QString problem = users ? one_of(file, {"mine a"}, false)
                                                  : one_of(file, {library.c_str()}, true);
                    if (why.isEmpty()) {
                        why = problem;
                    }
                }
            }
        } else if (command == "delete and undo") {
            for (const char* bot : {"a", "b"}) {
                const fs::path in_root = root() / bot;
                const fs::path in_trash = (trash() / "files") / bot;
                const bool once = fs::exists(in_root) != fs::exists(in_trash);
                if (!once) {
                    why = QString("the bot %1 is in both places or none").arg(bot);
                } else if (why.isEmpty()) {
                    why = whole_or_absent(fs::exists(in_root) ? in_root : in_trash,
                                          tree->path("bot_data"));
                }
            }
            // Every record the trash keeps names what it holds.
            const fs::path info = trash() / "info";
            for (const std::string& record : testing::entry_names(info)) {
                const std::string name = record.substr(0, record.size() - 10);
                if (!fs::exists((trash() / "files") / name)) {
                    why = QString::fromStdString("a record of nothing: " + record);
                }
            }
        } else if (command == "import") {
            why = whole_or_absent(root() / "novo", tree->path("knight-as-exported"));
        } else if (command == "export") {
            const fs::path zip = tree->path("out/knight.zip");
            if (testing::entry_names(tree->path("out")) != std::vector<std::string>{"knight.zip"}) {
                why = "beside the zip: something else";
            } else if (read_file(zip) != "old" && !reads_as_a_zip(zip)) {
                why = "the zip is neither the old one nor a whole new one";
            }
        }
        return why;
    }

    // Runs the driver; true where it was killed (false: it ran to its end).
    bool run(const QStringList& arguments, long kill_at, bool fallbacks, long* calls = nullptr) {
        QProcess driver;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#ifndef _WIN32
        environment.insert("XDG_DATA_HOME", platform::to_qstring(tree->path("data-home")));
#endif
        // The sanitizers' runtime need not come first where the shim comes before it.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") +
                                               ":verify_asan_link_order=0:detect_leaks=0");
#ifndef _WIN32
        if (arguments.front() != "recover") {
            environment.insert("LD_PRELOAD", MORVANE_KILL_SHIM);
        }
#endif
        const fs::path dying = tree->path("dying");
        std::error_code ignored;
        fs::remove(dying, ignored);
        if (kill_at > 0) {
            environment.insert("MORVANE_KILL_AT", QString::number(kill_at));
            environment.insert("MORVANE_KILL_DYING", platform::to_qstring(dying));
        }
        const fs::path count = tree->path("calls");
        if (calls != nullptr) {
            environment.insert("MORVANE_KILL_COUNT", platform::to_qstring(count));
        }
        if (fallbacks) {
            environment.insert("MORVANE_WRITER_FALLBACKS", "1");
        }
        driver.setProcessEnvironment(environment);
        QStringList all = arguments;
        all.insert(1, platform::to_qstring(tree->root()));
        // A driver the system could not start is started again (wine, rarely, fails to start
        // one): that run never began, so it says nothing of the command.
        for (int tries = 1;; ++tries) {
            driver.start(driver_program(), all);
            if (driver.waitForStarted(60'000) || driver.error() != QProcess::FailedToStart ||
                tries == 3) {
                break;
            }
        }
        if (!driver.waitForFinished(60'000)) {
            const QString why = driver.errorString();
            driver.kill();
            driver.waitForFinished();
            // Killed at its call, but its own ending hung (seen under wine, rarely): it is ended
            // now, at the same place, which is the kill this run is about.
            if (kill_at > 0 && fs::exists(dying, ignored)) {
                return true;
            }
            QTest::qFail(qPrintable("the driver did not end: " + why), __FILE__, __LINE__);
            return false;
        }
        if (calls != nullptr) {
            *calls = std::stol(read_file(count));
        }
        const bool killed = driver.exitStatus() == QProcess::CrashExit;
        if (!killed && driver.exitCode() != 0) {
            qWarning() << "the driver failed:" << driver.readAllStandardError();
        }
        return killed;
    }

    // The next start: a trash record of a deletion cut short counts as old by then.
    void start_again() {
        const fs::path info = trash() / "info";
        const auto long_ago = std::chrono::system_clock::now() - std::chrono::minutes(5);
        for (const std::string& record : testing::entry_names(info)) {
            testing::set_modification(
                info / record,
                std::chrono::duration_cast<std::chrono::seconds>(long_ago.time_since_epoch())
                    .count());
        }
        run({"recover"}, 0, false);
    }

private slots:
    void initTestCase() {
        data_home_before_ = qgetenv("XDG_DATA_HOME");
    }
    void cleanupTestCase() {
        qputenv("XDG_DATA_HOME", data_home_before_);
    }

    void killed_anywhere_then_started_again_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("fallbacks");
        for (const char* command :
             {"create", "duplicate", "update", "undo of an update", "cave on", "cave off",
              "undo of a cave off", "delete and undo", "import", "export"}) {
            for (const bool fallbacks : {false, true}) {
#ifdef _WIN32
                if (fallbacks) {
                    continue;  // Windows' writer has the one path: no exchange is ever made
                }
#endif
                QTest::addRow("%s%s", command, fallbacks ? ", no exchange" : "")
                    << QString(command) << fallbacks;
            }
        }
    }
    void killed_anywhere_then_started_again() {
        QFETCH(QString, command);
        QFETCH(bool, fallbacks);
#ifdef _WIN32
        if (trash().empty() && (command.contains("cave off") || command == "delete and undo")) {
            QSKIP("the Recycle Bin of Windows itself is not read here: wine's is");
        }
#endif
        long calls = 0;
        const QStringList arguments = set_up(command);
        QVERIFY(!run(arguments, 0, fallbacks, &calls));
        QVERIFY2(broken(command).isEmpty(), qPrintable(broken(command)));
        QVERIFY(calls > 0);
        // Every call where there are few; else points spread over them all.
        std::vector<long> points;
        for (long i = 0; i < std::min(calls, kMostPoints); ++i) {
            points.push_back(calls <= kMostPoints ? i + 1
                                                  : 1 + i * (calls - 1) / (kMostPoints - 1));
        }
        int killed = 0;
        for (const long point : points) {
            const QStringList again = set_up(command);
            killed += run(again, point, fallbacks) ? 1 : 0;
            start_again();
            const QString why = broken(command);
            QVERIFY2(
                why.isEmpty(),
                qPrintable(QString("killed at call %1 of %2: %3").arg(point).arg(calls).arg(why)));
        }
        QVERIFY(killed > 0);
    }
};

QTEST_GUILESS_MAIN(TestKills)
#include "test_kills.moc"
