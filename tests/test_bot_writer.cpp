// What every write into a bot keeps to, through the store and the cave library: nothing written
// through a link or outside the bot, never over a save the user made meanwhile, never into another
// folder than the one planned, at any depth. Runs on Windows too, under wine.
#include <QProcess>
#include <QtTest>
#include <chrono>

#include "bots/bot_store.h"
#include "cave_manager/cave_library.h"
#include "platform/folder.h"
#include "platform/in_use.h"
#include "platform/path_text.h"
#include "records/bot_records.h"
#include "temp_tree.h"
#include "writer/bot_writer.h"
#include "writer/journal.h"

using namespace morvane;
using namespace morvane::bots;
using morvane::testing::entry_names;
using morvane::testing::key;
using morvane::testing::read_file;
using morvane::testing::TempTree;
namespace fs = std::filesystem;

namespace {

std::vector<UpdateFailure::Kind> kinds(const UpdateFailures& failures) {
    std::vector<UpdateFailure::Kind> found;
    for (const auto& [bot, files] : failures) {
        for (const UpdateFailure& failure : files) {
            found.push_back(failure.kind);
        }
    }
    return found;
}

// Every file under `folder` with its content, for "nothing changed here".
std::map<std::string, std::string> contents_under(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            found[fs::relative(entry.path(), folder).generic_string()] = read_file(entry.path());
        }
    }
    return found;
}

}  // namespace

class TestBotWriter : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> tree;
    std::shared_ptr<records::Ledger> ledger;

    fs::path root() const { return tree->path("bots"); }
    fs::path bot(const std::string& name) const { return root() / name; }
    BotStore store() const {
        return BotStore(
            root(), tree->path("bot_data"), [](const fs::path&) {}, std::nullopt, ledger);
    }
    cave_manager::CaveSnapshot caves() const {
        return cave_manager::take_snapshot(tree->path("caves"));
    }
    void make_knight() {
        tree->publish("bot_data/scripts/main.lua", "v1");
        tree->folder("bot_data/cavebot_configs");
        tree->publish("caves/essenciais/a.cfg", "c1");
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
    }
    UpdateFailures update(const std::vector<fs::path>& names, const WriterSeam& seam = {}) {
        return store().updates.apply(store().updates.plan(names, caves()), seam);
    }

private slots:
    void initTestCase() { testing::use_writer_fallbacks_where_asked(); }
    void init() {
        tree = std::make_unique<TempTree>();
        ledger = std::make_shared<records::Ledger>(tree->path("data"));
        tree->folder("bots");
    }
    void cleanup() {
        ledger.reset();
        tree.reset();
    }

    // A link where a folder of the bot must be: nothing is written through it, it is named, and
    // what it leads to stays as it was.
    void a_link_in_the_way_data() {
        QTest::addColumn<QString>("folder");  // what is a link in the bot
        QTest::addColumn<QString>("command");
        QTest::newRow("scripts, update") << "scripts"
                                         << "update";
        QTest::newRow("scripts, duplicate then update") << "scripts"
                                                        << "duplicate";
        QTest::newRow("cavebot_configs, update") << "cavebot_configs"
                                                 << "update";
        QTest::newRow("cavebot_configs, switched on") << "cavebot_configs"
                                                      << "on";
        QTest::newRow("cavebot_configs, switched off") << "cavebot_configs"
                                                       << "off";
    }
    void a_link_in_the_way() {
        MORVANE_SKIP_WITHOUT_LINKS();
        QFETCH(QString, folder);
        QFETCH(QString, command);
        make_knight();
        const fs::path outside = tree->folder("outside");
        tree->write("outside/main.lua", "v1");
        if (command == "off" || command == "update") {
            tree->write("outside/a.cfg", "c1");  // the category looks complete through the link
        }
        const std::map<std::string, std::string> before = contents_under(outside);
        fs::remove_all(bot("knight") / folder.toStdString());
        tree->link(bot("knight") / folder.toStdString(), outside);
        tree->publish("bot_data/scripts/main.lua", "v2");
        tree->publish("bot_data/scripts/new.lua", "n1");
        tree->publish("caves/essenciais/a.cfg", "c2");

        std::string updated = "knight";
        if (command == "duplicate") {
            QCOMPARE(store().lifecycle.duplicate("knight", "copy").outcome, CreateOutcome::Created);
            QCOMPARE(fs::read_symlink(bot("copy") / "scripts"), outside);
            updated = "copy";
        }
        if (command == "on" || command == "off") {
            const cave_manager::ToggleResult result = cave_manager::toggle_category(
                bot("knight") / "cavebot_configs", caves(), "essenciais", ledger.get());
            QCOMPARE(result.failed_file, QString("cavebot_configs"));
            QVERIFY(platform::is_link_refusal(result.error));
        } else {
            const UpdatePlan plan = store().updates.plan({fs::path(updated)}, caves());
            QCOMPARE(plan.bots.size(), std::size_t(1));
            const std::vector<const NamedFile*> blocked = plan.bots[0].with(UpdateAction::Blocked);
            QVERIFY(!blocked.empty());
            for (const NamedFile* file : blocked) {
                QCOMPARE(file->blocked_at, key(folder.toStdString()));
                QVERIFY(platform::is_link_refusal(file->error));
            }
            QVERIFY(store().updates.apply(plan).empty());
        }
        QCOMPARE(contents_under(outside), before);
    }

    // A save made between the check and the swap goes back in its place, whatever it keeps of
    // the file's size and time; the new version goes, and the record still says what the tool
    // wrote.
    void a_save_at_the_worst_moment_is_kept_data() {
        QTest::addColumn<QString>("save");
        QTest::newRow("another size") << "my own save";
        QTest::newRow("the same size and time") << "me";
    }
    void a_save_at_the_worst_moment_is_kept() {
        QFETCH(QString, save);
        make_knight();
        const fs::path file = bot("knight") / "scripts/main.lua";
        const fs::file_time_type time = fs::last_write_time(file);
        tree->publish("bot_data/scripts/main.lua", "v2");
        bool saved = false;
        const UpdateFailures failures =
            update({"knight"}, [&](const fs::path&, writer::Moment moment, const NativeName& at) {
                if (moment == writer::Moment::Checked && at == key("scripts/main.lua")) {
                    tree->write(file, save.toStdString());
                    fs::last_write_time(file, time);
                    saved = true;
                }
                return false;
            });
        QVERIFY(saved);
        QVERIFY(kinds(failures) == std::vector{UpdateFailure::Kind::ChangedMeanwhile});
        QCOMPARE(read_file(file), save.toStdString());
        QCOMPARE(entry_names(bot("knight") / "scripts"), std::vector<std::string>{"main.lua"});
        tree->publish("bot_data/scripts/main.lua", "v3");
        QVERIFY(update({"knight"}).empty());
        QCOMPARE(read_file(file), save.toStdString());
    }

    // A file rewritten right after the tool put it in place, replaced or added, is not taken for
    // the tool's.
    void a_file_rewritten_before_its_record_is_not_the_tools_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("replaced") << "main.lua";
        QTest::newRow("added") << "new.lua";
    }
    void a_file_rewritten_before_its_record_is_not_the_tools() {
        QFETCH(QString, name);
        make_knight();
        const fs::path relative = fs::path("scripts") / name.toStdString();
        tree->publish(fs::path("bot_data") / relative, "v2");
        const fs::path file = bot("knight") / relative;
        QVERIFY(update({"knight"}, [&](const fs::path&, writer::Moment moment, const NativeName&) {
                    if (moment == writer::Moment::Placed) {
                        tree->write(file, "written at once");
                    }
                    return false;
                }).empty());
        QVERIFY(ledger->bots.read(bot("knight")).count(key(relative)) == 0);
        tree->publish(fs::path("bot_data") / relative, "v3");
        const UpdatePlan plan = store().updates.plan({"knight"}, caves());
        QCOMPARE(plan.bots[0].count(UpdateAction::Unknown), std::size_t(1));
        QVERIFY(store().updates.apply(plan).empty());
        QCOMPARE(read_file(file), std::string("written at once"));
    }

    // What a stamp vouches for only once settled: the user's edits of long ago are still read,
    // whatever their stamps look like. The files here are let settle first, as yesterday's are
    // (the clock passes the two seconds a stamp needs).
    void settled_edits_are_still_the_users() {
        tree->publish("caves/essenciais/b.cfg", "b1");
        tree->publish("bot_data/scripts/other.lua", "o1");
        make_knight();
        const fs::path target = bot("knight") / "cavebot_configs";
        QVERIFY(cave_manager::toggle_category(target, caves(), "essenciais", ledger.get()).ok());
        tree->write(target / "a.cfg", "c9");  // the same size as the tool's
        tree->publish("bot_data/scripts/other.lua", "o2");
        // Once the tool's file has settled, the question's reading records its stamp as
        // vouching for it.
        const fs::path other = bot("knight") / "scripts/other.lua";
        QVERIFY(testing::wait_until_settled({other}));
        const UpdatePlan plan = store().updates.plan({"knight"}, caves());
        QCOMPARE(plan.bots[0].count(UpdateAction::Replace), std::size_t(1));
        // While the question is up: the same size, its time set back to the tool's.
        const fs::file_time_type written = fs::last_write_time(other);
        tree->write(other, "o9");
        fs::last_write_time(other, written);
        QVERIFY(testing::wait_until_settled({target / "a.cfg", other}));
        const cave_manager::ToggleResult off =
            cave_manager::toggle_category(target, caves(), "essenciais", ledger.get());
        QVERIFY(off.ok());
        QCOMPARE(off.kept, std::vector<fs::path>{"a.cfg"});  // no trash here: kept, never lost
        QCOMPARE(read_file(target / "a.cfg"), std::string("c9"));
        QVERIFY(!fs::exists(target / "b.cfg"));
        QVERIFY(kinds(store().updates.apply(plan)) ==
                std::vector{UpdateFailure::Kind::ChangedMeanwhile});
        QCOMPARE(read_file(other), std::string("o9"));
    }

    // A file the user made read-only is never written over, whatever is asked of the writer.
    void a_read_only_file_is_never_replaced() {
        make_knight();
        const fs::path file = bot("knight") / "scripts/main.lua";
        fs::permissions(file,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        platform::Result<writer::BotWriter> writer = writer::BotWriter::open(root(), key("knight"));
        QVERIFY(writer);
        const fs::path source = tree->write("v2.lua", "v2");
        const platform::Result<platform::Folder> folder = platform::Folder::open(tree->root());
        platform::Result<platform::InFile> in = folder->open_file(key("v2.lua"));
        QVERIFY(in);
        const writer::FileWrite written = writer->replace(
            key("scripts/main.lua"), *in, {std::nullopt, {testing::sha256_of("v1")}});
        QCOMPARE(static_cast<int>(written.outcome), static_cast<int>(writer::Written::ReadOnly));
        QCOMPARE(read_file(file), std::string("v1"));
    }

    // Between the question and the answer: another bot took the planned bot's name, or the bot
    // went; neither is written into, nor made again.
    void the_planned_folder_only_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("another bot renamed into its name") << "swapped";
        QTest::newRow("deleted") << "deleted";
    }
    void the_planned_folder_only() {
        QFETCH(QString, meanwhile);
        make_knight();
        QCOMPARE(store().lifecycle.create("other").outcome, CreateOutcome::Created);
        tree->write(bot("other") / "scripts/main.lua", "other's own");
        tree->publish("bot_data/scripts/main.lua", "v2");
        tree->publish("bot_data/scripts/new.lua", "n1");
        const UpdatePlan plan = store().updates.plan({"knight"}, caves());
        if (meanwhile == "swapped") {
            fs::rename(bot("knight"), bot("away"));
            fs::rename(bot("other"), bot("knight"));
        } else {
            fs::remove_all(bot("knight"));
        }
        const UpdateFailures failures = store().updates.apply(plan);
        if (meanwhile == "swapped") {
            QVERIFY(kinds(failures) == std::vector{UpdateFailure::Kind::NotTheBot});
            QCOMPARE(read_file(bot("knight") / "scripts/main.lua"), std::string("other's own"));
            QVERIFY(!fs::exists(bot("knight") / "scripts/new.lua"));
            QCOMPARE(read_file(bot("away") / "scripts/main.lua"), std::string("v1"));
        } else {
            QVERIFY(failures.empty());
            QVERIFY(!fs::exists(bot("knight")));
        }
    }

    // Renamed away by another program halfway: the update goes on in the bot it holds, and its
    // old name is not made again.
    void a_bot_renamed_away_halfway() {
        tree->publish("bot_data/scripts/a.lua", "a1");
        tree->publish("bot_data/scripts/b.lua", "b1");
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        tree->publish("bot_data/scripts/a.lua", "a2");
        tree->publish("bot_data/scripts/b.lua", "b2");
        tree->publish("bot_data/scripts/c.lua", "c1");
        bool renamed = false;
        const UpdateFailures failures =
            update({"knight"}, [&](const fs::path&, writer::Moment, const NativeName&) {
                if (!renamed) {
                    fs::rename(bot("knight"), bot("paladin"));
                    renamed = true;
                }
                return false;
            });
        QVERIFY(renamed);
        QVERIFY(!fs::exists(bot("knight")));
#ifdef _WIN32
        // Windows refuses to rename a folder the tool holds files of; wine renames it and the
        // tool's handles into it fail: either way nothing is written anywhere else.
        static_cast<void>(failures);
#else
        QVERIFY(failures.empty());
        QCOMPARE(contents_under(bot("paladin")),
                 (std::map<std::string, std::string>{
                     {"scripts/a.lua", "a2"}, {"scripts/b.lua", "b2"}, {"scripts/c.lua", "c1"}}));
#endif
    }

    // A bot that is itself a link to a folder is that folder: duplicated and updated there.
    void a_bot_that_is_a_link() {
        MORVANE_SKIP_WITHOUT_LINKS();
        tree->publish("bot_data/scripts/main.lua", "v1");
        QCOMPARE(store().lifecycle.create("real").outcome, CreateOutcome::Created);
        const fs::path elsewhere = tree->path("elsewhere");
        fs::rename(bot("real"), elsewhere);
        tree->link(bot("linked"), elsewhere);
        QVERIFY(update({"linked"}).empty());  // renamed outside the tool: recorded anew here
        tree->publish("bot_data/scripts/main.lua", "v2");
        QVERIFY(update({"linked"}).empty());
        QCOMPARE(read_file(elsewhere / "scripts/main.lua"), std::string("v2"));
        QCOMPARE(store().lifecycle.duplicate("linked", "copy").outcome, CreateOutcome::Created);
        QVERIFY(fs::is_directory(fs::symlink_status(bot("copy"))));
        QCOMPARE(read_file(bot("copy") / "scripts/main.lua"), std::string("v2"));
    }

    // A template file put in another's place with the same size and time is new all the same;
    // a same-size edit in the bot with its time set back is the user's all the same.
    void stamps_that_look_the_same() {
        make_knight();
        const fs::path shipped = tree->path("bot_data/scripts/main.lua");
        const fs::file_time_type shipped_at = fs::last_write_time(shipped);
        const fs::path replacement = tree->write("v2.lua", "v2");
        fs::last_write_time(replacement, shipped_at);
        fs::rename(replacement, shipped);
        UpdatePlan plan = store().updates.plan({"knight"}, caves());
        QCOMPARE(plan.bots[0].count(UpdateAction::Replace), std::size_t(1));
        QVERIFY(store().updates.apply(plan).empty());
        const fs::path file = bot("knight") / "scripts/main.lua";
        QCOMPARE(read_file(file), std::string("v2"));

        // Long enough for the record's stamps to vouch for their files.
        QTest::qWait(2100);
        QVERIFY(update({"knight"}).empty());
        const fs::file_time_type recorded_at = fs::last_write_time(file);
        tree->write(file, "me");
        fs::last_write_time(file, recorded_at);
        tree->publish("bot_data/scripts/main.lua", "v3");
        plan = store().updates.plan({"knight"}, caves());
        QCOMPARE(plan.bots[0].count(UpdateAction::Replace), std::size_t(0));
        QCOMPARE(plan.bots[0].count(UpdateAction::Conflict), std::size_t(1));
    }

    // A journal left by a run cut short is read back at the next start whatever its names hold:
    // the temporary it wrote down goes, and the user's file at the name it was for stays.
    void a_journal_reads_back_any_name_data() {
        QTest::addColumn<QString>("bot");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "knight"
                               << "a.cfg";
        QTest::newRow("accented") << QString::fromUtf8("cavaleiro ação") << "caça 1.cfg";
        QTest::newRow("beyond the basic plane") << QString::fromUtf8("bot \xF0\x9F\x90\x89")
                                                << QString::fromUtf8("\xF0\x9F\x97\xBA.cfg");
    }
    void a_journal_reads_back_any_name() {
        QFETCH(QString, bot);
        QFETCH(QString, file);
        const fs::path in_bots = fs::path("bots") / platform::to_path(bot);
        const fs::path folder = tree->path(in_bots);
        const fs::path users =
            tree->write(in_bots / "cavebot_configs" / platform::to_path(file), "mine");
        platform::Result<writer::BotWriter> writer =
            writer::BotWriter::open(root(), platform::to_path(bot).native());
        QVERIFY(writer);
        const platform::NativeName temporary = writer::temporary_name();
        const fs::path inside = fs::path("cavebot_configs") / temporary;
        const fs::path journals = tree->path("journal");
        const fs::path left = tree->path("journal left");
        {
            writer::Journal journal(journals);
            QVERIFY(journal.temporary(
                folder, writer->identity(), inside.native(),
                (fs::path("cavebot_configs") / platform::to_path(file)).native(), {}, {}));
            tree->write(in_bots / inside, "half a new version");
            fs::copy(journals, left);  // as a kill leaves it
            journal.settled(folder, inside.native());
        }
        fs::remove_all(journals);
        fs::rename(left, journals);
        writer::recover(journals);
        QVERIFY(!fs::exists(folder / inside));
        QCOMPARE(read_file(users), std::string("mine"));
        QVERIFY(fs::is_empty(journals));
    }

    // A new file never goes over what stands at its name, whatever it is: a link is named as
    // blocking, anything else as present, and the folder holds nothing more than before.
    void an_entry_where_a_file_is_added_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("outcome");
        QTest::newRow("a file") << "file" << int(writer::Written::Present);
        QTest::newRow("a folder") << "folder" << int(writer::Written::Present);
        QTest::newRow("a link") << "link" << int(writer::Written::Blocked);
    }
    void an_entry_where_a_file_is_added() {
        QFETCH(QString, entry);
        QFETCH(int, outcome);
        if (entry == "link") {
            MORVANE_SKIP_WITHOUT_LINKS();
        }
        tree->write("new.lua", "new");
        const fs::path at = tree->folder("bots/knight/scripts") / "main.lua";
        if (entry == "file") {
            tree->write(at, "mine");
        } else if (entry == "folder") {
            tree->write(at / "inside.lua", "mine");
        } else {
            tree->link(at, tree->write("outside.lua", "theirs"));
        }
        const std::vector<std::string> before = entry_names(at.parent_path());
        const auto source = platform::Folder::open(tree->root());
        QVERIFY(source);
        const platform::Result<platform::InFile> file = source->open_file(key("new.lua"));
        platform::Result<writer::BotWriter> writer = writer::BotWriter::open(root(), key("knight"));
        QVERIFY(file && writer);
        const writer::FileWrite written = writer->add(key("scripts/main.lua"), *file);
        QCOMPARE(int(written.outcome), outcome);
        QVERIFY(written.hash.isEmpty());
        QCOMPARE(entry_names(at.parent_path()), before);  // no temporary left beside it
        if (entry == "file") {
            QCOMPARE(read_file(at), std::string("mine"));
        } else if (entry == "folder") {
            QCOMPARE(read_file(at / "inside.lua"), std::string("mine"));
        } else {
            QCOMPARE(read_file(tree->path("outside.lua")), std::string("theirs"));
        }
    }

    // What the user made read-only stays as it is, and is named.
    void a_read_only_file_is_kept() {
        make_knight();
        const fs::path file = bot("knight") / "scripts/main.lua";
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
        tree->publish("bot_data/scripts/main.lua", "v2");
        const UpdatePlan plan = store().updates.plan({"knight"}, caves());
        QCOMPARE(plan.bots[0].count(UpdateAction::ReadOnly), std::size_t(1));
        QVERIFY(store().updates.apply(plan).empty());
        QCOMPARE(read_file(file), std::string("v1"));
    }

    // The game client holds a bot's file open: it is found before a removal; the update and the
    // cave switch-off each look first, change nothing of the bot while it is held, say that
    // another program holds it (and which, where the system tells), and keep it; so does an
    // export onto a zip that is held.
    void a_file_held_by_another_program_is_named() {
#ifndef _WIN32
        QSKIP("POSIX systems let a file held open be replaced and removed");
#else
        tree->publish("bot_data/scripts/other.lua", "o1");
        tree->publish("caves/essenciais/b.cfg", "b1");
        make_knight();
        const fs::path file = bot("knight") / "scripts/main.lua";
        const fs::path cave = bot("knight") / "cavebot_configs/a.cfg";
        QCOMPARE(cave_manager::toggle_category(bot("knight") / "cavebot_configs", caves(),
                                               "essenciais", ledger.get())
                     .ok(),
                 true);
        tree->publish("bot_data/scripts/main.lua", "v2");
        tree->publish("bot_data/scripts/other.lua", "o2");
        for (const fs::path& held : {file, cave}) {
            QProcess holder;
            holder.start(QCoreApplication::applicationDirPath() + "/hold_file.exe",
                         {QString::fromStdWString(held.native())});
            QVERIFY(holder.waitForReadyRead(10000));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
            // Found before a removal or a rename, which would stop at it.
            QCOMPARE(platform::files_in_use(bot("knight"), 10), std::vector<fs::path>{held});
            std::error_code error;
            if (held == file) {
                const UpdateFailures failures = update({"knight"});
                QCOMPARE(kinds(failures),
                         std::vector<UpdateFailure::Kind>{UpdateFailure::Kind::InUse});
                QCOMPARE(failures[0].second[0].file, testing::key("scripts/main.lua"));
                error = failures[0].second[0].error;
                QCOMPARE(read_file(bot("knight") / "scripts/other.lua"), std::string("o1"));
            } else {
                const cave_manager::ToggleResult result = cave_manager::toggle_category(
                    bot("knight") / "cavebot_configs", caves(), "essenciais", ledger.get());
                QVERIFY(!result.ok());
                QCOMPARE(result.failed_file, QString("a.cfg"));
                QVERIFY(result.changed.empty());
                error = result.error;
                QCOMPARE(read_file(bot("knight") / "cavebot_configs/b.cfg"), std::string("b1"));
            }
            QVERIFY2(platform::held_by_another_program(error), error.message().c_str());
            const std::vector<QString> programs = platform::programs_holding(held);
            if (programs.empty()) {
                qInfo("the system names no program holding the file (wine's Restart Manager)");
            } else {
                QVERIFY(std::find(programs.begin(), programs.end(), QString("hold_file.exe")) !=
                        programs.end());
            }
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished(10000));
        }
        QVERIFY(platform::files_in_use(bot("knight"), 10).empty());
        QCOMPARE(read_file(file), std::string("v1"));
        QCOMPARE(read_file(cave), std::string("c1"));
        // A zip another program holds is said to be in use, not refused in the system's words.
        const fs::path zip = tree->path("knight.zip");
        QCOMPARE(static_cast<int>(store().sharing.export_bots({"knight"}, zip).outcome),
                 static_cast<int>(archive::ExportOutcome::Written));
        QProcess holder;
        holder.start(QCoreApplication::applicationDirPath() + "/hold_file.exe",
                     {QString::fromStdWString(zip.native())});
        QVERIFY(holder.waitForReadyRead(10000));
        const archive::ExportResult again = store().sharing.export_bots({"knight"}, zip);
        QCOMPARE(static_cast<int>(again.outcome), static_cast<int>(archive::ExportOutcome::Failed));
        QVERIFY2(platform::held_by_another_program(again.error), again.error.message().c_str());
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
#endif
    }

    // A cave category the bot holds only in part is completed by the update.
    void a_category_held_in_part_is_completed() {
        tree->publish("bot_data/scripts/main.lua", "v1");
        tree->folder("bot_data/cavebot_configs");
        tree->publish("caves/essenciais/a.cfg", "a1");
        tree->publish("caves/essenciais/b.cfg", "b1");
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        tree->write(bot("knight") / "cavebot_configs/a.cfg", "a1");
        const UpdatePlan plan = store().updates.plan({"knight"}, caves());
        QCOMPARE(plan.bots[0].count(UpdateAction::Add), std::size_t(1));
        QVERIFY(store().updates.apply(plan).empty());
        QCOMPARE(read_file(bot("knight") / "cavebot_configs/b.cfg"), std::string("b1"));
    }

#ifndef _WIN32
    // No depth is cut from the plan, and a few descriptors serve any depth.
    void a_template_of_any_depth() {
        constexpr int kDepth = 2500;
        QVERIFY(testing::make_deep_folder(tree->folder("bot_data"), kDepth, "l1"));
        QVERIFY(testing::with_descriptor_limit(64, [&] {
            if (store().lifecycle.create("knight").outcome != CreateOutcome::Created) {
                return false;
            }
            testing::write_deep_leaf(tree->path("bot_data"), kDepth, "l2");
            const UpdatePlan plan = store().updates.plan({"knight"}, caves());
            return plan.bots.size() == 1 && plan.bots[0].to_write.size() == 1 &&
                   plan.bots[0].count(UpdateAction::Replace) == 1 &&
                   store().updates.apply(plan).empty();
        }));
        QCOMPARE(testing::read_deep_leaf(bot("knight"), kDepth), std::string("l2"));
    }

    // A file at every level: the copy and its recording share the descriptors the process has,
    // and a creation that cannot go on leaves nothing.
    void a_deep_template_with_files_at_every_level() {
        constexpr int kDepth = 2500;
        QVERIFY(testing::make_deep_folder(tree->folder("bot_data"), kDepth, "l1", true));
        QVERIFY(testing::with_descriptor_limit(64, [&] {
            return store().lifecycle.create("knight").outcome == CreateOutcome::Created;
        }));
        QCOMPARE(testing::deep_folder_depth(bot("knight")), kDepth);
        QCOMPARE(testing::read_deep_leaf(bot("knight"), kDepth), std::string("l1"));
        // Every file is the tool's: an update finds nothing changed by the user.
        const UpdatePlan plan = store().updates.plan({"knight"}, caves());
        QCOMPARE(plan.bots.size(), std::size_t(1));
        QCOMPARE(plan.bots[0].count(UpdateAction::Keep) + plan.bots[0].count(UpdateAction::Unknown),
                 std::size_t(0));
        QCOMPARE(ledger->bots.read(bot("knight")).size(), std::size_t(kDepth + 1));
        // Under a limit too low for any copy, nothing is left.
        QVERIFY(testing::with_descriptor_limit(
            12, [&] { return store().lifecycle.create("low").outcome == CreateOutcome::Failed; }));
        QCOMPARE(testing::entry_names(root()), std::vector<std::string>{"knight"});
    }

    // A template file that cannot be read is named with the system's own reason.
    void an_unreadable_template_file_says_why() {
        make_knight();
        const fs::path file = tree->publish("bot_data/scripts/main.lua", "v2");
        fs::permissions(file, fs::perms::none);
        QVERIFY(testing::as_unprivileged_user(tree->root(), [&] {
            const UpdatePlan plan = store().updates.plan({"knight"}, caves());
            const std::vector<const NamedFile*> unreadable =
                plan.bots.empty() ? std::vector<const NamedFile*>{}
                                  : plan.bots[0].with(UpdateAction::Unreadable);
            return unreadable.size() == 1 && unreadable[0]->error == std::errc::permission_denied;
        }));
    }
#endif
};

QTEST_GUILESS_MAIN(TestBotWriter)
#include "test_bot_writer.moc"
