// The cave library: category order, the snapshot, a bot's state and the toggle.
#include <QtTest>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cave_manager/cave_counts.h"
#include "cave_manager/cave_library.h"
#include "platform/path_text.h"
#include "platform/trash.h"
#include "temp_tree.h"

using namespace morvane::cave_manager;
using morvane::testing::entry_names;
using morvane::testing::read_file;
using morvane::testing::TempTree;
namespace fs = std::filesystem;

using Names = std::vector<std::string>;

namespace {

bool is_complete(const fs::path& target, const CaveSnapshot& snapshot, const QString& category) {
    return falta_para(target, snapshot, category).empty();
}

QStringList texts(const std::vector<fs::path>& names) {
    QStringList list;
    for (const fs::path& name : names) {
        list.append(QString::fromStdString(name.string()));
    }
    return list;
}

}  // namespace

class TestCaveLibrary : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> tree;

    fs::path library() const { return tree->path("caves"); }
    fs::path target() const { return tree->path("bot/cavebot_configs"); }
    // The suite's own trash: the user's data home is under its tree.
    fs::path trash_files() const { return tree->path("data-home/Trash/files"); }
    void add_files(const QString& category, const QStringList& files) {
        for (const QString& file : files) {
            tree->write(fs::path("caves") / category.toStdString() / file.toStdString(),
                        "library " + file.toStdString());
        }
    }

private slots:
    void initTestCase() { morvane::testing::use_writer_fallbacks_where_asked(); }
    void init() {
        tree = std::make_unique<TempTree>();
        tree->folder("bot");  // the bot whose caves are switched
#ifndef _WIN32
        // Under wine the Recycle Bin is the run's own trash already.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(tree->folder("data-home").string()));
#endif
    }

    void category_order_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("product library")
            << QStringList{"caves de 340rr", "caves de 150rr", "caves do 5 ao 140rr", "essenciais",
                           "caves de 300rr", "caves de 250rr", "caves de 200rr"}
            << QStringList{"essenciais",     "caves do 5 ao 140rr", "caves de 150rr",
                           "caves de 200rr", "caves de 250rr",      "caves de 300rr",
                           "caves de 340rr"};
        QTest::newRow("any case, digits compared as text")
            << QStringList{"caves de 150rr", "Caves de 1000rr", "CAVES 5 AO 140", "Essenciais"}
            << QStringList{"Essenciais", "CAVES 5 AO 140", "Caves de 1000rr", "caves de 150rr"};
        QTest::newRow("only an exact essenciais is first")
            << QStringList{"essenciais extra", "b", "A"}
            << QStringList{"A", "b", "essenciais extra"};
    }
    void category_order() {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, order);
        for (const QString& folder : folders) {
            tree->folder(fs::path("caves") / folder.toStdString());
        }
        tree->write("caves/loose.cfg", "a file, not a category");
        QStringList names;
        for (const CaveCategory& category : take_snapshot(library())) {
            names.append(category.name);
        }
        QCOMPARE(names, order);
    }

    void category_files() {
        add_files("essenciais", {"b.cfg", "A.CFG", "notes.txt", "c.Cfg"});
        tree->write("caves/essenciais/sub/deep.cfg", "not searched");
        const CaveSnapshot snapshot = take_snapshot(library());
        QCOMPARE(snapshot.size(), std::size_t(1));
        QCOMPARE(texts(snapshot[0].files), QStringList({"A.CFG", "b.cfg", "c.Cfg"}));
    }

    void missing_library_has_no_categories() {
        QVERIFY(take_snapshot(library()).empty());
    }

    void empty_category_is_complete_and_toggles_nothing() {
        tree->folder("caves/vazia");
        const CaveSnapshot snapshot = take_snapshot(library());
        QVERIFY(is_complete(target(), snapshot, "vazia"));
        QVERIFY(toggle_category(target(), snapshot, "vazia").ok());
        QVERIFY(!fs::exists(target()));
    }

    void partial_category_completes_then_clears() {
        add_files("essenciais", {"a.cfg", "b.cfg", "c.cfg"});
        tree->write("bot/cavebot_configs/b.cfg", "the user's own b");
        tree->write("bot/cavebot_configs/other.cfg", "not in the category");
        const fs::path library_file = library() / "essenciais/a.cfg";
        fs::permissions(library_file, fs::perms(0444));
        morvane::testing::set_modification(library_file, 1'000'000'000, 500);
        const CaveSnapshot snapshot = take_snapshot(library());

        QCOMPARE(texts(falta_para(target(), snapshot, "essenciais")),
                 QStringList({"a.cfg", "c.cfg"}));
        QVERIFY(toggle_category(target(), snapshot, "essenciais").ok());
        QVERIFY(is_complete(target(), snapshot, "essenciais"));
        QCOMPARE(read_file(target() / "b.cfg"), std::string("the user's own b"));
        QCOMPARE(read_file(target() / "a.cfg"), std::string("library a.cfg"));
        QVERIFY(morvane::testing::is_read_only(target() / "a.cfg"));
        QCOMPARE(morvane::testing::modification_ns(target() / "a.cfg"),
                 morvane::testing::modification_ns(library_file));
        QCOMPARE(morvane::testing::modification_ns(target() / "a.cfg"),
                 std::int64_t(1'000'000'000'000'000'500));

        // The user's own b.cfg leaves the bot too, for the trash: never deleted for good.
        const std::optional<morvane::platform::Trash> trash = morvane::platform::Trash::for_user();
        ToggleOptions options;
        options.trash = trash ? &*trash : nullptr;
        const ToggleResult cleared =
            toggle_category(target(), snapshot, "essenciais", nullptr, options);
        QVERIFY(cleared.ok());
        QCOMPARE(texts(cleared.trashed), QStringList{"b.cfg"});
        QCOMPARE(entry_names(target()), Names{"other.cfg"});
        QCOMPARE(falta_para(target(), snapshot, "essenciais").size(), std::size_t(3));
#ifndef _WIN32
        QCOMPARE(read_file(trash_files() / "b.cfg"), std::string("the user's own b"));
#endif
    }

    // Without a trash that can take it, a file the user changed stays, and is named.
    void a_changed_file_no_trash_takes_stays() {
        add_files("essenciais", {"a.cfg"});
        tree->write("bot/cavebot_configs/a.cfg", "mine");
        const ToggleResult result =
            toggle_category(target(), take_snapshot(library()), "essenciais");
        QVERIFY(result.ok());
        QCOMPARE(texts(result.kept), QStringList{"a.cfg"});
        QCOMPARE(read_file(target() / "a.cfg"), std::string("mine"));
    }

    void unknown_category_lacks_nothing() {
        add_files("essenciais", {"a.cfg"});
        QVERIFY(falta_para(target(), take_snapshot(library()), "nope").empty());
    }

    void shared_file_name_is_one_file() {
        add_files("essenciais", {"shared.cfg"});
        add_files("outra", {"shared.cfg", "own.cfg"});
        const CaveSnapshot snapshot = take_snapshot(library());
        QVERIFY(toggle_category(target(), snapshot, "essenciais").ok());
        QCOMPARE(texts(falta_para(target(), snapshot, "outra")), QStringList{"own.cfg"});
        QVERIFY(toggle_category(target(), snapshot, "outra").ok());
        QVERIFY(toggle_category(target(), snapshot, "outra").ok());
        QVERIFY(!is_complete(target(), snapshot, "essenciais"));
        QVERIFY(entry_names(target()).empty());
    }

    void snapshot_ignores_later_library_files() {
        add_files("essenciais", {"a.cfg"});
        const CaveSnapshot snapshot = take_snapshot(library());
        add_files("essenciais", {"late.cfg"});
        QVERIFY(toggle_category(target(), snapshot, "essenciais").ok());
        QCOMPARE(entry_names(target()), Names{"a.cfg"});
        QVERIFY(is_complete(target(), snapshot, "essenciais"));
    }

    // The cave folder is made again inside its bot; a bot that went is never made again.
    void removed_target_is_made_again() {
        add_files("essenciais", {"a.cfg"});
        tree->folder("bot/cavebot_configs");
        const CaveSnapshot snapshot = take_snapshot(library());
        fs::remove_all(target());
        QVERIFY(toggle_category(target(), snapshot, "essenciais").ok());
        QCOMPARE(entry_names(target()), Names{"a.cfg"});
        fs::remove_all(tree->path("bot"));
        const ToggleResult gone = toggle_category(target(), snapshot, "essenciais");
        QVERIFY(gone.error == std::errc::no_such_file_or_directory);
        QVERIFY(!fs::exists(tree->path("bot")));
    }

    void folder_in_the_way_stops_removal() {
        add_files("essenciais", {"a.cfg", "b.cfg", "c.cfg"});
        tree->write("bot/cavebot_configs/a.cfg", "library a.cfg");
        tree->folder("bot/cavebot_configs/b.cfg");
        tree->write("bot/cavebot_configs/c.cfg", "library c.cfg");
        const CaveSnapshot snapshot = take_snapshot(library());
        const ToggleResult result = toggle_category(target(), snapshot, "essenciais");
        QVERIFY(!result.ok());
        QCOMPARE(result.failed_file, QString("b.cfg"));
        QCOMPARE(entry_names(target()), (Names{"b.cfg", "c.cfg"}));
    }

    void plain_file_as_target_changes_nothing() {
        add_files("essenciais", {"a.cfg"});
        tree->write("bot/cavebot_configs", "a file");
        const CaveSnapshot snapshot = take_snapshot(library());
        QVERIFY(!is_complete(target(), snapshot, "essenciais"));
        QVERIFY(!toggle_category(target(), snapshot, "essenciais").ok());
        QCOMPARE(read_file(target()), std::string("a file"));
    }

    void library_fifo_is_refused_unread() {
        MORVANE_SKIP_ON_WINDOWS("Windows has no FIFO in the file system");
        add_files("essenciais", {"a.cfg"});
        tree->fifo("caves/essenciais/b.cfg");
        const CaveSnapshot snapshot = take_snapshot(library());
        const ToggleResult result = toggle_category(target(), snapshot, "essenciais");
        QCOMPARE(result.failed_file, QString("b.cfg"));
        QCOMPARE(entry_names(target()), Names{"a.cfg"});
    }

    void a_file_name_that_is_no_text_is_copied_and_removed_like_any_other() {
        MORVANE_SKIP_ON_WINDOWS(
            "Windows names are UTF-16; no name is a byte string that is no text");
        tree->write("caves/essenciais/a.cfg", "a");
        tree->write("caves/essenciais/m\xff.cfg", "m");
        tree->write("caves/essenciais/z.cfg", "z");
        const CaveSnapshot snapshot = take_snapshot(library());
        QVERIFY(toggle_category(target(), snapshot, "essenciais").ok());
        QCOMPARE(entry_names(target()), (Names{"a.cfg", "m\xff.cfg", "z.cfg"}));
        QCOMPARE(read_file(target() / "m\xff.cfg"), std::string("m"));
        QVERIFY(is_complete(target(), snapshot, "essenciais"));
        QVERIFY(toggle_category(target(), snapshot, "essenciais").ok());
        QVERIFY(entry_names(target()).empty());
    }

    // The cave folder is read as its file system tells names apart: on Windows a cave there
    // under another case is the cave (the toggle finds the category whole and clears it),
    // elsewhere it is another file, beside which the cave is copied.
    void a_cave_under_another_case_data() {
        QTest::addColumn<QString>("in_library");
        QTest::addColumn<QString>("in_bot");
        QTest::newRow("ASCII letters") << "hunt.cfg"
                                       << "HUNT.CFG";
        QTest::newRow("accented letters") << "ação.cfg"
                                          << "AÇÃO.CFG";
    }
    void a_cave_under_another_case() {
        QFETCH(QString, in_library);
        QFETCH(QString, in_bot);
        tree->write(fs::path("caves/essenciais") / morvane::platform::to_path(in_library), "cave");
        tree->write(fs::path("bot/cavebot_configs") / morvane::platform::to_path(in_bot), "cave");
        QVERIFY(toggle_category(target(), take_snapshot(library()), "essenciais").ok());
        const auto left = std::distance(fs::directory_iterator(target()), fs::directory_iterator());
#ifdef _WIN32
        QCOMPARE(left, std::ptrdiff_t(0));
#else
        QCOMPARE(left, std::ptrdiff_t(2));
#endif
    }

    void a_copy_stopped_before_its_final_name_leaves_no_cave_file() {
        add_files("essenciais", {"a.cfg", "b.cfg"});
        tree->folder("bot/cavebot_configs");
        const CaveSnapshot snapshot = take_snapshot(library());
        ToggleOptions stop;
        stop.seam = [](morvane::writer::Moment moment, const morvane::platform::NativeName&) {
            return moment == morvane::writer::Moment::Checked;
        };
        const ToggleResult stopped =
            toggle_category(target(), snapshot, "essenciais", nullptr, stop);
        QVERIFY(!stopped.ok());
        QCOMPARE(stopped.failed_file, QString("a.cfg"));
        // At most the temporary copy is there: nothing under a cave file's name.
        const Names left = entry_names(target());
        QVERIFY(left.size() <= 1);
        for (const std::string& name : left) {
            QVERIFY(!QString::fromStdString(name).endsWith(".cfg", Qt::CaseInsensitive));
        }
        QCOMPARE(texts(falta_para(target(), snapshot, "essenciais")),
                 QStringList({"a.cfg", "b.cfg"}));
        // What a copy killed on another file system leaves, the next toggle clears too.
        tree->write("bot/cavebot_configs/.morvane-copy-99-0.part", "half a cave file");
        // The next toggle clears it and copies whole files.
        QVERIFY(toggle_category(target(), snapshot, "essenciais").ok());
        QCOMPARE(entry_names(target()), (Names{"a.cfg", "b.cfg"}));
        QCOMPARE(read_file(target() / "a.cfg"), std::string("library a.cfg"));
    }

    void link_in_the_target_counts_as_present_and_is_removed_as_a_link() {
        MORVANE_SKIP_WITHOUT_LINKS();
        add_files("essenciais", {"a.cfg"});
        const fs::path outside = tree->write("outside.txt", "keep");
        tree->link("bot/cavebot_configs/a.cfg", outside);
        const CaveSnapshot snapshot = take_snapshot(library());
        QVERIFY(is_complete(target(), snapshot, "essenciais"));
        QVERIFY(toggle_category(target(), snapshot, "essenciais").ok());
        QVERIFY(entry_names(target()).empty());
        QCOMPARE(read_file(outside), std::string("keep"));
    }

    void a_sparse_cave_file_keeps_its_holes() {
        MORVANE_SKIP_ON_WINDOWS("holes are kept by the POSIX copy; NTFS marks sparse files apart");
#ifndef _WIN32
        const fs::path file = tree->write("caves/essenciais/big.cfg", "head");
        fs::resize_file(file, 64 << 20);
        struct stat source {};
        QCOMPARE(::stat(file.c_str(), &source), 0);
        if (source.st_blocks * 512 >= source.st_size) {
            QSKIP("this file system keeps no holes");
        }
        QVERIFY(toggle_category(target(), take_snapshot(library()), "essenciais").ok());
        struct stat copied {};
        QCOMPARE(::stat((target() / "big.cfg").c_str(), &copied), 0);
        QCOMPARE(copied.st_size, source.st_size);
        QVERIFY(copied.st_blocks <= source.st_blocks);
        QCOMPARE(read_file(target() / "big.cfg").substr(0, 5), std::string("head\0", 5));
#endif
    }

    // What a cave manager shows and which bots a press switches, counted from the disk: one
    // direction for every bot of the press, read again where a bot's folder changed since.
    void a_press_goes_one_way_for_every_bot_data() {
        QTest::addColumn<QList<QStringList>>("held");  // the files each bot holds at the count
        QTest::addColumn<QStringList>("added_after");  // "bot/file" written after the count
        QTest::addColumn<QList<int>>("pressed");
        QTest::addColumn<int>("whole_bots");
        QTest::newRow("one bot without it: completed")
            << QList<QStringList>{{}} << QStringList() << QList<int>{0} << 0;
        QTest::newRow("one bot with it whole: cleared")
            << QList<QStringList>{{"a.cfg", "b.cfg"}} << QStringList() << QList<int>{0} << 1;
        QTest::newRow("two bots, one whole: only the other is completed")
            << QList<QStringList>{{"a.cfg", "b.cfg"}, {"a.cfg"}} << QStringList()
            << QList<int>{1} << 1;
        QTest::newRow("whole in every bot: cleared from each")
            << QList<QStringList>{{"a.cfg", "b.cfg"}, {"a.cfg", "b.cfg"}} << QStringList()
            << QList<int>{0, 1} << 2;
        QTest::newRow("made whole outside since the count: the disk decides")
            << QList<QStringList>{{"a.cfg", "b.cfg"}, {"a.cfg"}} << QStringList{"1/b.cfg"}
            << QList<int>{0, 1} << 1;
    }
    void a_press_goes_one_way_for_every_bot() {
        QFETCH(QList<QStringList>, held);
        QFETCH(QStringList, added_after);
        QFETCH(QList<int>, pressed);
        QFETCH(int, whole_bots);
        add_files("essenciais", {"a.cfg", "b.cfg"});
        add_files("extra", {"c.cfg"});
        std::vector<CaveBot> bots;
        for (qsizetype bot = 0; bot < held.size(); ++bot) {
            const fs::path cave_folder = tree->folder(fs::path("bot" + std::to_string(bot)) /
                                                      "cavebot_configs");
            for (const QString& file : held[bot]) {
                tree->write(cave_folder / file.toStdString(), "mine");
            }
            bots.push_back({QStringLiteral("bot %1").arg(bot), cave_folder});
        }
        const CaveCounts counts(bots, take_snapshot(library()));
        const BarCount bar = counts.bar(0);
        QCOMPARE(counts.snapshot()[0].name, QStringLiteral("essenciais"));
        QCOMPARE(static_cast<int>(bar.whole_bots), whole_bots);
        QCOMPARE(bar.complete, whole_bots == held.size());
        QCOMPARE(bar.total, std::size_t(2));
        if (held.size() == 1) {
            QCOMPARE(bar.present, static_cast<std::size_t>(held.front().size()));
        }
        QCOMPARE(counts.bar(1).whole_bots, std::size_t(0));  // "extra": held by none
        for (const QString& added : added_after) {
            const QStringList parts = added.split(QLatin1Char('/'));
            tree->write(fs::path("bot" + parts[0].toStdString()) / "cavebot_configs" /
                            parts[1].toStdString(),
                        "mine");
        }
        std::vector<std::size_t> expected;
        for (const int bot : pressed) {
            expected.push_back(static_cast<std::size_t>(bot));
        }
        QCOMPARE(counts.to_press("essenciais"), expected);
    }

    // Counted again only where told and where the folder changed; a rename followed; a bot
    // gone, or another folder under its name, is seen.
    void the_counts_follow_the_bots() {
        add_files("essenciais", {"a.cfg"});
        const fs::path first = tree->folder("one/cavebot_configs");
        const fs::path second = tree->folder("two/cavebot_configs");
        CaveCounts counts({{"one", first}, {"two", second}}, take_snapshot(library()));
        QCOMPARE(counts.bar(0).whole_bots, std::size_t(0));
        tree->write(first / "a.cfg", "mine");
        tree->write(second / "a.cfg", "mine");
        counts.recount({first});
        QCOMPARE(counts.bar(0).whole_bots, std::size_t(1));  // the second was not named
        counts.recount({first, second});
        QCOMPARE(counts.bar(0).whole_bots, std::size_t(2));
        QVERIFY(!counts.lost_a_bot());

        fs::rename(tree->path("two"), tree->path("renamed"));
        QVERIFY(counts.lost_a_bot());
        QVERIFY(!counts.follow_rename(tree->path("elsewhere/cavebot_configs"), "x", {}));
        QCOMPARE(counts.follow_rename(second, "renamed", tree->path("renamed/cavebot_configs")),
                 std::optional<std::size_t>(1));
        QCOMPARE(counts.bots()[1].name, QStringLiteral("renamed"));
        QVERIFY(!counts.lost_a_bot());  // the same folder, under its new name
        QCOMPARE(counts.bar(0).whole_bots, std::size_t(2));

        fs::rename(tree->path("one"), tree->path("kept"));
        tree->folder("one/cavebot_configs");  // another folder under the old name
        QVERIFY(counts.lost_a_bot());
    }
};

QTEST_APPLESS_MAIN(TestCaveLibrary)
#include "test_cave_library.moc"
