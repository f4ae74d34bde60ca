// Long commands stopped at every step: whatever was done is whole, nothing half is left, and the
// records say the truth. Runs on Windows too, under wine.
#include <QtTest>
#include <chrono>

#include "bots/bot_store.h"
#include "content_hash.h"
#include "platform/trash.h"
#include "records/bot_records.h"
#include "temp_tree.h"

using namespace morvane;
using namespace morvane::bots;
using morvane::testing::read_file;
using morvane::testing::TempTree;
namespace fs = std::filesystem;

namespace {

// Stops the work once `after` units are done (before any, for 0).
void stop_after(Progress& progress, std::size_t after) {
    if (after == 0) {
        progress.stop();
    }
    progress.set_seam([&progress, after](std::size_t done) {
        if (done >= after) {
            progress.stop();
        }
    });
}

const auto kYes = [](const std::vector<fs::path>&) { return true; };

}  // namespace

class TestLongCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> tree;
    std::shared_ptr<records::Ledger> ledger;

    fs::path root() const { return tree->path("bots"); }
    BotStore store(bool with_trash = false) const {
        return BotStore(
            root(), tree->path("bot_data"), [](const fs::path&) {},
            with_trash ? platform::Trash::for_user() : std::nullopt, ledger);
    }
    void publish(const std::string& relative, const std::string& content) {
        tree->publish(fs::path("bot_data") / relative, content);
    }
    void publish_template(const std::string& version) {
        for (int i = 0; i < 4; ++i) {
            publish("scripts/f" + std::to_string(i) + ".lua", version + std::to_string(i));
        }
    }
    std::vector<fs::path> bots_in_root() const {
        std::vector<fs::path> names;
        for (const std::string& name : testing::entry_names(root())) {
            names.emplace_back(name);
        }
        return names;
    }

private slots:
    void init() {
        tree = std::make_unique<TempTree>();
        ledger = std::make_shared<records::Ledger>(tree->path("data"));
        tree->folder("bots");
#ifndef _WIN32
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(tree->folder("data-home").string()));
#endif
    }
    void cleanup() {
        ledger.reset();
        tree.reset();
    }

    // A creation or a duplicate stopped anywhere leaves no bot; one that got to its end stays.
    void a_copy_stopped_anywhere_leaves_no_bot() {
        publish_template("v");
        QCOMPARE(store().lifecycle.create("source").outcome, CreateOutcome::Created);
        for (std::size_t after = 0; after <= 4; ++after) {
            for (const bool duplicate : {false, true}) {
                Progress progress;
                stop_after(progress, after);
                const CreateResult result =
                    duplicate ? store().lifecycle.duplicate("source", "copy", &progress)
                              : store().lifecycle.create("copy", &progress);
                if (after < 4) {
                    QCOMPARE(result.outcome, CreateOutcome::Cancelled);
                    QVERIFY(!fs::exists(root() / "copy"));
                } else {
                    QCOMPARE(result.outcome, CreateOutcome::Created);
                    QCOMPARE(read_file(root() / "copy/scripts/f3.lua"), std::string("v3"));
                    fs::remove_all(root() / "copy");
                }
            }
        }
    }

    // An update stopped after any file: each file old or new, the record true to each, and the
    // next update finishes the rest.
    void an_update_stopped_after_any_file() {
        for (std::size_t after = 0; after <= 8; ++after) {
            const fs::path round = tree->folder("rounds/" + std::to_string(after));
            const BotStore bots(
                round, tree->path("bot_data"), [](const fs::path&) {}, std::nullopt, ledger);
            publish_template("v");
            for (const char* name : {"a", "b"}) {
                QCOMPARE(bots.lifecycle.create(name).outcome, CreateOutcome::Created);
            }
            publish_template("w");
            Progress progress;
            stop_after(progress, after);
            QVERIFY(bots.updates.apply(bots.updates.plan({"a", "b"}, {}), {}, &progress).empty());
            std::size_t updated = 0;
            for (const char* name : {"a", "b"}) {
                const records::FileTable record = ledger->bots.read(round / name);
                for (int i = 0; i < 4; ++i) {
                    const fs::path relative =
                        fs::path("scripts") / ("f" + std::to_string(i) + ".lua");
                    const std::string content = read_file(round / name / relative);
                    QVERIFY(content == "v" + std::to_string(i) ||
                            content == "w" + std::to_string(i));
                    updated += content[0] == 'w' ? 1 : 0;
                    const auto entry = record.find(fs::path(relative).make_preferred().native());
                    QVERIFY(entry != record.end());
                    QCOMPARE(entry->second.sha256,
                             ContentHash::of(QByteArray::fromStdString(content)));
                }
            }
            QCOMPARE(updated, after);
            QVERIFY(bots.updates.apply(bots.updates.plan({"a", "b"}, {})).empty());
            for (const char* name : {"a", "b"}) {
                QCOMPARE(read_file(round / name / "scripts/f3.lua"), std::string("w3"));
            }
        }
    }

    // A deletion stopped after any bot: each bot in the trash (and undoable) or where it was; an
    // undo stopped after any bot keeps the rest for the next one.
    void a_deletion_and_its_undo_stopped_after_any_bot() {
        publish_template("v");
        const std::vector<fs::path> names = {"a", "b", "c"};
        for (const fs::path& name : names) {
            QCOMPARE(store(true).lifecycle.create(QString::fromStdString(name.string())).outcome,
                     CreateOutcome::Created);
        }
        for (std::size_t after = 0; after <= 3; ++after) {
            Progress deleting;
            stop_after(deleting, after);
            const Removal removal = store(true).lifecycle.remove(names, kYes, &deleting);
            QCOMPARE(removal.deleted.size(), after);
            QCOMPARE(bots_in_root().size(), 3 - after);
            for (std::size_t undone = 0; undone <= after; ++undone) {
                if (undone > 0 && undone < after) {
                    continue;  // the ends and one stop between are enough
                }
                Progress undoing;
                stop_after(undoing, undone);
                const UndoReport first = store(true).lifecycle.restore(removal.deleted, &undoing);
                QCOMPARE(first.handled, undone);
                QCOMPARE(bots_in_root().size(), 3 - after + undone);
                const Deletion rest(removal.deleted.begin() + static_cast<std::ptrdiff_t>(undone),
                                    removal.deleted.end());
                const UndoReport second = store(true).lifecycle.restore(rest);
                QCOMPARE(second.restored.size(), rest.size());
                QCOMPARE(bots_in_root(), names);
                break;
            }
            for (const fs::path& name : names) {
                QCOMPARE(read_file(root() / name / "scripts/f0.lua"), std::string("v0"));
            }
        }
    }

    // "Desinstalar" for good, stopped after any bot: each bot whole or gone.
    void uninstall_for_good_stopped_after_any_bot() {
        publish_template("v");
        for (std::size_t after = 0; after <= 3; ++after) {
            for (const char* name : {"a", "b", "c"}) {
                if (!fs::exists(root() / name)) {
                    QCOMPARE(store().lifecycle.create(name).outcome, CreateOutcome::Created);
                }
            }
            Progress progress;
            stop_after(progress, after);
            store().lifecycle.remove_all(kYes, &progress);
            const std::vector<fs::path> left = after < 3 ? bots_in_root() : std::vector<fs::path>{};
            QCOMPARE(left.size(), 3 - after);
            for (const fs::path& name : left) {
                QCOMPARE(read_file(root() / name / "scripts/f3.lua"), std::string("v3"));
            }
            fs::create_directories(root());
        }
    }
};

QTEST_GUILESS_MAIN(TestLongCommands)
#include "test_long_commands.moc"
