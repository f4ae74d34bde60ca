// What the tool keeps about the files it wrote into bots, and the update that relies on it, on
// the store alone: the part that runs on Windows too, under wine.
#include <QtTest>
#include <fstream>

#include "bots/bot_store.h"
#include "platform/folder.h"
#include "platform/path_text.h"
#include "platform/tree_copy.h"
#include "records/bot_records.h"
#include "records/copy_recording.h"
#include "temp_tree.h"

using namespace morvane;
using namespace morvane::bots;
using morvane::testing::key;
using morvane::testing::read_file;
using morvane::testing::sha256_of;
using morvane::testing::TempTree;
namespace fs = std::filesystem;

namespace {

// Written an hour ago, as a publisher's files are: the stamp vouches for the content.
fs::path write_old(TempTree& tree, const fs::path& relative, const std::string& content,
                   int seconds_apart = 0) {
    const fs::path file = tree.write(relative, content);
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1) +
                                  std::chrono::seconds(seconds_apart));
    return file;
}

}  // namespace

class TestBotRecords : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> tree;
    std::shared_ptr<records::Ledger> ledger;

    fs::path bot_root() const { return tree->path("bots"); }
    BotStore store() const {
        return BotStore(
            bot_root(), tree->path("bot_data"), [](const fs::path&) {}, std::nullopt, ledger);
    }
    records::BotRecords records() const { return records::BotRecords(tree->path("data/bots")); }
    std::error_code write(const fs::path& bot, const records::FileTable& files) const {
        return records().write(bot, *records::bot_identity(bot), files);
    }

private slots:
    void init() {
        tree = std::make_unique<TempTree>();
        ledger = std::make_shared<records::Ledger>(tree->path("data"));
    }
    void cleanup() {
        ledger.reset();
        tree.reset();
    }

    // The format keeps every name exactly, whatever it holds.
    void names_come_back_exactly_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "scripts/main.lua";
        QTest::newRow("spaces") << "minhas caves/caça 1.cfg";
        QTest::newRow("percent") << "100% de loot.lua";
        QTest::newRow("beyond the basic plane") << QString::fromUtf8("caves/\xF0\x9F\x92\xA1.cfg");
#ifndef _WIN32
        QTest::newRow("line break") << "a\nb.lua";
#endif
    }
    void names_come_back_exactly() {
        QFETCH(QString, name);
        const fs::path bot = tree->folder("bots/knight");
        const records::FileTable files = {
            {platform::to_path(name).native(), {{3, 1234567}, sha256_of("abc")}},
            {fs::path("x").native(), {{0, -5}, sha256_of("")}},
        };
        QVERIFY(!write(bot, files));
        QVERIFY(records().read(bot) == files);
    }

#ifndef _WIN32
    void bytes_that_are_no_text_come_back_exactly() {
        const fs::path bot = tree->folder("bots/knight");
        const records::FileTable files = {{ "caves/\xff\xfe.cfg", { {1, 2}, sha256_of("x") } }};
        QVERIFY(!write(bot, files));
        QVERIFY(records().read(bot) == files);
    }
#endif

    // A file's hash, which every record and check stands on, is of all its bytes at any length:
    // around the reader's piece of 128 KiB, and for a file that grew after it was opened.
    void a_hash_is_of_every_byte_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("grown");
        for (const int length : {0, 1, 131071, 131072, 131073, 3 * 131072 + 7}) {
            QTest::addRow("%d bytes", length) << length << 0;
        }
        QTest::newRow("grown after it was opened") << 1500 << 20;
        QTest::newRow("grown past a piece") << 131072 << 5;
    }
    void a_hash_is_of_every_byte() {
        QFETCH(int, length);
        QFETCH(int, grown);
        std::string content(static_cast<std::size_t>(length), 'a');
        for (std::size_t i = 0; i < content.size(); ++i) {
            content[i] = static_cast<char>('a' + i % 23);
        }
        const fs::path file = tree->write("cave.cfg", content);
        platform::Result<platform::Folder> folder = platform::Folder::open(file.parent_path());
        QVERIFY(folder);
        platform::Result<platform::InFile> in = folder->open_file(file.filename().native());
        QVERIFY(in);
        if (grown > 0) {
            content += std::string(static_cast<std::size_t>(grown), 'z');
            std::ofstream(file, std::ios::binary | std::ios::app) << std::string(grown, 'z');
        }
        const std::optional<QByteArray> hash = platform::hash_content(*in);
        QVERIFY(hash);
        QCOMPARE(*hash, sha256_of(content));
    }

    // A record that cannot be trusted reads as none, and stands in no command's way.
    void records_that_read_as_none_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut short") << "cut";
        QTest::newRow("another program's file") << "foreign";
        QTest::newRow("another folder under the bot's name") << "replaced";
    }
    void records_that_read_as_none() {
        QFETCH(QString, damage);
        fs::path bot = tree->folder("bots/knight");
        QVERIFY(!write(bot, {{fs::path("a").native(), {{1, 2}, sha256_of("a")}}}));
        const fs::path file = fs::directory_iterator(tree->path("data/bots"))->path();
        if (damage == "cut") {
            const std::string text = read_file(file);
            tree->write(file, text.substr(0, text.size() - 10));
        } else if (damage == "foreign") {
            tree->write(file, "[Trash Info]\nPath=a\n");
        } else {
            fs::rename(bot, tree->path("elsewhere"));
            tree->folder("bots/knight");
        }
        QVERIFY(records().read(bot).empty());
    }

    // A copy of the template records every file it wrote, with the template's own hash, under
    // the copy's own identity and size; a copy's change time is too new to vouch for it yet.
    void creation_records_what_it_copied() {
        write_old(*tree, "bot_data/scripts/main.lua", "v1");
        write_old(*tree, "bot_data/storage/deep/settings.json", "{}", 1);
        tree->folder("bot_data/cavebot_configs");
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        const records::FileTable record = records().read(bot_root() / "knight");
        QCOMPARE(record.size(), std::size_t(2));
        for (const auto& [relative, content] :
             {std::pair<fs::path, std::string>{"scripts/main.lua", "v1"},
              {fs::path("storage/deep/settings.json"), "{}"}}) {
            const auto found = record.find(key(relative));
            QVERIFY(found != record.end());
            QCOMPARE(found->second.sha256, sha256_of(content));
            const platform::FileStamp copy = testing::file_stamp(bot_root() / "knight" / relative);
            QCOMPARE(found->second.stamp.size, copy.size);
            QCOMPARE(found->second.stamp.index, copy.index);
            QCOMPARE(found->second.stamp.modified, records::kUnsettled);
        }
    }

    // Each file of a copy is hashed where nothing vouched for it, after the copy: the hash is
    // the source's only where the source held still until then, else the copy's own bytes are
    // hashed, and a copy changed since it was written is left out. The version kept is what the
    // copy holds.
    void a_copy_is_recorded_as_written_data() {
        QTest::addColumn<bool>("vouched");
        QTest::addColumn<bool>("source_changed");
        QTest::addColumn<bool>("copy_changed");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<bool>("source_learnt");
        QTest::newRow("nothing vouched, held still") << false << false << false << true << true;
        QTest::newRow("vouched, held still") << true << false << false << true << true;
        QTest::newRow("nothing vouched, source changed") << false << true << false << true << false;
        QTest::newRow("vouched, source changed") << true << true << false << true << false;
        QTest::newRow("source and copy changed") << false << true << true << false << false;
        // The copy's state is read on the recording's thread, after others may have written it
        // (on POSIX: Windows refuses them while the copy is held).
        QTest::newRow("vouched, copy changed") << true << false << true << false << false;
        QTest::newRow("nothing vouched, copy changed") << false << false << true << false << false;
    }
    void a_copy_is_recorded_as_written() {
        QFETCH(bool, vouched);
        QFETCH(bool, source_changed);
        QFETCH(bool, copy_changed);
        QFETCH(bool, recorded);
        QFETCH(bool, source_learnt);
        write_old(*tree, "from/hunt.cfg", "v1");
        tree->folder("to");
        const auto from = platform::Folder::open(tree->path("from"));
        const auto to = platform::Folder::open(tree->path("to"));
        QVERIFY(from && to);
        platform::Result<platform::InFile> source = from->open_file(key("hunt.cfg"));
        QVERIFY(source);
        platform::Result<platform::OutFile> copy =
            platform::write_copy(*source, *to, key("hunt.cfg"));
        QVERIFY(copy);
        const platform::FileStamp written = testing::file_stamp(tree->path("to/hunt.cfg"));
        if (source_changed) {
            tree->write("from/hunt.cfg", "v2, longer");
        }
        if (copy_changed) {
#ifdef _WIN32
            // Windows lets no one else write a file the tool holds open for writing: the copy
            // stays the tool's.
            QVERIFY(!std::ofstream(tree->path("to/hunt.cfg"), std::ios::binary).is_open());
            recorded = true;
            source_learnt = !source_changed;
#else
            tree->write("to/hunt.cfg", "v3, longer still");
#endif
        }
        std::vector<records::CopyRecording::Recorded> files;
        {
            records::CopyRecording recording(
                ledger->versions, *to,
                [&](const platform::NativeName&, const platform::EntryState&) {
                    return vouched ? std::optional(sha256_of("v1")) : std::nullopt;
                });
            recording.add(key("hunt.cfg"), std::move(*source), std::move(*copy));
            files = recording.finish();
        }
        QCOMPARE(files.size(), std::size_t(recorded ? 1 : 0));
        if (recorded) {
            QCOMPARE(files[0].relative, key("hunt.cfg"));
            QCOMPARE(files[0].sha256, sha256_of("v1"));
            QCOMPARE(files[0].copy.stamp, written);
            QCOMPARE(files[0].source.has_value(), source_learnt);
            QCOMPARE(*ledger->versions.read(sha256_of("v1")), QByteArray("v1"));
        }
    }

    // The three rules that change a bot, and the re-check before a replacement.
    void update_adds_replaces_and_keeps() {
        write_old(*tree, "bot_data/scripts/main.lua", "v1");
        write_old(*tree, "bot_data/scripts/heal.lua", "h1", 1);
        write_old(*tree, "bot_data/scripts/loot.lua", "l1", 2);
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        const fs::path bot = bot_root() / "knight";
        write_old(*tree, "bot_data/scripts/main.lua", "v2", 3);
        write_old(*tree, "bot_data/scripts/loot.lua", "l2", 4);
        write_old(*tree, "bot_data/scripts/new.lua", "n1", 5);
        tree->write(bot / "scripts/heal.lua", "mine");

        const UpdatePlan plan = store().updates.plan({"knight", "gone"}, {});
        QVERIFY(!plan.template_missing);
        QCOMPARE(plan.bots.size(), std::size_t(1));
        const BotSummary& update = plan.bots.front();
        QCOMPARE(update.count(UpdateAction::Add), std::size_t(1));
        QCOMPARE(update.count(UpdateAction::Replace), std::size_t(2));
        // heal.lua was changed by the user, and the template has nothing new for it: there is
        // nothing to merge, so it is not named.
        QCOMPARE(update.count(UpdateAction::Current), std::size_t(1));
        QVERIFY(update.with(UpdateAction::Keep).empty());

        tree->write(bot / "scripts/loot.lua", "l!");  // changed after the question
        const UpdateFailures failures = store().updates.apply(plan);
        QCOMPARE(failures.size(), std::size_t(1));
        QCOMPARE(failures[0].second.size(), std::size_t(1));
        QCOMPARE(failures[0].second[0].file, key("scripts/loot.lua"));
        QCOMPARE(failures[0].second[0].kind, UpdateFailure::Kind::ChangedMeanwhile);
        QCOMPARE(read_file(bot / "scripts/main.lua"), std::string("v2"));
        QCOMPARE(read_file(bot / "scripts/new.lua"), std::string("n1"));
        QCOMPARE(read_file(bot / "scripts/loot.lua"), std::string("l!"));
        QCOMPARE(read_file(bot / "scripts/heal.lua"), std::string("mine"));
        const records::FileTable record = records().read(bot);
        QCOMPARE(record.at(key("scripts/main.lua")).sha256, sha256_of("v2"));
        QCOMPARE(record.at(key("scripts/new.lua")).sha256, sha256_of("n1"));
        QCOMPARE(record.at(key("scripts/loot.lua")).sha256, sha256_of("l1"));
    }

    // The same line changed on both sides: a conflict, named, and the file left as it is.
    void a_user_edit_over_the_new_version_is_kept_and_named() {
        write_old(*tree, "bot_data/scripts/main.lua", "v1");
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        tree->write(bot_root() / "knight/scripts/main.lua", "mine");
        write_old(*tree, "bot_data/scripts/main.lua", "v2", 1);
        const UpdatePlan plan = store().updates.plan({"knight"}, {});
        const std::vector<const NamedFile*> kept = plan.bots.front().with(UpdateAction::Conflict);
        QCOMPARE(kept.size(), std::size_t(1));
        QCOMPARE(kept.front()->relative, key("scripts/main.lua"));
        QVERIFY(store().updates.apply(plan).empty());
        QCOMPARE(read_file(bot_root() / "knight/scripts/main.lua"), std::string("mine"));
    }

    // The tool's rename takes the record along; the old name keeps none.
    void rename_carries_the_record() {
        write_old(*tree, "bot_data/a.lua", "a");
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        QCOMPARE(store().lifecycle.rename("knight", "paladin").outcome, RenameOutcome::Done);
        QCOMPARE(records().read(bot_root() / "paladin").size(), std::size_t(1));
        tree->folder("bots/knight");
        QVERIFY(records().read(bot_root() / "knight").empty());
    }

    // A category switched on is recorded as the tool's; switched off, it is forgotten.
    void cave_switches_keep_the_record() {
        write_old(*tree, "caves/essenciais/a.cfg", "c1");
        const fs::path target = tree->folder("bots/knight/cavebot_configs");
        const cave_manager::CaveSnapshot snapshot =
            cave_manager::take_snapshot(tree->path("caves"));
        QVERIFY(cave_manager::toggle_category(target, snapshot, "essenciais", ledger.get()).ok());
        const records::FileTable on = records().read(bot_root() / "knight");
        QCOMPARE(on.size(), std::size_t(1));
        QCOMPARE(on.at(key("cavebot_configs/a.cfg")).sha256, sha256_of("c1"));
        QVERIFY(cave_manager::toggle_category(target, snapshot, "essenciais", ledger.get()).ok());
        QVERIFY(records().read(bot_root() / "knight").empty());
    }

    // No record the tool writes is this large: one that is, is refused unread, even where every
    // line of it would read.
    void a_record_too_large_is_refused_unread() {
        const fs::path bot = tree->folder("bots/knight");
        QVERIFY(!write(bot, {{fs::path("a").native(), {{1, 2}, sha256_of("a")}}}));
        const fs::path file = fs::directory_iterator(tree->path("data/bots"))->path();
        const std::string whole = read_file(file);
        const std::size_t last_line = whole.rfind('\n', whole.size() - 2) + 1;
        const std::string line = whole.substr(last_line);  // the file's line, which reads
        std::string grown = whole;
        grown.reserve(std::size_t(records::kMaxRecordBytes) + line.size() * 2);
        for (std::size_t n = 0; grown.size() <= std::size_t(records::kMaxRecordBytes); ++n) {
            grown += line.substr(0, line.rfind(' ') + 1) + "f" + std::to_string(n) + "\n";
        }
        tree->write(file, grown);
        QVERIFY(records().read(bot).empty());
        // Within the limit, the same lines read.
        tree->write(file, whole + line.substr(0, line.rfind(' ') + 1) + "f0\n");
        QCOMPARE(records().read(bot).size(), std::size_t(2));
    }

    // A record the tool cannot read (a later version's format) is never taken for one of a bot
    // gone: pruning leaves it.
    void pruning_keeps_what_it_cannot_read() {
        const fs::path bot = tree->folder("bots/knight");
        QVERIFY(!write(bot, {{fs::path("a").native(), {{1, 2}, sha256_of("a")}}}));
        const fs::path file = fs::directory_iterator(tree->path("data/bots"))->path();
        const std::string whole = read_file(file);
        tree->write(file, "morvane-bot-manager record 3" + whole.substr(whole.find('\n')));
        fs::remove_all(bot);
        records().prune();
        QVERIFY(fs::exists(file));
    }

    // A record is replaced whole or not at all: where it cannot be put (a folder under its name),
    // the write fails, the old content is not touched and no temporary is left beside it.
    void a_record_that_cannot_be_put_leaves_nothing() {
        const fs::path bot = tree->folder("bots/knight");
        const records::FileTable files{{fs::path("a").native(), {{1, 2}, sha256_of("a")}}};
        QVERIFY(!write(bot, files));
        const fs::path file = fs::directory_iterator(tree->path("data/bots"))->path();
        QVERIFY(!write(bot, {}));  // replaced: none of the old entries is left
        QVERIFY(records().read(bot).empty());
        fs::remove(file);
        tree->write(file.lexically_relative(tree->root()) / "in the way", "x");
        QVERIFY(write(bot, files));
        std::vector<fs::path> beside;
        for (const auto& entry : fs::directory_iterator(tree->path("data/bots"))) {
            beside.push_back(entry.path());
        }
        QCOMPARE(beside, std::vector<fs::path>{file});
    }

    // A source's hash is kept only for a stamp old enough to vouch for the content: a file
    // rewritten within the same two seconds is read again.
    void a_source_hash_is_kept_only_once_settled() {
        records::SourceHashes hashes;
        const std::int64_t now = platform::settled_limit() + 2'000'000'000 / 100;
        const platform::FileStamp fresh{2, now, now, 1, 7};
        hashes.learn(key("fresh"), fresh, sha256_of("v1"));
        QVERIFY(!hashes.known(key("fresh"), fresh));
        const platform::FileStamp old{2, now - 3'000'000'000LL, now - 3'000'000'000LL, 1, 8};
        hashes.learn(key("old"), old, sha256_of("v1"));
        QCOMPARE(*hashes.known(key("old"), old), sha256_of("v1"));
        platform::FileStamp changed = old;
        changed.changed += 1;
        QVERIFY(!hashes.known(key("old"), changed));
    }

    // A bot deleted for good takes its record with it, and records of bots gone by other ways go
    // at the next pruning, with what a crash left half-written.
    void records_of_bots_gone_go_too() {
        write_old(*tree, "bot_data/a.lua", "a");
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        QCOMPARE(store().lifecycle.create("paladin").outcome, CreateOutcome::Created);
        QCOMPARE(store().lifecycle.create("druid").outcome, CreateOutcome::Created);
        const auto yes = [](const std::vector<fs::path>&) { return true; };
        store().lifecycle.remove({"knight"}, yes);
        QVERIFY(records().read(bot_root() / "paladin").size() == 1);
        QCOMPARE(std::distance(fs::directory_iterator(tree->path("data/bots")),
                               fs::directory_iterator()),
                 2);
        fs::remove_all(bot_root() / "druid");
        tree->write("data/bots/0123.record.Xy12Ab", "half");
        records().prune();
        QCOMPARE(std::distance(fs::directory_iterator(tree->path("data/bots")),
                               fs::directory_iterator()),
                 1);
        QCOMPARE(records().read(bot_root() / "paladin").size(), std::size_t(1));
        store().lifecycle.remove_all(yes);
        QVERIFY(fs::is_empty(tree->path("data/bots")));
    }

    // A record of the first format reads, its stamps vouching for nothing: its files are read
    // again, and compared with what it says the tool wrote.
    void a_record_of_the_first_format_still_reads() {
        write_old(*tree, "bot_data/scripts/main.lua", "v1");
        QCOMPARE(store().lifecycle.create("knight").outcome, CreateOutcome::Created);
        const fs::path bot = bot_root() / "knight";
        const fs::path file = fs::directory_iterator(tree->path("data/bots"))->path();
        const platform::EntryIdentity identity = *records::bot_identity(bot);
        const platform::FileStamp stamp = testing::file_stamp(bot / "scripts/main.lua");
        // As the first format wrote a name: spaces, "%" and control characters escaped.
        const auto escaped = [](const std::string& name) {
            std::string out;
            for (const unsigned char c : name) {
                if (c <= 0x20 || c == '%' || c == 0x7f) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%%%02x", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
            }
            return out;
        };
        std::string old =
            "morvane-bot-manager record 1\nowner " + escaped(records::record_key(bot).string()) +
            "\nidentity " + std::to_string(identity.device) + " " + std::to_string(identity.index) +
            " " + std::to_string(identity.born_ns) + "\n" + std::to_string(stamp.size) + " " +
            std::to_string(stamp.modified) + " " + sha256_of("v1").toHex().toStdString() + " " +
            fs::path(key("scripts/main.lua")).string() + "\n";
        tree->write(file, old);
        const records::FileTable read = records().read(bot);
        QCOMPARE(read.size(), std::size_t(1));
        QCOMPARE(read.begin()->second.sha256, sha256_of("v1"));
        QVERIFY(read.begin()->second.stamp != stamp);
        write_old(*tree, "bot_data/scripts/main.lua", "v2", 1);
        QVERIFY(store().updates.apply(store().updates.plan({"knight"}, {})).empty());
        QCOMPARE(read_file(bot / "scripts/main.lua"), std::string("v2"));
    }

    void update_without_a_template() {
        tree->folder("bots/knight");
        QVERIFY(store().updates.plan({"knight"}, {}).template_missing);
    }
};

QTEST_GUILESS_MAIN(TestBotRecords)
#include "test_bot_records.moc"
