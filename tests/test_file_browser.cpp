// The file browser as the tool starts it: the folder it is given (also one whose name is no text)
// and the failure it reports, with a stand-in xdg-open on the PATH.
#include <QProcess>
#include <QtTest>

#include "platform/file_browser.h"
#include "temp_tree.h"

using namespace morvane;
using morvane::testing::read_file;
using morvane::testing::TempTree;
namespace fs = std::filesystem;

class TestFileBrowser : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> tree;
    QByteArray path_before_;

    // A stand-in that writes where it ran and what it was given, then exits with `status`.
    void install_xdg_open(int status) {
        const fs::path script = tree->write(
            "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n%s\\n' \"$PWD\" \"$1\" > \"$RECORD\"\nexit " +
                                std::to_string(status) + "\n");
        fs::permissions(script, fs::perms(0755));
    }
    fs::path record() const { return tree->path("record.txt"); }

    // Opens `folder` and waits until the stand-in has run and its exit status has been heard
    // (the launcher lets its process go then); true when a failure was reported.
    bool open_and_wait(const fs::path& folder) {
        bool failed = false;
        platform::open_in_file_browser(folder, [&failed] { failed = true; });
        [&] { QTRY_VERIFY(fs::exists(record())); }();
        [] { QTRY_VERIFY(QCoreApplication::instance()->findChildren<QProcess*>().isEmpty()); }();
        return failed;
    }

private slots:
    void initTestCase() { path_before_ = qgetenv("PATH"); }
    void init() {
        tree = std::make_unique<TempTree>();
        qputenv("PATH", QByteArray::fromStdString(tree->path("bin").string()) + ":/usr/bin:/bin");
        qputenv("RECORD", QByteArray::fromStdString(record().string()));
    }
    void cleanup() { qputenv("PATH", path_before_); }

    void opens_the_folder_it_is_given_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("as_argument");
        QTest::newRow("plain") << QByteArray("a,b c") << true;
        QTest::newRow("no text") << QByteArray("bad\xff") << false;
    }
    void opens_the_folder_it_is_given() {
        QFETCH(QByteArray, name);
        QFETCH(bool, as_argument);
        install_xdg_open(0);
        const fs::path folder = tree->folder(fs::path(name.toStdString()));
        tree->folder("bad\xef\xbf\xbd");  // the look-alike must not be opened
        QVERIFY(!open_and_wait(folder));
        const std::string expected = as_argument
                                         ? fs::current_path().string() + "\n" + folder.string()
                                         : folder.string() + "\n.";
        QCOMPARE(read_file(record()), expected + "\n");
    }

    void a_launcher_that_fails_is_reported() {
        install_xdg_open(3);
        QVERIFY(open_and_wait(tree->folder("bot")));
    }

    void no_launcher_is_reported() {
        qputenv("PATH", QByteArray::fromStdString(tree->path("empty-bin").string()));
        bool failed = false;
        platform::open_in_file_browser(tree->folder("bot"), [&failed] { failed = true; });
        QTRY_VERIFY(failed);
    }
};

QTEST_GUILESS_MAIN(TestFileBrowser)
#include "test_file_browser.moc"
