// The versions the tool wrote, kept once each, and the update that merges a file the user changed
// with the template's new version from them: on the store alone, so that it runs under wine too.
#include <QtTest>

#include "bots/bot_store.h"
#include "merge/three_way_merge.h"
#include "records/bot_records.h"
#include "temp_tree.h"

using namespace morvane;
using namespace morvane::bots;
using morvane::testing::key;
using morvane::testing::read_file;
using morvane::testing::sha256_of;
using morvane::testing::TempTree;
namespace fs = std::filesystem;

namespace {

std::size_t files_in(const fs::path& folder) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        count += entry.is_regular_file() ? 1 : 0;
    }
    return count;
}

}  // namespace

class TestMerge : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> tree;
    std::shared_ptr<records::Ledger> ledger;

    fs::path bot(const std::string& name) const { return tree->path("bots") / name; }
    fs::path versions() const { return tree->path("data/versions"); }
    BotStore store() const {
        return BotStore(
            tree->path("bots"), tree->path("bot_data"), [](const fs::path&) {}, std::nullopt,
            ledger);
    }
    void publish(const fs::path& relative, const QByteArray& content) {
        tree->publish(fs::path("bot_data") / relative, content.toStdString());
    }
    void write_bot_file(const std::string& name, const fs::path& relative,
                        const QByteArray& content) {
        tree->write(bot(name) / relative, content.toStdString());
    }
    QByteArray bot_file(const std::string& name, const fs::path& relative) const {
        return QByteArray::fromStdString(read_file(bot(name) / relative));
    }

private slots:
    void init() {
        tree = std::make_unique<TempTree>();
        ledger = std::make_shared<records::Ledger>(tree->path("data"));
        tree->folder("bots");
        tree->folder("bot_data/cavebot_configs");
    }
    void cleanup() {
        ledger.reset();
        tree.reset();
    }

    // A hundred bots of one template hold one copy of each of its files; a version that no
    // longer matches its hash is never used; versions no record names any more go.
    void the_store_keeps_each_content_once() {
        publish("scripts/main.lua", "a\nb\nc\n");
        publish("scripts/other.lua", "x\n");
        publish("storage/same.json", "x\n");  // the same content as other.lua
        for (int i = 0; i < 100; ++i) {
            QCOMPARE(store().lifecycle.create(QString("bot%1").arg(i)).outcome,
                     CreateOutcome::Created);
        }
        QCOMPARE(files_in(versions()), std::size_t(2));
        // A tidying a moment after a write leaves what it wrote to the record about to name it.
        fs::remove_all(tree->path("data/bots"));
        ledger->prune_versions();
        QCOMPARE(files_in(versions()), std::size_t(2));
        for (int i = 0; i < 100; ++i) {
            fs::remove_all(bot("bot" + std::to_string(i)));
        }
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(store().lifecycle.create(QString("bot%1").arg(i)).outcome,
                     CreateOutcome::Created);
        }

        // Every bot but one goes: the versions stay while that one comes from them.
        for (int i = 1; i < 3; ++i) {
            fs::remove_all(bot("bot" + std::to_string(i)));
        }
        ledger->bots.prune();
        ledger->prune_versions(std::chrono::seconds(0));
        QCOMPARE(files_in(versions()), std::size_t(2));
        fs::remove_all(bot("bot0"));
        ledger->bots.prune();
        ledger->prune_versions(std::chrono::seconds(0));
        QCOMPARE(files_in(versions()), std::size_t(0));
    }

    // A version kept a moment ago is not looked at again for a while; one the tidying took
    // meanwhile is written again, not taken for kept.
    void a_version_tidied_away_is_kept_again() {
        const std::optional<QByteArray> hash = ledger->versions.keep(QByteArray("hunt\n"));
        QVERIFY(hash);
        QCOMPARE(ledger->versions.keep(QByteArray("hunt\n")), hash);
        ledger->prune_versions(std::chrono::seconds(0));
        QCOMPARE(files_in(versions()), std::size_t(0));
        QCOMPARE(ledger->versions.keep(QByteArray("hunt\n")), hash);
        QCOMPARE(ledger->versions.read(*hash), std::optional(QByteArray("hunt\n")));
    }

    void a_damaged_version_is_never_merged_from() {
        publish("scripts/main.lua", "one\ntwo\nthree\n");
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        for (const auto& entry : fs::recursive_directory_iterator(versions())) {
            if (entry.is_regular_file()) {
                tree->write(entry.path(), "one\nTWO\nthree\n");  // no longer its name's content
            }
        }
        write_bot_file("knight", "scripts/main.lua", "one\ntwo\nthree\nmine\n");
        publish("scripts/main.lua", "new\ntwo\nthree\n");
        const UpdatePlan plan = store().updates.plan({"knight"}, {});
        QCOMPARE(plan.bots[0].count(UpdateAction::Keep), std::size_t(1));
        QCOMPARE(plan.bots[0].count(UpdateAction::Merge), std::size_t(0));
        QVERIFY(store().updates.apply(plan).empty());
        QCOMPARE(bot_file("knight", "scripts/main.lua"), QByteArray("one\ntwo\nthree\nmine\n"));
    }

    // The merged content is written from its kept version: one damaged under its name (there
    // before the merge was kept, so that keeping it again changes nothing) is never written.
    void a_damaged_version_is_never_written() {
        publish("scripts/main.lua", "one\ntwo\nthree\n");
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        write_bot_file("knight", "scripts/main.lua", "ONE\ntwo\nthree\n");
        publish("scripts/main.lua", "one\ntwo\nTHREE\n");
        const UpdatePlan plan = store().updates.plan({"knight"}, {});
        QCOMPARE(plan.bots[0].count(UpdateAction::Merge), std::size_t(1));
        const QByteArray merged("ONE\ntwo\nTHREE\n");
        const QString hex = QString::fromLatin1(testing::sha256_of(merged.toStdString()).toHex());
        tree->write(versions() / hex.left(2).toStdString() / hex.toStdString(), "ONE\ndamaged\n");
        store().updates.apply(plan);
        const QByteArray now = bot_file("knight", "scripts/main.lua");
        QVERIFY2(now == merged || now == "ONE\ntwo\nthree\n", now.constData());
    }

    // Made before the tool kept versions: the update works as before, and keeps what it writes.
    void an_install_without_versions_still_updates() {
        publish("scripts/main.lua", "v1\n");
        publish("scripts/mine.lua", "m1\n");
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        fs::remove_all(versions());
        write_bot_file("knight", "scripts/mine.lua", "edited\n");
        publish("scripts/main.lua", "v2\n");
        publish("scripts/mine.lua", "m2\n");
        const UpdatePlan plan = store().updates.plan({"knight"}, {});
        QCOMPARE(plan.bots[0].count(UpdateAction::Replace), std::size_t(1));
        QCOMPARE(plan.bots[0].count(UpdateAction::Keep), std::size_t(1));
        QVERIFY(store().updates.apply(plan).empty());
        QCOMPARE(bot_file("knight", "scripts/main.lua"), QByteArray("v2\n"));
        QCOMPARE(bot_file("knight", "scripts/mine.lua"), QByteArray("edited\n"));
        QVERIFY(ledger->versions.has(sha256_of("v2\n")));
    }

    // One file: what the tool wrote, what the user made of it, the template's new version.
    void merging_a_changed_file_data() {
        QTest::addColumn<QByteArray>("ancestor");
        QTest::addColumn<QByteArray>("mine");
        QTest::addColumn<QByteArray>("theirs");
        QTest::addColumn<QString>("action");  // merge, conflict, keep, current
        QTest::addColumn<QByteArray>("after");
        const QByteArray base = "heal = 70\nmana = 40\nloot = true\nspeed = 1\n";
        QTest::newRow("separate lines: merged")
            << base << QByteArray("heal = 55\nmana = 40\nloot = true\nspeed = 1\n")
            << QByteArray("heal = 70\nmana = 40\nloot = true\nspeed = 2\n") << "merge"
            << QByteArray("heal = 55\nmana = 40\nloot = true\nspeed = 2\n");
        QTest::newRow("the same line: a conflict, the file untouched")
            << base << QByteArray("heal = 55\nmana = 40\nloot = true\nspeed = 1\n")
            << QByteArray("heal = 80\nmana = 40\nloot = true\nspeed = 1\n") << "conflict"
            << QByteArray("heal = 55\nmana = 40\nloot = true\nspeed = 1\n");
        QTest::newRow("the same change on both sides: the tool's again")
            << base << QByteArray("heal = 55\nmana = 40\nloot = true\nspeed = 1\n")
            << QByteArray("heal = 55\nmana = 40\nloot = true\nspeed = 1\n") << "current"
            << QByteArray("heal = 55\nmana = 40\nloot = true\nspeed = 1\n");
        QTest::newRow("a CRLF file against an LF template: CRLF kept")
            << base << QByteArray("heal = 55\r\nmana = 40\r\nloot = true\r\nspeed = 1\r\n")
            << QByteArray("heal = 70\nmana = 40\nloot = true\nspeed = 2\n") << "merge"
            << QByteArray("heal = 55\r\nmana = 40\r\nloot = true\r\nspeed = 2\r\n");
        QTest::newRow("Windows-1252 bytes come back as they were")
            << QByteArray(
                   "-- ca\xe7"
                   "a\nheal = 70\nmana = 40\nfim\n")
            << QByteArray(
                   "-- ca\xe7"
                   "a\nheal = 55\nmana = 40\nfim\n")
            << QByteArray(
                   "-- ca\xe7"
                   "a\nheal = 70\nmana = 40\nfim \xe9\n")
            << "merge"
            << QByteArray(
                   "-- ca\xe7"
                   "a\nheal = 55\nmana = 40\nfim \xe9\n");
        QTest::newRow("no final line break")
            << QByteArray("a\nb\nc\nd") << QByteArray("A\nb\nc\nd") << QByteArray("a\nb\nc\nD")
            << "merge" << QByteArray("A\nb\nc\nD");
        QTest::newRow("a binary file: kept, never merged")
            << QByteArray("a\0b\nc\n", 6) << QByteArray("A\0b\nc\n", 6)
            << QByteArray("a\0b\nC\n", 6) << "keep" << QByteArray("A\0b\nc\n", 6);
        QTest::newRow("the new version became binary: kept, never merged line by line")
            << QByteArray("a\nb\nc\n") << QByteArray("A\nb\nc\n") << QByteArray("a\nb\nC\0\n", 7)
            << "keep" << QByteArray("A\nb\nc\n");
        QTest::newRow("the user's file became binary: kept")
            << QByteArray("a\nb\nc\n") << QByteArray("A\0\nb\nc\n", 7) << QByteArray("a\nb\nC\n")
            << "keep" << QByteArray("A\0\nb\nc\n", 7);
    }
    void merging_a_changed_file() {
        QFETCH(QByteArray, ancestor);
        QFETCH(QByteArray, mine);
        QFETCH(QByteArray, theirs);
        QFETCH(QString, action);
        QFETCH(QByteArray, after);
        publish("scripts/main.lua", ancestor);
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        write_bot_file("knight", "scripts/main.lua", mine);
        publish("scripts/main.lua", theirs);
        const UpdatePlan plan = store().updates.plan({"knight"}, {});
        const BotSummary& summary = plan.bots[0];
        const std::map<QString, UpdateAction> actions = {{"merge", UpdateAction::Merge},
                                                         {"conflict", UpdateAction::Conflict},
                                                         {"keep", UpdateAction::Keep}};
        if (action == "current") {
            QCOMPARE(summary.count(UpdateAction::RecordOnly), std::size_t(1));
        } else {
            QCOMPARE(summary.count(actions.at(action)), std::size_t(1));
            QCOMPARE(summary.with(actions.at(action)).size(), std::size_t(1));
        }
        QVERIFY(store().updates.apply(plan).empty());
        QCOMPARE(bot_file("knight", "scripts/main.lua"), after);
        QVERIFY(!bot_file("knight", "scripts/main.lua").contains("<<<<<<<"));

        if (action == "merge") {
            // The user's file now, merged again from the new version at the next release.
            publish("scripts/main.lua", theirs + "added = 1\n");
            const UpdatePlan next = store().updates.plan({"knight"}, {});
            QCOMPARE(next.bots[0].count(UpdateAction::Merge), std::size_t(1));
            QCOMPARE(next.bots[0].count(UpdateAction::Replace), std::size_t(0));
            QVERIFY(store().updates.apply(next).empty());
            QVERIFY(bot_file("knight", "scripts/main.lua").startsWith(after.left(9)));
            QVERIFY(bot_file("knight", "scripts/main.lua").contains("added = 1"));
        }
    }

    // Written before there was any record of it: nothing to merge from, kept as before.
    void a_file_without_an_ancestor_is_kept() {
        publish("scripts/main.lua", "a\nb\nc\n");
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        fs::remove_all(tree->path("data/bots"));
        write_bot_file("knight", "scripts/main.lua", "A\nb\nc\n");
        publish("scripts/main.lua", "a\nb\nC\n");
        const UpdatePlan plan = store().updates.plan({"knight"}, {});
        QCOMPARE(plan.bots[0].count(UpdateAction::Unknown), std::size_t(1));
        QVERIFY(store().updates.apply(plan).empty());
        QCOMPARE(bot_file("knight", "scripts/main.lua"), QByteArray("A\nb\nc\n"));
    }

    // Saved again between the question and "Sim": the user's save stays, and is named.
    void a_file_saved_after_the_question_is_kept() {
        publish("scripts/main.lua", "a\nb\nc\n");
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        write_bot_file("knight", "scripts/main.lua", "A\nb\nc\n");
        publish("scripts/main.lua", "a\nb\nC\n");
        const UpdatePlan plan = store().updates.plan({"knight"}, {});
        QCOMPARE(plan.bots[0].count(UpdateAction::Merge), std::size_t(1));
        write_bot_file("knight", "scripts/main.lua", "A\nB\nc\n");
        const UpdateFailures failures = store().updates.apply(plan);
        QCOMPARE(failures.size(), std::size_t(1));
        QCOMPARE(failures[0].second[0].kind, UpdateFailure::Kind::ChangedMeanwhile);
        QCOMPARE(failures[0].second[0].file, key("scripts/main.lua"));
        QCOMPARE(bot_file("knight", "scripts/main.lua"), QByteArray("A\nB\nc\n"));
    }

    // Each kept, merged or conflicting file decided: mine stays, theirs is the tool's again, a
    // merge (or conflicts decided block by block) is written; a file saved since is kept.
    void decisions_are_written_and_recorded() {
        const QByteArray base = "a\nb\nc\nd\ne\n";
        const QByteArray far = "a\nb\n1\n2\n3\n4\n5\ne\n";
        publish("scripts/conflict.lua", far);
        for (const char* name : {"merge.lua", "saved.lua"}) {
            publish(fs::path("scripts") / name, base);
        }
        publish("scripts/mine.lua", "1\n2\n3\n4\n5\n6\n7\n8\n");
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        // Conflicts close together are one; these are far enough apart to be two.
        write_bot_file("knight", "scripts/conflict.lua", "a\nB\n1\n2\n3\n4\n5\nE\n");
        write_bot_file("knight", "scripts/merge.lua", "A\nb\nc\nd\ne\n");
        write_bot_file("knight", "scripts/mine.lua", "1x\n2\n3\n4\n5\n6\n7\n8\n");
        write_bot_file("knight", "scripts/saved.lua", "A\nb\nc\nd\ne\n");
        publish("scripts/conflict.lua", "a\nb2\n1\n2\n3\n4\n5\ne2\n");
        for (const char* name : {"merge.lua", "saved.lua"}) {
            publish(fs::path("scripts") / name, "a\nb\nc\nd\nE\n");
        }
        publish("scripts/mine.lua", "1\n2\n3\n4\n5\n6\n7\n8x\n");
        const std::optional<Comparison> comparison = store().updates.compare("knight", {});
        QVERIFY(comparison.has_value());
        QCOMPARE(comparison->files.size(), std::size_t(4));
        std::map<NativeName, const ComparedFile*> files;
        for (const ComparedFile& file : comparison->files) {
            files[file.relative()] = &file;
        }
        const ComparedFile& conflict = *files.at(key("scripts/conflict.lua"));
        QCOMPARE(conflict.action, UpdateAction::Conflict);
        const std::vector<merge::MergeSegment> segments = merge::conflict_segments(conflict.merged);
        QCOMPARE(std::count_if(segments.begin(), segments.end(),
                               [](const merge::MergeSegment& s) { return s.conflict; }),
                 2);
        const QByteArray resolved =
            merge::resolve(segments, {merge::Side::Theirs, merge::Side::Both});
        QCOMPARE(resolved, QByteArray("a\nb2\n1\n2\n3\n4\n5\nE\ne2\n"));
        QCOMPARE(files.at(key("scripts/merge.lua"))->merged, QByteArray("A\nb\nc\nd\nE\n"));

        write_bot_file("knight", "scripts/saved.lua", "saved again\n");
        const std::vector<UpdateFailure> failures =
            store().updates.decide(comparison->name, comparison->identity,
                                   {{&conflict, Decision::Content, resolved},
                                    {files.at(key("scripts/merge.lua")), Decision::Theirs, {}},
                                    {files.at(key("scripts/mine.lua")), Decision::Mine, {}},
                                    {files.at(key("scripts/saved.lua")), Decision::Theirs, {}}});
        QCOMPARE(failures.size(), std::size_t(1));
        QCOMPARE(failures[0].file, key("scripts/saved.lua"));
        QCOMPARE(failures[0].kind, UpdateFailure::Kind::ChangedMeanwhile);
        QCOMPARE(bot_file("knight", "scripts/conflict.lua"), resolved);
        QCOMPARE(bot_file("knight", "scripts/merge.lua"), QByteArray("a\nb\nc\nd\nE\n"));
        QCOMPARE(bot_file("knight", "scripts/mine.lua"), QByteArray("1x\n2\n3\n4\n5\n6\n7\n8\n"));
        QCOMPARE(bot_file("knight", "scripts/saved.lua"), QByteArray("saved again\n"));

        // Decided: nothing more to say until the template moves on; then the tool's file is
        // replaced and the user's kept one merges from the version decided on.
        const UpdatePlan quiet = store().updates.plan({"knight"}, {});
        QCOMPARE(quiet.bots[0].count(UpdateAction::Current), std::size_t(2));
        QCOMPARE(quiet.bots[0].with(UpdateAction::Conflict).size(), std::size_t(1));
        QCOMPARE(quiet.bots[0].with(UpdateAction::Conflict)[0]->relative, key("scripts/saved.lua"));
        publish("scripts/merge.lua", "a\nb\nc\nd\nE\nf\n");
        publish("scripts/mine.lua", "1\n2\n3\n4x\n5\n6\n7\n8x\n");
        const UpdatePlan next = store().updates.plan({"knight"}, {});
        QCOMPARE(next.bots[0].count(UpdateAction::Replace), std::size_t(1));
        QCOMPARE(next.bots[0].count(UpdateAction::Merge), std::size_t(1));
        QVERIFY(store().updates.apply(next).empty());
        QCOMPARE(bot_file("knight", "scripts/mine.lua"), QByteArray("1x\n2\n3\n4x\n5\n6\n7\n8\n"));
    }

    // The runs of changed lines the compare window marks.
    void changed_lines_are_found() {
        const std::vector<merge::Hunk> hunks =
            merge::changed_lines("a\nb\nc\nd\n", "a\nB\nc\nd\ne\n");
        QCOMPARE(hunks.size(), std::size_t(2));
        QCOMPARE(hunks[0].old_start, 2);
        QCOMPARE(hunks[0].old_lines, 1);
        QCOMPARE(hunks[0].new_start, 2);
        QCOMPARE(hunks[0].new_lines, 1);
        QCOMPARE(hunks[1].old_lines, 0);
        QCOMPARE(hunks[1].new_start, 5);
        QCOMPARE(hunks[1].new_lines, 1);
    }
};

QTEST_GUILESS_MAIN(TestMerge)
#include "test_merge.moc"
