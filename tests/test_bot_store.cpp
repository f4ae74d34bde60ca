// The bot folders on disk: listing, creation from the template, deletion, renaming, opening.
#include <QtTest>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

#include "bots/bot_store.h"
#include "platform/file_ops.h"
#include "platform/path_text.h"
#include "platform/trash.h"
#include "temp_tree.h"

using namespace morvane;
using namespace morvane::bots;
using morvane::testing::entry_names;
using morvane::testing::TempTree;

namespace {

// A store without a trash asks before every deletion; these tests always answer yes.
const ConfirmDeletionForGood kForGood = [](const std::vector<std::filesystem::path>&) {
    return true;
};

}  // namespace
namespace fs = std::filesystem;

// Both macros let the enums travel through QVariant, which addColumn and QFETCH need. They
// specialise a Qt template, so they have to stand at global scope; that is why the unnamed
// namespace is closed before them and opened again after.
Q_DECLARE_METATYPE(CreateOutcome)
Q_DECLARE_METATYPE(RenameOutcome)

namespace {

// Asks the store to read the folder at the moment of the call, so the result shows what an
// operation left on disk. The labels carry their numbers, so one comparison checks names, order
// and numbering together.
QStringList list_labels(const BotStore& store) {
    QStringList labels;
    for (const BotEntry& bot : store.root.list().bots) {
        labels.append(bot.label());
    }
    return labels;
}

void set_mtime(const fs::path& path, std::int64_t seconds) {
    testing::set_modification(path, seconds, 123456700);
}

// Lets a data-driven test skip just the rows that hold an "l:" entry where links cannot be made,
// while the other rows still run.
bool needs_links(const QStringList& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const QString& entry) { return entry.startsWith("l:"); });
}

}  // namespace

// Checks a bot store against real folders in a temporary tree. Qt Test calls init before each test
// function and each data row, and a slot ending in _data supplies the rows for the slot of the
// same name without that ending. A typical test lays out entries, acts through a store built for
// that one call, then reads the disk back. Nothing is kept in a store object between steps, so
// what a later step sees comes from the file system. The tree and the list of opened folders are
// the shared state, and init replaces both.
class TestBotStore : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> tree;
    // Filled in call order by the callback that store() hands over, so a test can see which folder
    // was to be opened, and how often, without a file manager starting.
    std::vector<fs::path> opened;

    // Just builds the path and creates nothing. Some tests depend on the root being absent until
    // the store makes it.
    fs::path bot_root() const { return tree->path("appdata/otclientv8/morvane/bot"); }
    // Makes a new store on every call, with no trash given, so deletions go through the
    // confirmation callback. The template path is passed whether or not anything exists there;
    // tests of a missing template rely on that. The callback captures this, so the store must not
    // outlive the test object.
    BotStore store() {
        return BotStore(bot_root(), tree->path("bot_data"),
                        [this](const fs::path& folder) { opened.push_back(folder); });
    }
    // "d:name" a folder, "f:name" a plain file, "l:name" a link to a folder outside the root.
    void lay_out_root(const QStringList& entries) {
        // An empty list creates nothing, not even the root, so rows with no entries also exercise
        // the store on a missing root.
        for (const QString& entry : entries) {
            const fs::path name = platform::to_path(entry.mid(2));
            const fs::path where = bot_root() / name;
            if (entry.startsWith("d:")) {
                tree->folder(where);
            } else if (entry.startsWith("f:")) {
                tree->write(where, "not a bot");
            } else {
                // The argument is evaluated first, so the target folder under "elsewhere" exists
                // before the link to it is made. Its path repeats the entry's name, which lets
                // tests put files behind the link by a known path.
                tree->link(where, tree->folder(fs::path("elsewhere") / name));
            }
        }
    }
    // Holds nested files and also an empty folder, so a copy that walked files alone and made
    // folders on demand would lose cavebot_configs and fail the tree comparison.
    void make_template() {
        tree->write("bot_data/storage/settings.json", "{\"volume\": 3}");
        tree->write("bot_data/scripts/main.lua", "print('ok')");
        tree->folder("bot_data/cavebot_configs");
    }

private slots:
    void init() {
        tree = std::make_unique<TempTree>();
        opened.clear();
    }

    // Each row gives the entries to lay out and the labels expected back, in order. The entries
    // are deliberately not in the expected order where order is the point.
    void listing_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("empty root") << QStringList() << QStringList();
        // The number is the place among all entries of the root, not among bots: alpha is 0,
        // notes.txt takes 1 without being listed, and Zeta is 2.
        QTest::newRow("plain file skips a number")
            << QStringList{"d:alpha", "f:notes.txt", "d:Zeta"}
            << QStringList{"0 - alpha", "2 - Zeta"};
        // Plain byte order would put the capitals first and give Alpha, Gamma, beta.
        QTest::newRow("case-blind order") << QStringList{"d:Gamma", "d:beta", "d:Alpha"}
                                          << QStringList{"0 - Alpha", "1 - beta", "2 - Gamma"};
        // Digits are compared as characters, not as numbers: once lowered, "bot10" and "bot2"
        // first differ at "1" against "2", so 10 comes before 2.
        QTest::newRow("Bot10 before bot2")
            << QStringList{"d:bot2", "d:Bot10"} << QStringList{"0 - Bot10", "1 - bot2"};
        // É has a lower code point than é, so without lowering beyond ASCII "Éb" would come first.
        // Lowered, the names compare as "éa" and "éb".
        QTest::newRow("accented names lowered")
            << QStringList{"d:Éb", "d:éa"} << QStringList{"0 - éa", "1 - Éb"};
#ifndef _WIN32  // names that differ only in case cannot both exist there
        // Both names lower to "bot", so the tie falls to the names as written, where "B" (0x42)
        // sorts before "b" (0x62). Without a tie-break the order would depend on how the system
        // lists the folder.
        QTest::newRow("equal but for case: exact code points decide")
            << QStringList{"d:bot", "d:Bot"} << QStringList{"0 - Bot", "1 - bot"};
#endif
        // "A" lowers to a prefix of "a - b" and so comes first. The second label then holds the
        // separator twice, and only the first one ends the number.
        QTest::newRow("name holding the separator")
            << QStringList{"d:a - b", "d:A"} << QStringList{"0 - A", "1 - a - b"};
        QTest::newRow("link to a folder is a bot")
            << QStringList{"l:linked", "d:local"} << QStringList{"0 - linked", "1 - local"};
        // Five entries exceed the two first lines that listing() asks for, so this row also takes
        // the path on which the early callback runs.
        QTest::newRow("more entries than the first lines")
            << QStringList{"d:e", "d:C", "d:a", "d:D", "d:b"}
            << QStringList{"0 - a", "1 - b", "2 - C", "3 - D", "4 - e"};
        // The first lines are chosen apart from the whole's order, ASCII names by their bytes.
        QTest::newRow("first lines across accents, files and a key tie")
            << QStringList{"d:Éa", "d:ez", "f:EB", "d:z", "d:ea"}
            << QStringList{"0 - ea", "2 - ez", "3 - z", "4 - Éa"};
#ifndef _WIN32
        // The order is a, B, b, so a cut after two entries falls between the tied names. The early
        // lines must break the tie exactly as the full order does, or they would show "b" where
        // the whole shows "B".
        QTest::newRow("first lines cut between names equal but for case")
            << QStringList{"d:b", "d:a", "d:B"} << QStringList{"0 - a", "1 - B", "2 - b"};
#endif
    }
    void listing() {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, labels);
        // The skip has to come before lay_out_root, which would otherwise try to create the link.
        if (needs_links(entries)) {
            MORVANE_SKIP_WITHOUT_LINKS();
        }
        lay_out_root(entries);
        QCOMPARE(list_labels(store()), labels);
        // The first lines of a reading, given before the whole is ordered: the whole's own lines
        // of its first two entries, labels and all.
        QStringList first;
        // Counts the calls, so that a callback run twice, or run when it is not due, is noticed
        // even if the lines themselves are right.
        int given = 0;
        const BotListing whole =
            morvane::bots::read_bot_root(bot_root(), {}, 2, [&](BotListing lines) {
                ++given;
                for (const BotEntry& bot : lines.bots) {
                    first.append(bot.label());
                }
            });
        // Derives the early lines from the full labels by number rather than by taking the first
        // two labels, because a plain file uses up a number. With labels 0, 2, 3 and 4, where
        // entry 1 is a file, just the label numbered 0 is expected.
        QStringList expected;
        for (const QString& label : labels) {
            // Takes the text before the first separator, so "1 - a - b" yields 1 although the name
            // holds a separator too.
            if (label.section(QStringLiteral(" - "), 0, 0).toInt() < 2) {
                expected.append(label);
            }
        }
        // Given only where there is more than the first lines.
        QCOMPARE(given, entries.size() > 2 ? 1 : 0);
        // When the callback was not due, the collected lines must be empty; the expected labels
        // then serve no purpose, since the whole listing already is the answer.
        QCOMPARE(first, given == 1 ? expected : QStringList());
        QCOMPARE(static_cast<qsizetype>(whole.bots.size()), labels.size());
    }

    void listing_creates_a_missing_root() {
        // Guards the premise: if the root were already there, the checks below would pass without
        // the listing having created anything.
        QVERIFY(!fs::exists(bot_root()));
        QVERIFY(list_labels(store()).isEmpty());
        QVERIFY(fs::is_directory(bot_root()));
        QVERIFY(entry_names(bot_root()).empty());
    }

    void unreadable_root_lists_nothing() {
        // With a plain file at the root's path the folder can be neither created nor read. This
        // holds for every user, whereas removed permission bits would not stop a privileged one.
        tree->write("appdata/otclientv8/morvane/bot", "a file where the root must be");
        QVERIFY(list_labels(store()).isEmpty());
    }

    // Each row states the name asked for, what the root already holds, and what stands at the
    // template's path, then the one outcome expected.
    void creation_outcomes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("root");
        QTest::addColumn<QString>("template_kind");  // folder, none, file
        QTest::addColumn<CreateOutcome>("outcome");
        QTest::newRow("created") << "Knight" << QStringList() << "folder" << CreateOutcome::Created;
        QTest::newRow("taken by a folder")
            << "Knight" << QStringList{"d:Knight"} << "folder" << CreateOutcome::NameTaken;
        QTest::newRow("taken by a plain file")
            << "Knight" << QStringList{"f:Knight"} << "folder" << CreateOutcome::NameTaken;
        // Two things are wrong at once here, which fixes the order of the answers: the taken name
        // is reported ahead of the missing template.
        QTest::newRow("taken before template missing")
            << "Knight" << QStringList{"d:Knight"} << "none" << CreateOutcome::NameTaken;
        QTest::newRow("template missing")
            << "Knight" << QStringList() << "none" << CreateOutcome::TemplateMissing;
        // Something does exist at the template's path, so this is a failure of the copy and not
        // TemplateMissing.
        QTest::newRow("template is a plain file")
            << "Knight" << QStringList() << "file" << CreateOutcome::Failed;
        // Joined to the root, this name would lead to the folder beside it,
        // appdata/otclientv8/morvane/escape. The test checks that path afterwards.
        QTest::newRow("path in the name")
            << "../escape" << QStringList() << "folder" << CreateOutcome::InvalidName;
        // The row is not limited to Windows, so the store must refuse device names on every
        // platform.
        QTest::newRow("reserved device name")
            << "con" << QStringList() << "folder" << CreateOutcome::InvalidName;
    }
    void creation_outcomes() {
        QFETCH(QString, name);
        QFETCH(QStringList, root);
        QFETCH(QString, template_kind);
        QFETCH(CreateOutcome, outcome);
        lay_out_root(root);
        // The kind "none" matches neither branch, which leaves the template's path empty.
        if (template_kind == "folder") {
            make_template();
        } else if (template_kind == "file") {
            tree->write("bot_data", "not a folder");
        }
        // Read before the call, so that a refused or failed creation can be shown to leave the
        // root's entries as they were.
        const std::vector<std::string> before = entry_names(bot_root());
        QCOMPARE(store().lifecycle.create(name).outcome, outcome);
        if (outcome == CreateOutcome::Created) {
            QVERIFY(testing::same_tree(tree->path("bot_data"), bot_root() / name.toStdString()));
        } else {
            QCOMPARE(entry_names(bot_root()), before);
            QVERIFY(!fs::exists(tree->path("appdata/otclientv8/morvane/escape")));
        }
    }

    // A bot made from the template and a bot duplicated from another are the same copy.
    void copy_keeps_content_modes_times_and_links_data() {
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("created from the template") << false;
        QTest::newRow("duplicated from a bot") << true;
    }
    void copy_keeps_content_modes_times_and_links() {
        MORVANE_SKIP_WITHOUT_LINKS();
        QFETCH(bool, duplicate);
        // The same tree is built either as a bot inside the root or as the template, so one body
        // checks both ways of copying.
        const std::string from = duplicate ? "appdata/otclientv8/morvane/bot/tuned" : "bot_data";
        const fs::path tpl = tree->path(from);
        tree->write(from + "/storage/settings.json", "{\"volume\": 3}");
        tree->write(from + "/scripts/main.lua", "print('ok')");
        tree->write(from + "/bin/run.sh", "#!/bin/sh\n");
        fs::permissions(tpl / "bin/run.sh", fs::perms(0750));
        tree->write(from + "/locked/readme.txt", "read only");
        fs::permissions(tpl / "locked/readme.txt", fs::perms(0444));
        tree->link(from + "/scripts/current.lua", "main.lua");
        // The target does not exist, so a copy that followed links would fail or drop this entry;
        // it has to be reproduced as a link.
        tree->link(from + "/dangling", "nowhere/at/all");
        // Times are set once every entry exists, because adding an entry to a folder changes that
        // folder's own modification time. Anything new written below this point would undo the
        // folder times.
        set_mtime(tpl / "scripts/main.lua", 1'000'000'000);
        set_mtime(tpl / "scripts/current.lua", 1'100'000'000);
        set_mtime(tpl / "locked", 1'200'000'000);
        // Removes write permission from a folder that has contents. A copy that applied this mode
        // before filling the folder could not put readme.txt in it when run by an ordinary user.
        // Changing the mode does not disturb the modification time set just above.
        fs::permissions(tpl / "locked", fs::perms(0555));
        set_mtime(tpl / "scripts", 1'300'000'000);
        set_mtime(tpl, 1'400'000'000);

        const CreateResult made = duplicate ? store().lifecycle.duplicate("tuned", "copy")
                                            : store().lifecycle.create("copy");
        QCOMPARE(made.outcome, CreateOutcome::Created);
        std::string difference;
        QVERIFY2(testing::same_tree(tpl, bot_root() / "copy", &difference), difference.c_str());
        // Entries cannot be removed from a folder without write permission by an ordinary user, so
        // both the source and the copy are made writable again before the tree is torn down.
        fs::permissions(tpl / "locked", fs::perms(0755));
        fs::permissions(bot_root() / "copy/locked", fs::perms(0755));
    }

    // The offered name of a copy fits in a file name, its bot's name cut at a whole character.
    void the_offered_copy_name_fits_data() {
        QTest::addColumn<QString>("name");
        // The suffix " (cópia)" is 8 characters but 9 bytes in UTF-8, as ó takes two. 250 + 9 is
        // 259, over the limit of 255, so at most 246 letters can stay.
        QTest::newRow("250 plain letters") << QString(250, 'n');
        // Short in characters but 250 bytes in UTF-8, so a limit counted in characters would miss
        // it. At most 246 bytes, or 123 of these letters, fit beside the suffix.
        QTest::newRow("125 two-byte letters") << QString(125, QChar(0xe7));
        // Each letter is four bytes in UTF-8 and two QChars, so 60 of them make 240 bytes and 120
        // QChars. A cut at a QChar or byte boundary could split one.
        QTest::newRow("letters beyond the basic plane")
            << QString::fromUtf8("\xF0\x9F\x92\xA1").repeated(60);
    }
    void the_offered_copy_name_fits() {
        QFETCH(QString, name);
        const fs::path folder = bot_root() / platform::to_path(name);
        if (!fs::create_directories(folder)) {
            QSKIP("this file system takes no name this long");
        }
        const QString offered = store().root.copy_name(platform::to_path(name));
        QVERIFY(offered.endsWith(" (cópia)"));
        // Dropping the suffix's 8 characters must leave a beginning of the bot's own name, whether
        // or not it had to be cut.
        QVERIFY(name.startsWith(offered.chopped(8)));
        // Checks both measures, since common POSIX file systems limit a name to 255 bytes and NTFS
        // to 255 UTF-16 units.
        QVERIFY(offered.toUtf8().size() <= 255 && offered.size() <= 255);
        // A UTF-8 sequence cut in the middle decodes to the replacement character, so its presence
        // would show a cut inside a letter.
        QVERIFY(!offered.contains(QChar::ReplacementCharacter));
        // The final proof: the file system itself accepts the offered name, and it passes the
        // store's own check of names.
        QCOMPARE(store().lifecycle.duplicate(platform::to_path(name), offered).outcome,
                 CreateOutcome::Created);
    }

    // A copy never goes into an entry that is there, and one that fails part-way leaves nothing.
    void duplicating_refuses_and_cleans_up() {
        lay_out_root({"d:tuned", "d:taken"});
        tree->write(bot_root() / "tuned/notes.txt", "mine");
        tree->write(bot_root() / "taken/own.txt", "theirs");
        QCOMPARE(store().lifecycle.duplicate("tuned", "taken").outcome, CreateOutcome::NameTaken);
        QCOMPARE(entry_names(bot_root() / "taken"), std::vector<std::string>{"own.txt"});
        QCOMPARE(store().lifecycle.duplicate("tuned", "a/b").outcome, CreateOutcome::InvalidName);
        // A missing source bot is reported with the same outcome as a missing template, because
        // the bot plays the template's part here.
        QCOMPARE(store().lifecycle.duplicate("gone", "new").outcome,
                 CreateOutcome::TemplateMissing);
        // The offered name depends on what is on disk at that moment: first the plain suffix,
        // then, once that name is taken, a numbered one starting at 2.
        QCOMPARE(store().root.copy_name("tuned"), QString("tuned (cópia)"));
        lay_out_root({"f:tuned (cópia)"});  // a plain file takes the name as well
        QCOMPARE(store().root.copy_name("tuned"), QString("tuned (cópia 2)"));
#ifndef _WIN32
        tree->fifo(bot_root() / "tuned/pipe");  // cannot be copied
        const CreateResult partial = store().lifecycle.duplicate("tuned", "partial");
        QCOMPARE(partial.outcome, CreateOutcome::Failed);
        QVERIFY(!fs::exists(bot_root() / "partial"));
#endif
    }

    // A bot is whole or absent: an entry that cannot be copied ends the copy, named with the
    // reason, and nothing of it is left, under its name or the hidden one it was built under.
    void a_copy_that_fails_part_way_leaves_nothing() {
        MORVANE_SKIP_ON_WINDOWS("Windows has no FIFO in the file system");
        make_template();
        tree->fifo("bot_data/scripts/pipe");
        const CreateResult result = store().lifecycle.create("partial");
        QCOMPARE(result.outcome, CreateOutcome::Failed);
        // The entry is named relative to the template, not by its full path, so the message does
        // not depend on where the template lives.
        QCOMPARE(result.at, testing::key("scripts/pipe"));
        QCOMPARE(result.error, std::make_error_code(std::errc::operation_not_supported));
        QCOMPARE(entry_names(bot_root()), std::vector<std::string>());
        // Half-built folders are asked for separately through the store, as the list of the root's
        // entries alone need not speak for them.
        QVERIFY(store().root.work_folders().empty());
    }

    void deleting_several_bots() {
        lay_out_root({"d:one", "d:two", "d:three", "d:kept"});
        tree->write(bot_root() / "two/deep/er/file.txt", "x");
        // A read-only file needs its attribute cleared before Windows will delete it; on POSIX the
        // permission of the folder around it decides instead.
        fs::permissions(bot_root() / "two/deep/er/file.txt", fs::perms(0444));
        store().lifecycle.remove({"one", "three", "two"}, kForGood);
        QCOMPARE(list_labels(store()), QStringList{"0 - kept"});
    }

    void deletion_never_follows_links() {
        MORVANE_SKIP_WITHOUT_LINKS();
        lay_out_root({"l:linked", "d:real"});
        const fs::path outside = tree->write("elsewhere/linked/precious.txt", "keep me");
        const fs::path outside_file = tree->write("outside.txt", "keep me too");
        tree->link(bot_root() / "real/to_folder", tree->path("elsewhere/linked"));
        tree->link(bot_root() / "real/to_file", outside_file);

        // Two cases in one call: "linked" is itself a link and is refused, while "real" is a
        // folder whose inner links must be removed as links, without touching their targets.
        store().lifecycle.remove({"linked", "real"}, kForGood);

        QVERIFY(fs::is_symlink(bot_root() / "linked"));
        QCOMPARE(testing::read_file(outside), std::string("keep me"));
        QCOMPARE(testing::read_file(outside_file), std::string("keep me too"));
        // symlink_status looks at the entry itself, so even a dangling link left under this name
        // would count as still there.
        QVERIFY(!fs::exists(fs::symlink_status(bot_root() / "real")));
        QCOMPARE(list_labels(store()), QStringList{"0 - linked"});
    }

    void renaming_data() {
        QTest::addColumn<QStringList>("root");
        QTest::addColumn<QString>("new_name");
        QTest::addColumn<RenameOutcome>("outcome");
        QTest::addColumn<QStringList>("labels_after");
        QTest::newRow("done") << QStringList{"d:old"} << "new" << RenameOutcome::Done
                              << QStringList{"0 - new"};
        // The target name exists, but it is the bot itself, so this counts as done and not as
        // taken.
        QTest::newRow("same name")
            << QStringList{"d:old"} << "old" << RenameOutcome::Done << QStringList{"0 - old"};
        // On a file system that ignores case, "OLD" already seems to exist because it finds "old".
        // A plain existence check would wrongly answer NameTaken.
        QTest::newRow("case only")
            << QStringList{"d:old"} << "OLD" << RenameOutcome::Done << QStringList{"0 - OLD"};
        // POSIX rename silently replaces an empty folder, so relying on the system call alone
        // would swallow "taken". The store has to refuse by itself.
        QTest::newRow("onto an empty folder")
            << QStringList{"d:old", "d:taken"} << "taken" << RenameOutcome::NameTaken
            << QStringList{"0 - old", "1 - taken"};
        QTest::newRow("onto a plain file") << QStringList{"d:old", "f:taken"} << "taken"
                                           << RenameOutcome::NameTaken << QStringList{"0 - old"};
        QTest::newRow("invalid name") << QStringList{"d:old"} << "a/b" << RenameOutcome::InvalidName
                                      << QStringList{"0 - old"};
        QTest::newRow("missing folder") << QStringList{"d:other"} << "new" << RenameOutcome::Failed
                                        << QStringList{"0 - other"};  // "old" does not exist
    }
    void renaming() {
        QFETCH(QStringList, root);
        QFETCH(QString, new_name);
        QFETCH(RenameOutcome, outcome);
        QFETCH(QStringList, labels_after);
        if (testing::running_under_wine() && new_name == "OLD") {
            QSKIP("wine: a case-only rename reports success and changes nothing");
        }
        lay_out_root(root);
        const RenameResult result = store().lifecycle.rename("old", new_name);
        QCOMPARE(result.outcome, outcome);
        // An error code comes with Failed and NameTaken alone; an invalid name is turned down
        // without one, and success carries none.
        QCOMPARE(bool(result.error),
                 outcome == RenameOutcome::Failed || outcome == RenameOutcome::NameTaken);
        QCOMPARE(list_labels(store()), labels_after);
    }

    void renaming_onto_a_full_folder_touches_neither() {
        lay_out_root({"d:old", "d:taken"});
        tree->write(bot_root() / "old/a.txt", "a");
        tree->write(bot_root() / "taken/b.txt", "b");
        QCOMPARE(store().lifecycle.rename("old", "taken").outcome, RenameOutcome::NameTaken);
        QCOMPARE(entry_names(bot_root() / "old"), std::vector<std::string>{"a.txt"});
        QCOMPARE(entry_names(bot_root() / "taken"), std::vector<std::string>{"b.txt"});
    }

    void opening() {
        lay_out_root({"d:a - b"});
        store().lifecycle.open("a - b");
        store().lifecycle.open("missing");
        // The comparison covers the whole list: one call for the existing bot, with its full path,
        // and none for the missing one.
        QCOMPARE(opened, std::vector<fs::path>{bot_root() / "a - b"});
    }

    void removal_of_all_and_relisting() {
        MORVANE_SKIP_WITHOUT_LINKS();
        lay_out_root({"d:one", "f:notes", "l:linked"});
        const fs::path kept = tree->write("elsewhere/linked/x.txt", "x");
        store().lifecycle.remove_all(kForGood);
        // This must be checked before the root is listed again, because list_labels creates a
        // missing root. Unlike remove, remove_all takes plain files and links in the root as well,
        // while the link's target keeps its contents.
        QVERIFY(!fs::exists(bot_root()));
        QVERIFY(fs::exists(kept));
        QVERIFY(list_labels(store()).isEmpty());
        QVERIFY(fs::is_directory(bot_root()));
    }

    // Two folders whose names read alike: "bad" with a byte that is no text, and "bad" with the
    // replacement character itself. Each line must act on its own folder.
    void lines_keep_their_own_folders_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("delete") << "delete";
        QTest::newRow("rename") << "rename";
        QTest::newRow("open") << "open";
    }
    void lines_keep_their_own_folders() {
        MORVANE_SKIP_ON_WINDOWS(
            "Windows names are UTF-16; no name is a byte string that is no text");
        QFETCH(QString, command);
        // The byte 0xFF cannot occur in UTF-8, so turning this name into text gives the
        // replacement character. The next name holds that character properly encoded as EF BF BD,
        // which makes the two labels read the same.
        const fs::path raw = bot_root() / "bad\xff";
        const fs::path replacement = bot_root() / "bad\xef\xbf\xbd";
        tree->write(raw / "own.txt", "raw");
        tree->write(replacement / "own.txt", "replacement");
        const BotListing listing = store().root.list();
        QCOMPARE(listing.bots.size(), std::size_t(2));
        // Rewriting the second label's number to 0 makes it equal to the first, which proves that
        // the text alone cannot tell the two lines apart.
        QCOMPARE(listing.bots[0].label(), QString(listing.bots[1].label()).replace("1 - ", "0 - "));
        // Finds the line by the bytes of its name, the one thing that differs; the rest of the
        // test then acts through that stored name and not through the label.
        const auto line =
            std::find_if(listing.bots.begin(), listing.bots.end(),
                         [](const BotEntry& bot) { return fs::path(bot.name) == "bad\xff"; });
        QVERIFY(line != listing.bots.end());
        if (command == "delete") {
            QVERIFY(store().lifecycle.remove({line->name}, kForGood).left.empty());
            QVERIFY(!fs::exists(raw));
        } else if (command == "rename") {
            QCOMPARE(store().lifecycle.rename(line->name, "good").outcome, RenameOutcome::Done);
            QCOMPARE(testing::read_file(bot_root() / "good/own.txt"), std::string("raw"));
        } else {
            store().lifecycle.open(line->name);
            QCOMPARE(opened, std::vector<fs::path>{raw});
        }
        // Holds for all three commands: the folder with the look-alike name keeps its file.
        QCOMPARE(testing::read_file(replacement / "own.txt"), std::string("replacement"));
    }

    void store_refuses_names_that_are_no_plain_entry_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("separator") << "../morvane";
        QTest::newRow("inner separator") << "a/b";
    }
    void store_refuses_names_that_are_no_plain_entry() {
        QFETCH(QString, name);
        const fs::path above = tree->write("appdata/otclientv8/morvane/keep.txt", "above the root");
        // Makes "a/b" a folder that really exists, so that row shows a refusal because of the
        // name's form and not because nothing was found. "../morvane" likewise leads to an
        // existing folder, the one above the root.
        tree->write(bot_root() / "a/b/inside.txt", "a bot's file");
        const fs::path given = name.toStdString();
        QVERIFY(store().lifecycle.remove({given}, kForGood).left.empty());
        // The new name is valid, so the refusal concerns the old one and comes back as Failed;
        // InvalidName is the answer for a bad new name.
        QCOMPARE(store().lifecycle.rename(given, "novo").outcome, RenameOutcome::Failed);
        store().lifecycle.open(given);
        QVERIFY(opened.empty());
        QCOMPARE(testing::read_file(above), std::string("above the root"));
        QCOMPARE(testing::read_file(bot_root() / "a/b/inside.txt"), std::string("a bot's file"));
        QCOMPARE(list_labels(store()), QStringList{"0 - a"});
    }

    void deletion_names_what_is_left() {
        MORVANE_SKIP_WITHOUT_LINKS();
        lay_out_root({"d:gone", "l:linked"});
        // A single deletion leaves a link in place and reports it, so the user can be told. The
        // next call, which removes the whole root, takes that same link and leaves nothing.
        QCOMPARE(store().lifecycle.remove({"gone", "linked"}, kForGood).left,
                 std::vector<fs::path>{"linked"});
        QCOMPARE(store().lifecycle.remove_all(kForGood).left, std::vector<fs::path>{});
        QVERIFY(!fs::exists(bot_root()));
        // The root has just been removed, which frees its path for a link. Behind a linked root,
        // remove_all deletes nothing and names the bot that stays.
        tree->folder("real_root/kept");
        tree->link("appdata/otclientv8/morvane/bot", tree->path("real_root"));
        QCOMPARE(store().lifecycle.remove_all(kForGood).left, std::vector<fs::path>{"kept"});
    }

    void deleting_a_deep_bot_under_a_low_descriptor_limit() {
        MORVANE_SKIP_ON_WINDOWS("the descriptor limit and fd-relative walk are POSIX");
#ifndef _WIN32
        // At two characters a level, 10,000 levels make a path of about 20,000 characters, beyond
        // what Linux accepts in one call, so the folder cannot be reached by its full path.
        QVERIFY(testing::make_deep_folder(tree->folder(bot_root() / "deep"), 10'000));
        QCOMPARE(testing::deep_folder_depth(bot_root() / "deep"), 10'000);
        // With 64 descriptors the walk cannot keep one open for each level and has to close and
        // reopen folders. The result is returned as a bool and checked outside, because QVERIFY
        // contains a bare return and cannot stand in a lambda that returns a value.
        const bool done = testing::with_descriptor_limit(
            64, [&] { return store().lifecycle.remove({"deep"}, kForGood).left.empty(); });
        QVERIFY(done);
        QVERIFY(!fs::exists(bot_root() / "deep"));
#endif
    }

    void copying_a_deep_template_under_a_low_descriptor_limit() {
        MORVANE_SKIP_ON_WINDOWS("the descriptor limit is POSIX");
#ifndef _WIN32
        // Far deeper than a path may be long: each level adds two characters.
        QVERIFY(testing::make_deep_folder(tree->folder("bot_data"), 10'000));
        const bool copied = testing::with_descriptor_limit(
            64, [&] { return store().lifecycle.create("deep").outcome == CreateOutcome::Created; });
        QVERIFY(copied);
        // Equal depth at both ends shows that the copy did not stop early at some level.
        QCOMPARE(testing::deep_folder_depth(bot_root() / "deep"), 10'000);
        QVERIFY(store().lifecycle.remove({"deep"}, kForGood).left.empty());
#endif
    }

    void a_read_only_folder_of_the_user_is_deleted() {
        MORVANE_SKIP_ON_WINDOWS(
            "mode bits and user switching are POSIX; the read-only attribute "
            "is cleared on Windows");
#ifndef _WIN32
        // Mode bits do not bind a privileged user, so the deletion would prove nothing if run as
        // root.
        const bool deleted = testing::as_unprivileged_user(tree->root(), [&] {
            make_template();
            tree->write("bot_data/locked/inside/file.txt", "x");
            fs::permissions(tree->path("bot_data/locked/inside"), fs::perms(0555));
            fs::permissions(tree->path("bot_data/locked"), fs::perms(0555));
            // Copies keep the modes of the template, so both bots contain folders without write
            // permission. Deleting them means making those folders writable first. The chain of &&
            // stops at the first step that fails.
            const bool made = store().lifecycle.create("one").outcome == CreateOutcome::Created &&
                              store().lifecycle.create("two").outcome == CreateOutcome::Created;
            const bool one_gone = made &&
                                  store().lifecycle.remove({"one"}, kForGood).left.empty() &&
                                  !fs::exists(bot_root() / "one");
            const bool all_gone = one_gone && store().lifecycle.remove_all(kForGood).left.empty() &&
                                  !fs::exists(bot_root());
            // The template's own folders are still read-only, and an ordinary user could not clear
            // them away in that state.
            fs::permissions(tree->path("bot_data/locked"), fs::perms(0755));
            fs::permissions(tree->path("bot_data/locked/inside"), fs::perms(0755));
            return all_gone;
        });
        QVERIFY(deleted);
#endif
    }

    void renaming_a_link_onto_a_link_to_the_same_folder_is_refused() {
        MORVANE_SKIP_WITHOUT_LINKS();
        const fs::path shared = tree->folder("elsewhere/shared");
        tree->link(bot_root() / "l1", shared);
        tree->link(bot_root() / "l2", shared);
        // Comparing the two by what they point to would find one and the same folder, just as in a
        // rename that changes case alone. They are two separate entries, so the name counts as
        // taken and neither link is lost.
        QCOMPARE(store().lifecycle.rename("l1", "l2").outcome, RenameOutcome::NameTaken);
        QVERIFY(fs::is_symlink(bot_root() / "l1"));
        QVERIFY(fs::is_symlink(bot_root() / "l2"));
    }

    void creation_that_cannot_make_the_folder_says_why() {
        make_template();
        // One character over the usual limit of 255 for a file name, yet otherwise well formed:
        // the failure comes from the system and not from the store's check of names.
        const CreateResult result = store().lifecycle.create(QString(256, 'n'));
        QCOMPARE(result.outcome, CreateOutcome::Failed);
        // The system's own reason, which names a name too long (its text is then the system's,
        // in the user's language).
#ifdef _WIN32
        QCOMPARE(result.error, std::error_code(ERROR_FILENAME_EXCED_RANGE, std::system_category()));
#else
        QCOMPARE(result.error, std::make_error_code(std::errc::filename_too_long));
#endif
        QVERIFY(list_labels(store()).isEmpty());
#ifndef _WIN32
        tree->fifo("bot_data/pipe");
        const CreateResult partial = store().lifecycle.create("partial");
        QCOMPARE(partial.outcome, CreateOutcome::Failed);
        QCOMPARE(partial.at, testing::key("pipe"));  // the entry that could not be copied
#endif
        // A file where the root's parent must be a folder: the system's code, not a C library's.
        fs::remove_all(tree->path("appdata"));
        // Puts a plain file where the root's parent folder belongs, so the root itself cannot be
        // created and the failure comes before any copying.
        tree->write("appdata/otclientv8/morvane", "a file");
        const CreateResult blocked = store().lifecycle.create("bot");
        QCOMPARE(blocked.outcome, CreateOutcome::Failed);
        QVERIFY(blocked.error);
#ifdef _WIN32
        QCOMPARE(blocked.error.category(), std::system_category());
#endif
    }

    // Past the old 260-character limit of Windows paths: a long name, then the template's
    // folders below it.
    void a_bot_past_the_old_path_limit_lives_a_whole_life() {
        // This part is 108 characters long. With a name of 150, "config.json" and the separators,
        // the path below the root already comes to 271, past 260 before the root's own path is
        // counted.
        const std::string deep =
            "subpasta-de-configuracao-numero-um/subpasta-de-configuracao-"
            "numero-dois/subpasta-de-configuracao-numero-tres";
        tree->write("bot_data/" + deep + "/config.json", "{}");
        const QString name(150, QLatin1Char('k'));
        QCOMPARE(store().lifecycle.create(name).outcome, CreateOutcome::Created);
        const fs::path file = bot_root() / platform::to_path(name) / deep / "config.json";
        // Guards the premise of the test: the root's part inside the tree adds 31 characters to
        // the 271, giving 302 even before the tree's own location.
        QVERIFY(file.native().size() > 300);
        QCOMPARE(testing::read_file(file), std::string("{}"));
        // Ten characters longer than the old name, so every path below the bot grows by the
        // rename.
        const QString renamed(160, QLatin1Char('r'));
        QCOMPARE(store().lifecycle.rename(platform::to_path(name), renamed).outcome,
                 RenameOutcome::Done);
        QCOMPARE(testing::read_file(bot_root() / platform::to_path(renamed) / deep / "config.json"),
                 std::string("{}"));
        const Removal removal = store().lifecycle.remove({platform::to_path(renamed)}, kForGood);
        QVERIFY(removal.left.empty());
        QCOMPARE(entry_names(bot_root()), std::vector<std::string>());
    }

    // The system's own trash (under wine, the Recycle Bin that wine keeps in the freedesktop
    // trash of XDG_DATA_HOME): a deletion asks nothing, and its undo puts the very folder back and
    // leaves no record behind, for one bot and for the whole root.
    void the_trash_takes_bots_and_gives_them_back() {
#ifndef _WIN32
        const QByteArray data_home_before = qgetenv("XDG_DATA_HOME");
        // Points the trash into the temporary tree, so the test does not fill the user's own. It
        // has to be set before Trash::for_user() is called below.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(tree->path("data-home").string()));
#endif
        make_template();
        const BotStore trashing(
            bot_root(), tree->path("bot_data"), [](const fs::path&) {},
            platform::Trash::for_user());
        QCOMPARE(trashing.lifecycle.create("Knight").outcome, CreateOutcome::Created);
        QCOMPARE(trashing.lifecycle.create("Druid").outcome, CreateOutcome::Created);
        // A request for confirmation would mean that the trash had not taken the bot, so being
        // called is itself the failure. qFail records it without leaving the lambda, and false
        // then declines the deletion.
        const ConfirmDeletionForGood never = [](const std::vector<fs::path>&) {
            QTest::qFail("the trash refused a bot", __FILE__, __LINE__);
            return false;
        };
        // Undoes one removal and checks the disk afterwards. A failing QCOMPARE in here returns
        // from the lambda alone; the test is still marked as failed, but the caller goes on.
        const auto gives_back = [&](const Removal& removal, const QStringList& labels) {
            // Holds for remove_all too: the root goes into the trash as a single entry although it
            // contains two bots.
            QCOMPARE(removal.deleted.size(), std::size_t(1));
            const platform::TrashedEntry& entry = *removal.deleted.front().in_trash;
            QVERIFY(fs::is_directory(entry.in_trash));
            const UndoReport report = trashing.lifecycle.restore(removal.deleted);
            QVERIFY(!report.restored.empty());
            QVERIFY(report.name_taken.empty() && report.not_in_trash.empty() &&
                    report.failed.empty() && report.deleted_for_good.empty());
            QCOMPARE(list_labels(trashing), labels);
            QCOMPARE(testing::read_file(bot_root() / "Knight" / "scripts" / "main.lua"),
                     std::string("print('ok')"));
            QVERIFY(!fs::exists(entry.in_trash));
            // The freedesktop trash keeps entries in "files" and a record for each in the sibling
            // "info". A restore that moved just the folder would leave a stale record there. Other
            // trashes have no such layout and skip this check.
            if (entry.in_trash.parent_path().filename() == "files") {
                QCOMPARE(entry_names(entry.in_trash.parent_path().parent_path() / "info"),
                         std::vector<std::string>());
            }
        };
        const Removal one = trashing.lifecycle.remove({"Knight"}, never);
        QVERIFY(one.left.empty());
        QCOMPARE(list_labels(trashing), QStringList({"0 - Druid"}));
        gives_back(one, {"0 - Druid", "1 - Knight"});
        // Depends on the undo just before it: Knight has to be back for the root to hold both bots
        // when it goes.
        gives_back(trashing.lifecycle.remove_all(never), {"0 - Druid", "1 - Knight"});
#ifndef _WIN32
        // If the variable was unset before, it comes back empty, which the XDG rules treat as the
        // same thing.
        qputenv("XDG_DATA_HOME", data_home_before);
#endif
    }

    void removal_of_all_leaves_a_linked_root() {
        MORVANE_SKIP_WITHOUT_LINKS();
        const fs::path real = tree->folder("real_root");
        tree->write("real_root/bot/file.txt", "x");
        tree->link("appdata/otclientv8/morvane/bot", real);
        store().lifecycle.remove_all(kForGood);
        // The link stays and so does the bot behind it, which the listing on the next line still
        // reads through the link.
        QVERIFY(fs::is_symlink(bot_root()));
        QCOMPARE(list_labels(store()), QStringList{"0 - bot"});
    }

    void a_tree_moved_under_the_walk_is_not_followed_out() {
        MORVANE_SKIP_ON_WINDOWS(
            "the Windows walk goes by path: a moved folder is simply not found");
#ifndef _WIN32
        const fs::path top = tree->folder("bot");
        QVERIFY(testing::make_deep_folder(top, 30));
        const fs::path outside = tree->folder("outside");
        tree->write("outside/victim.txt", "not the bot's");
        bool moved = false;
        // Deep enough that the folders near the top are closed: the walk must open them again
        // through "..", which after the move leads out of the bot.
        platform::remove_tree_ignoring_errors(top, [&](int depth) {
            // At the deepest level the fifth folder down is moved into "outside". From then on its
            // ".." is "outside" and no longer the fourth folder, so a walk that trusted ".." would
            // go on to delete victim.txt. The flag limits the move to one and proves that it
            // happened.
            if (depth == 30 && !moved) {
                fs::rename(top / "d/d/d/d/d", outside / "d");
                moved = true;
            }
        });
        QVERIFY(moved);
        // The moved folder must still be there too: once outside the bot, it is no longer the
        // walk's to remove.
        QCOMPARE(entry_names(outside), (std::vector<std::string>{"d", "victim.txt"}));
        QCOMPARE(testing::read_file(outside / "victim.txt"), std::string("not the bot's"));
#endif
    }

    void a_sparse_file_keeps_its_holes() {
        MORVANE_SKIP_ON_WINDOWS("holes are kept by the POSIX copy; NTFS marks sparse files apart");
#ifndef _WIN32
        const fs::path file = tree->write("bot_data/storage/map.bin", "");
        // Three pieces of 4 KiB in a file of 256 MiB: at the start, at 128 MiB, and ending exactly
        // at the last byte. The final piece shows that data after a long hole is copied as well.
        const std::vector<std::pair<off_t, std::string>> written = {
            {0, std::string(4096, 'a')},
            {128 << 20, std::string(4096, 'b')},
            {(256 << 20) - 4096,
             std::string(4096, 'c') }};
        {
            const int fd = ::open(file.c_str(), O_WRONLY);
            QVERIFY(fd >= 0);
            // Sets the full size without writing anything, so the ranges that are not written
            // below can stay holes.
            QCOMPARE(::ftruncate(fd, 256 << 20), 0);
            for (const auto& [at, bytes] : written) {
                QCOMPARE(::pwrite(fd, bytes.data(), bytes.size(), at), ssize_t(bytes.size()));
            }
            ::close(fd);
        }
        struct stat source {};
        QCOMPARE(::stat(file.c_str(), &source), 0);
        // st_blocks counts units of 512 bytes. If the space in use is no less than the file's
        // size, the file system filled the holes, and there is nothing to compare.
        if (source.st_blocks * 512 >= source.st_size) {
            QSKIP("this file system keeps no holes");
        }
        QCOMPARE(store().lifecycle.create("copy").outcome, CreateOutcome::Created);
        const fs::path copy = bot_root() / "copy/storage/map.bin";
        struct stat copied {};
        QCOMPARE(::stat(copy.c_str(), &copied), 0);
        QCOMPARE(copied.st_size, source.st_size);
        // A copy that wrote out the zeros would have the right size and contents but take the full
        // 256 MiB, so the check goes by blocks in use.
        QVERIFY2(
            copied.st_blocks <= source.st_blocks,
            qPrintable(QString("%1 blocks for %2").arg(copied.st_blocks).arg(source.st_blocks)));
        const int fd = ::open(copy.c_str(), O_RDONLY);
        for (const auto& [at, bytes] : written) {
            std::string back(bytes.size(), '\0');
            QCOMPARE(::pread(fd, back.data(), back.size(), at), ssize_t(back.size()));
            QCOMPARE(back, bytes);
        }
        // Starts as something other than zero, so the comparison shows that the byte was really
        // read. The offset of 64 MiB lies in the hole between the first two pieces, and a hole
        // reads as zeros.
        char middle = 'x';
        QCOMPARE(::pread(fd, &middle, 1, 64 << 20), ssize_t(1));
        QCOMPARE(middle, '\0');
        ::close(fd);
#endif
    }
};

// Generates a main without an application object, so nothing in these tests may rely on one. The
// class with Q_OBJECT is defined in this source file, so its .moc has to be included after it.
QTEST_APPLESS_MAIN(TestBotStore)
#include "test_bot_store.moc"
