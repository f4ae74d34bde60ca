// The undo of every command that changes bots: each command, then its undo, leaves the bots as they
// were (every file's content, mode and time); what the user changed after a command is kept and
// named; the undo's stack outlasts the run and keeps to its bounds.
#include <QtTest>
#include <map>
#include <tuple>

#include "bots/bot_store.h"
#include "cave_manager/cave_library.h"
#include "content_hash.h"
#include "platform/path_text.h"
#include "platform/trash.h"
#include "records/ledger.h"
#include "records/undo_format.h"
#include "temp_tree.h"

using namespace morvane;
using morvane::testing::read_file;
using morvane::testing::TempTree;
namespace fs = std::filesystem;
using FileOutcome = bots::UndoneFile::Outcome;

namespace {

// Every entry under `folder` by its path: a file's content, mode and modification time, a
// folder's being there (a folder's own time moves with any name made or taken in it).
using Facts = std::map<std::string, std::tuple<std::string, int, std::int64_t>>;

Facts facts_of(const fs::path& folder) {
    Facts found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string relative = fs::relative(it->path(), folder).generic_string();
        if (it->is_directory()) {
            found[relative] = {"/", 0, 0};
            continue;
        }
        found[relative] = {read_file(it->path()),
                           static_cast<int>(fs::status(it->path()).permissions()),
                           testing::modification_ns(it->path())};
    }
    return found;
}

// The first path where two sets of facts differ, or empty.
std::string first_difference(const Facts& before, const Facts& after) {
    for (const auto& [path, facts] : before) {
        const auto found = after.find(path);
        if (found == after.end()) {
            return "missing: " + path;
        }
        if (std::get<0>(found->second) != std::get<0>(facts)) {
            return "content: " + path + " holds " + std::get<0>(found->second);
        }
        if (std::get<1>(found->second) != std::get<1>(facts)) {
            return "mode: " + path;
        }
        if (std::get<2>(found->second) != std::get<2>(facts)) {
            return "time: " + path;
        }
    }
    for (const auto& [path, facts] : after) {
        if (!before.contains(path)) {
            return "new: " + path;
        }
    }
    return {};
}

const auto kYes = [](const std::vector<fs::path>&) { return true; };

}  // namespace

class TestUndo : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> tree;
    std::shared_ptr<records::Ledger> ledger;
    QByteArray data_home_before_;

    fs::path root() const { return tree->path("bots"); }
    fs::path bot(const char* name) const { return root() / name; }
    bots::BotStore store() const {
        return bots::BotStore(
            root(), tree->path("bot_data"), [](const fs::path&) {}, platform::Trash::for_user(),
            ledger);
    }
    cave_manager::CaveSnapshot caves() const {
        return cave_manager::take_snapshot(tree->path("caves"));
    }

    void make(const char* name) {
        QCOMPARE(store().lifecycle.create(name).outcome, bots::CreateOutcome::Created);
    }

    // The template in a second version: a file changed, one new, one the user merges with.
    void publish_second_version() {
        tree->publish("bot_data/scripts/a.lua", "v2-a");
        tree->publish("bot_data/scripts/new.lua", "v2-new");
        tree->publish("bot_data/scripts/merge.lua", "1\n2\n3\n4\n5\n6\n7\nEIGHT\n");
    }

    void update(const std::vector<fs::path>& names) {
        const bots::BotStore bots = store();
        QVERIFY(bots.updates.apply(bots.updates.plan(names, caves())).empty());
    }

    void switch_caves(const std::vector<const char*>& names) {
        std::vector<cave_manager::BotTarget> targets;
        for (const char* name : names) {
            targets.push_back({cave_manager::target_folder(bot(name)), std::nullopt});
        }
        const std::optional<platform::Trash> trash = platform::Trash::for_user();
        cave_manager::ToggleOptions options;
        options.trash = trash ? &*trash : nullptr;
        for (const cave_manager::ToggleResult& result :
             cave_manager::toggle_in_bots(targets, caves(), "essenciais", ledger.get(), options)) {
            QVERIFY(result.ok());
        }
    }

    bots::CommandUndo undo() { return store().undo.undo_newest(); }

    // Runs the command `command` on the fixture; the folder whose facts it changes.
    void run(const QString& command) {
        const bots::BotStore bots = store();
        if (command == "update") {
            update({"knight", "mage"});
        } else if (command == "compare's Aplicar") {
            const std::optional<bots::Comparison> compared =
                bots.updates.compare("knight", caves());
            QVERIFY(compared && compared->files.size() == 2);
            std::vector<bots::Decided> decisions;
            for (const bots::ComparedFile& file : compared->files) {
                decisions.push_back({&file, bots::Decision::Theirs, {}});
            }
            QVERIFY(bots.updates.decide(compared->name, compared->identity, decisions).empty());
        } else if (command == "cave on" || command == "cave off") {
            switch_caves({"knight", "mage"});
        } else if (command == "rename") {
            QCOMPARE(bots.lifecycle.rename("knight", "paladin").outcome, bots::RenameOutcome::Done);
        } else if (command == "create") {
            make("novo");
        } else if (command == "duplicate") {
            QCOMPARE(bots.lifecycle.duplicate("knight", "copia").outcome,
                     bots::CreateOutcome::Created);
        } else if (command == "import") {
            QCOMPARE(bots.sharing.import_folder(tree->path("shared"), "novo").outcome,
                     bots::CreateOutcome::Created);
            bots.sharing.keep_imported_for_undo({"novo"});
        } else if (command == "delete") {
            QVERIFY(bots.lifecycle.remove({"knight", "mage"}, kYes).deleted.size() == 2);
        }
    }

    // The fixture as `command` finds it: two bots made by the tool, changed by the user.
    void set_up(const QString& command) {
        make("knight");
        make("mage");
        tree->write(bot("knight") / "scripts/b.lua", "mine b");
        tree->write(bot("knight") / "scripts/merge.lua", "MINE\n2\n3\n4\n5\n6\n7\n8\n");
        fs::permissions(bot("mage") / "scripts/a.lua", fs::perms(0640));
        if (command == "update" || command == "compare's Aplicar") {
            publish_second_version();
        }
        if (command == "compare's Aplicar") {
            tree->publish("bot_data/scripts/b.lua", "v2-b");
        }
        if (command == "cave off") {
            switch_caves({"knight", "mage"});
            tree->write(bot("knight") / "cavebot_configs/a.cfg", "mine a");
        }
        if (command == "import") {
            tree->write("shared/storage/x.json", "{\"x\":1}");
        }
    }

private slots:
    void initTestCase() {
        data_home_before_ = qgetenv("XDG_DATA_HOME");
        testing::use_writer_fallbacks_where_asked();
    }
    void cleanupTestCase() {
        qputenv("XDG_DATA_HOME", data_home_before_);
    }

    void init() {
        tree = std::make_unique<TempTree>();
#ifndef _WIN32
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(tree->folder("data-home").string()));
#endif
        ledger = std::make_shared<records::Ledger>(tree->path("data"));
        tree->folder("bots");
        for (const char* name : {"a", "b", "c"}) {
            tree->publish(fs::path("bot_data/scripts") / (std::string(name) + ".lua"),
                          std::string("v1-") + name);
        }
        tree->publish("bot_data/scripts/merge.lua", "1\n2\n3\n4\n5\n6\n7\n8\n");
        tree->folder("bot_data/cavebot_configs");
        for (const char* cave : {"a.cfg", "b.cfg"}) {
            tree->publish(fs::path("caves/essenciais") / cave, std::string("library ") + cave);
        }
    }
    void cleanup() {
        ledger.reset();
        tree.reset();
    }

    void each_command_then_ctrl_z_leaves_the_bots_as_they_were_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("files_back");       // the files the undo says came back
        QTest::newRow("update") << "update" << 6;  // a and new in both, knight's merge
        QTest::newRow("compare's Aplicar") << "compare's Aplicar" << 2;
        QTest::newRow("cave on") << "cave on" << 4;
        QTest::newRow("cave off, a changed file from the trash") << "cave off" << 4;
        QTest::newRow("rename") << "rename" << 0;
        QTest::newRow("create") << "create" << 0;
        QTest::newRow("duplicate") << "duplicate" << 0;
        QTest::newRow("import") << "import" << 0;
        QTest::newRow("delete") << "delete" << 0;
    }
    void each_command_then_ctrl_z_leaves_the_bots_as_they_were() {
        QFETCH(QString, command);
        QFETCH(int, files_back);
        set_up(command);
        const Facts before = facts_of(root());
        const std::optional<records::UndoSummary> next_before = store().undo.next();
        const std::optional<bots::UpdatePlan> plan_before =
            command == "update" ? std::optional(store().updates.plan({"knight", "mage"}, caves()))
                                : std::nullopt;
        run(command);
        QVERIFY2(!first_difference(before, facts_of(root())).empty(),
                 "the command changed nothing");
        const bots::CommandUndo undone = undo();
        QCOMPARE(static_cast<int>(undone.count(FileOutcome::Back)), files_back);
        QCOMPARE(undone.files.size(), std::size_t(files_back));
        QVERIFY(undone.bots_elsewhere.empty() && undone.bots_failed.empty());
        const std::string difference = first_difference(before, facts_of(root()));
        QVERIFY2(difference.empty(), difference.c_str());
        // Undone, it leaves the stack: what is next is what was next before it.
        const std::optional<records::UndoSummary> next = store().undo.next();
        QCOMPARE(next.has_value(), next_before.has_value());
        QVERIFY(!next ||
                (next->command == next_before->command && next->bots == next_before->bots));
        if (plan_before) {
            // The records say again what they said: the next update would do what this one did.
            const bots::UpdatePlan again = store().updates.plan({"knight", "mage"}, caves());
            for (std::size_t i = 0; i < again.bots.size(); ++i) {
                QCOMPARE(again.bots[i].counts, plan_before->bots[i].counts);
            }
        }
    }

    // A file the user changed after the command stays as the user left it, and is named; a bot
    // renamed outside afterwards is not touched.
    void what_changed_since_is_kept_and_named() {
        set_up("update");
        update({"knight", "mage"});
        tree->write(bot("knight") / "scripts/a.lua", "edited after the update");
        fs::rename(bot("mage"), bot("wizard"));
        const Facts wizard = facts_of(bot("wizard"));
        const bots::CommandUndo undone = undo();
        QCOMPARE(read_file(bot("knight") / "scripts/a.lua"),
                 std::string("edited after the update"));
        QVERIFY(!fs::exists(bot("knight") / "scripts/new.lua"));
        QCOMPARE(read_file(bot("knight") / "scripts/merge.lua"),
                 std::string("MINE\n2\n3\n4\n5\n6\n7\n8\n"));
        QCOMPARE(undone.bots_elsewhere,
                 std::vector<platform::NativeName>{fs::path("mage").native()});
        QCOMPARE(undone.count(FileOutcome::Changed), std::size_t(1));
        const auto changed = std::find_if(
            undone.files.begin(), undone.files.end(),
            [](const bots::UndoneFile& file) { return file.outcome == FileOutcome::Changed; });
        QCOMPARE(fs::path(changed->file), fs::path("scripts") / "a.lua");
        QCOMPARE(first_difference(wizard, facts_of(bot("wizard"))), std::string());
    }

    // An undo cut short (killed once some files were back) is finished by the next Ctrl+Z: what
    // holds its old bytes already counts as back, not as changed by the user, whether the
    // command had replaced it or taken it away.
    void an_undo_cut_short_is_finished_by_the_next_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");  // in knight, as the cut-short undo left it
        QTest::addColumn<QString>("content");
        QTest::newRow("a file replaced") << "update" << "scripts/a.lua" << "v1-a";
        QTest::newRow("a file taken away") << "cave off" << "cavebot_configs/b.cfg"
                                           << "library b.cfg";
    }
    void an_undo_cut_short_is_finished_by_the_next() {
        QFETCH(QString, command);
        QFETCH(QString, file);
        QFETCH(QString, content);
        set_up(command);
        const Facts before = facts_of(root());
        const fs::path back = bot("knight") / file.toStdString();
        const std::int64_t time = testing::modification_ns(back);
        const bots::UpdatePlan plan_before = store().updates.plan({"knight", "mage"}, caves());
        run(command);
        tree->write(back, content.toStdString());
        testing::set_modification(back, time / 1'000'000'000, time % 1'000'000'000);
        const bots::CommandUndo undone = undo();
        QCOMPARE(undone.count(FileOutcome::Back), undone.files.size());
        QCOMPARE(first_difference(before, facts_of(root())), std::string());
        const bots::UpdatePlan again = store().updates.plan({"knight", "mage"}, caves());
        QCOMPARE(again.bots[0].counts, plan_before.bots[0].counts);
    }

    // What an undo could not write (a link where a folder was) stays for the next Ctrl+Z, and
    // only that: once the way is clear again, the next one finishes it.
    void what_failed_is_tried_again() {
        MORVANE_SKIP_WITHOUT_LINKS();
        set_up("update");
        const Facts before = facts_of(root());
        update({"knight", "mage"});
        fs::rename(bot("knight") / "scripts", bot("knight") / "scripts.real");
        tree->link(bot("knight") / "scripts", bot("knight") / "scripts.real");
        const bots::CommandUndo first = undo();
        QVERIFY(first.failures_kept);
        QCOMPARE(first.count(FileOutcome::Failed), std::size_t(3));  // knight's a, new, merge
        QCOMPARE(first.count(FileOutcome::Back), std::size_t(3));    // mage's
        const std::optional<records::UndoSummary> next = store().undo.next();
        QVERIFY(next && next->command == records::UndoneCommand::Update && next->bots == 1);
        fs::remove(bot("knight") / "scripts");
        fs::rename(bot("knight") / "scripts.real", bot("knight") / "scripts");
        const bots::CommandUndo second = undo();
        QVERIFY(!second.failures_kept);
        QCOMPARE(second.count(FileOutcome::Back), std::size_t(3));
        QCOMPARE(second.files.size(), std::size_t(3));
        QCOMPARE(first_difference(before, facts_of(root())), std::string());
    }

    // Each Ctrl+Z takes back the command before the last one undone, even after the tool was
    // closed and opened again.
    void two_commands_undone_in_order_after_a_restart() {
        set_up("update");
        const Facts before = facts_of(root());
        QCOMPARE(store().lifecycle.rename("knight", "paladin").outcome, bots::RenameOutcome::Done);
        update({"paladin", "mage"});
        ledger = std::make_shared<records::Ledger>(tree->path("data"));  // a new run
        const std::optional<records::UndoSummary> next = store().undo.next();
        QVERIFY(next && next->command == records::UndoneCommand::Update && next->bots == 2);
        QVERIFY(undo().count(FileOutcome::Back) > 0);
        QCOMPARE(undo().bots_back, std::vector<platform::NativeName>{fs::path("knight").native()});
        QCOMPARE(first_difference(before, facts_of(root())), std::string());
        QCOMPARE(store().undo.next()->command, records::UndoneCommand::Create);  // the set-up's
    }

    // A rename whose old name was taken since stays, and says so; the undo is not kept for later.
    void a_rename_back_to_a_taken_name_is_said() {
        make("knight");
        QCOMPARE(store().lifecycle.rename("knight", "paladin").outcome, bots::RenameOutcome::Done);
        tree->folder(bot("knight"));
        const bots::CommandUndo undone = undo();
        QCOMPARE(undone.name_taken,
                 std::vector<platform::NativeName>{fs::path("paladin").native()});
        QVERIFY(fs::exists(bot("paladin")));
    }

    // The versions an undo needs outlast the tidying that drops what no record names.
    void the_tidying_keeps_what_the_undo_needs() {
        set_up("update");
        const Facts before = facts_of(root());
        update({"knight", "mage"});
        ledger->prune_versions(std::chrono::seconds(0));
        QCOMPARE(undo().count(FileOutcome::Unrecoverable), std::size_t(0));
        QCOMPARE(first_difference(before, facts_of(root())), std::string());
    }

    void the_stack_keeps_to_its_bounds() {
        const records::VersionStore versions(tree->path("versions"));
        const QByteArray eight = *versions.keep(QByteArray("12345678"));
        const QByteArray other = *versions.keep(QByteArray("abcdefgh"));
        const auto entry = [](const QByteArray& version, const char* name) {
            records::UndoEntry made{records::UndoneCommand::Update};
            made.changed.push_back(
                {fs::path(name).native(), {}, {{fs::path("f").native(), {{version, 0644, 0, 0}}}}});
            return made;
        };
        {
            records::UndoLog log(tree->path("undo"), 3, 12);  // room for one version only
            QVERIFY(!log.push(entry(eight, "a"), versions));
            QCOMPARE(log.take_dropped_for_space(), std::size_t(0));
            QVERIFY(!log.push(entry(other, "b"), versions));
            QCOMPARE(log.take_dropped_for_space(), std::size_t(1));  // said once
            QCOMPARE(log.take_dropped_for_space(), std::size_t(0));
            QVERIFY(!log.push(entry(other, "c"), versions));  // one version for both
            QCOMPARE(log.take_dropped_for_space(), std::size_t(0));
            for (const char* name : {"d", "e", "f"}) {
                QVERIFY(!log.push(entry(other, name), versions));
            }
        }
        const records::UndoLog read_back(tree->path("undo"), 3, 12);
        const std::optional<records::UndoEntry> newest = read_back.newest();
        QVERIFY(newest);
        QCOMPARE(*newest, entry(other, "f"));
        QCOMPARE(testing::entry_names(tree->path("undo")).size(), std::size_t(3));
    }

    // A command whose undo cannot be kept is done all the same, and why its undo was lost is
    // told once.
    void an_undo_that_cannot_be_kept_is_said() {
        set_up("update");
        QVERIFY(store().undo.next());  // the creations', read
        fs::remove_all(tree->path("data/undo"));
        tree->write("data/undo", "a file where the folder must go");
        update({"knight", "mage"});
        QCOMPARE(read_file(bot("mage") / "scripts/a.lua"), std::string("v2-a"));
        QVERIFY(ledger->undo.take_unkept());
        QVERIFY(!ledger->undo.take_unkept());
    }

    // An entry written bot by bot as its command goes is the very entry kept, read back from
    // its file; a draft never kept leaves nothing beside the stack, and one a run cut short left
    // goes at the next start.
    void an_entry_written_as_its_command_goes() {
        const records::VersionStore versions(tree->path("versions"));
        const QByteArray version(32, 'v');
        records::UndoEntry whole{records::UndoneCommand::Update};
        for (const char* name : {"a", "b"}) {
            whole.changed.push_back(
                {fs::path(name).native(),
                 {1, 2, 3},
                 {{fs::path("f").native(), {{version, 0644, 1, 2}}, {{{4, 5}, version}}}}});
        }
        {
            records::UndoLog log(tree->path("undo"));
            {
                records::UndoDraft unkept = log.draft(records::UndoneCommand::Update);
                unkept.add(whole.changed.front());
            }
            QCOMPARE(testing::entry_names(tree->path("undo")), std::vector<std::string>());
            records::UndoDraft draft = log.draft(records::UndoneCommand::Update);
            for (const records::ChangedBot& bot : whole.changed) {
                draft.add(bot);
            }
            draft.add(records::ChangedBot{fs::path("c").native(), {}, {}});  // changed nothing
            QVERIFY(!log.keep(std::move(draft), versions));
            QCOMPARE(*log.newest(), whole);
            QCOMPARE(log.newest_summary()->bots, std::size_t(2));
            QVERIFY(log.hashes().contains(version));
        }
        tree->write("undo/draft-123.undo.part", "what a kill left of a draft");
        const records::UndoLog read_back(tree->path("undo"));
        QCOMPARE(*read_back.newest(), whole);
        QCOMPARE(testing::entry_names(tree->path("undo")),
                 std::vector<std::string>{"0000000000000001.undo"});
    }

    // An entry another version of the tool wrote, with its changed bots counted before them,
    // still reads.
    void an_entry_of_the_first_format_still_reads() {
        const auto bytes_of = [](const char* name) {  // a name as the system's units
            const fs::path::string_type native = fs::path(name).native();
            return QByteArray(reinterpret_cast<const char*>(native.data()),
                              static_cast<qsizetype>(native.size() * sizeof(native[0])));
        };
        QByteArray body;
        {
            QDataStream out(&body, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_6_0);
            out << quint32(records::UndoneCommand::CaveOn) << QByteArray("caves de rotfiend");
            out << quint64(1) << bytes_of("knight") << quint64(1) << quint64(2) << qint64(3);
            out << quint64(1) << bytes_of("cavebot_configs/a.cfg");
            out << true << QByteArray(32, 'o') << quint32(0644) << qint64(10) << qint64(20);
            out << false << false << false;   // no record after, none before, no trash
            out << quint64(0) << quint64(0);  // none deleted, none named
        }
        const QByteArray file = "morvane-bot-manager undo 1\n" + body + ContentHash::of(body);
        records::UndoEntry expected{records::UndoneCommand::CaveOn};
        expected.category = "caves de rotfiend";
        expected.changed.push_back({fs::path("knight").native(),
                                    {1, 2, 3},
                                    {{fs::path("cavebot_configs/a.cfg").native(),
                                      {{QByteArray(32, 'o'), 0644, 10, 20}}}}});
        QCOMPARE(records::parse_undo_entry(file), std::optional(expected));
    }

    // An entry cut short or damaged is none; the others still read.
    void a_damaged_entry_reads_as_none() {
        records::UndoEntry made{records::UndoneCommand::Rename};
        made.named.push_back({fs::path("b").native(), fs::path("a").native(), {1, 2, 3}});
        const QByteArray text = records::format_undo_entry(made);
        QCOMPARE(*records::parse_undo_entry(text), made);
        for (const qsizetype cut : {qsizetype(0), text.size() / 2, text.size() - 1}) {
            QVERIFY(!records::parse_undo_entry(text.left(cut)));
        }
        QByteArray flipped = text;
        flipped[text.size() / 2] = static_cast<char>(flipped[text.size() / 2] ^ 1);
        QVERIFY(!records::parse_undo_entry(flipped));
        // In the log: the damaged entry and what a write cut short left go at the first read.
        tree->write("undo/0000000000000001.undo", text.toStdString());
        tree->write("undo/0000000000000002.undo", flipped.toStdString());
        tree->write("undo/0000000000000003.undo.a1b2c3", "half");
        tree->write("undo/notes.txt", "the user's");
        const records::UndoLog log(tree->path("undo"));
        QCOMPARE(*log.newest(), made);
        QCOMPARE(testing::entry_names(tree->path("undo")),
                 (std::vector<std::string>{"0000000000000001.undo", "notes.txt"}));
    }
};

QTEST_GUILESS_MAIN(TestUndo)
#include "test_undo.moc"
