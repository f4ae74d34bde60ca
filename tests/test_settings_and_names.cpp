// The scale rule, the bot root, the list label and the rule for typed names.
#include <QDir>
#include <QtTest>

#include "bots/bot_names.h"
#include "name_order.h"
#include "platform/error_text.h"
#include "platform/file_browser.h"
#include "platform/path_text.h"
#include "settings.h"
#include "temp_tree.h"

using namespace morvane;

class TestSettingsAndNames : public QObject {
    Q_OBJECT

private slots:
    // The assets from the first program folder that holds them all; else from the working folder
    // where it does; else nowhere, which start-up says. A folder with one of them is none.
    void where_the_assets_are_data() {
        QTest::addColumn<QString>("holding");  // which folder holds which assets ("all": all)
        QTest::addColumn<QString>("found");
        QTest::newRow("the working folder, whole") << "work:all"
                                                   << "";
        QTest::newRow("the program folder before the working folder") << "work:all first:all"
                                                                      << "first";
        QTest::newRow("a caves folder of the user's in the working folder")
            << "work:caves second:all"
            << "second";
        QTest::newRow("the working folder with the background only") << "work:fundo.jpeg"
                                                                     << "none";
        QTest::newRow("a program folder with one asset is none") << "first:bot_data work:all"
                                                                 << "";
        QTest::newRow("both program folders: the first") << "first:all second:all"
                                                         << "first";
        QTest::newRow("nowhere") << ""
                                 << "none";
    }
    void where_the_assets_are() {
        QFETCH(QString, holding);
        QFETCH(QString, found);
        morvane::testing::TempTree tree;
        for (const QString& place : holding.split(' ', Qt::SkipEmptyParts)) {
            const std::string folder = place.section(':', 0, 0).toStdString();
            const QString assets = place.section(':', 1);
            for (const QString& asset : assets == "all"
                                            ? QStringList{"fundo.jpeg", "bot_data", "caves"}
                                            : QStringList{assets}) {
                if (asset == "fundo.jpeg") {
                    tree.write(std::filesystem::path(folder) / asset.toStdString(), "a picture");
                } else {
                    tree.folder(std::filesystem::path(folder) / asset.toStdString());
                }
            }
        }
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QString::fromStdString(tree.folder("work").string())));
        const std::optional<std::filesystem::path> assets =
            find_assets({tree.path("first"), tree.path("second")});
        QDir::setCurrent(previous);
        if (found == "none") {
            QVERIFY(!assets);
        } else if (found.isEmpty()) {
            QCOMPARE(*assets, std::filesystem::path());
        } else {
            QCOMPARE(*assets, tree.path(found.toStdString()));
        }
    }

    void scale_rule_data() {
        QTest::addColumn<double>("design");
        QTest::addColumn<int>("shown");
        QTest::newRow("window width") << 720.0 << 468;
        QTest::newRow("window height") << 1280.0 << 832;
        QTest::newRow("half pixel truncates") << 50.0 << 32;
        QTest::newRow("list top 123.5") << 190.0 << 123;
        QTest::newRow("font 9.75") << 15.0 << 9;
        QTest::newRow("panel offset 211.25") << 325.0 << 211;
        QTest::newRow("cave button end") << 680.0 << 442;
    }
    void scale_rule() {
        QFETCH(double, design);
        QFETCH(int, shown);
        QCOMPARE(scaled(design), shown);
    }

    void window_size_is_scaled_design() {
        QCOMPARE(LARGURA, 468);
        QCOMPARE(ALTURA, 832);
    }

    void bot_root_from_environment_data() {
        QTest::addColumn<QByteArray>("appdata");
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("root");  // the bot root's native bytes; empty: none
        QTest::newRow("APPDATA wins") << QByteArray("/a") << QByteArray("/x") << QByteArray("/h")
                                      << QByteArray("/a/otclientv8/morvane/bot");
        QTest::newRow("XDG data home") << QByteArray() << QByteArray("/x") << QByteArray("/h")
                                       << QByteArray("/x/otclientv8/morvane/bot");
        QTest::newRow("home fallback") << QByteArray() << QByteArray() << QByteArray("/h")
                                       << QByteArray("/h/.local/share/otclientv8/morvane/bot");
        QTest::newRow("empty APPDATA is unset")
            << QByteArray("") << QByteArray("/x") << QByteArray("/h")
            << QByteArray("/x/otclientv8/morvane/bot");
        QTest::newRow("nothing known")
            << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        // The XDG rule: a relative value is ignored, or the bots would land among the assets.
        QTest::newRow("relative XDG data home ignored")
            << QByteArray() << QByteArray("rel/data") << QByteArray("/h")
            << QByteArray("/h/.local/share/otclientv8/morvane/bot");
        QTest::newRow("relative HOME ignored")
            << QByteArray() << QByteArray() << QByteArray("rel") << QByteArray();
#ifndef _WIN32
        // Not UTF-8: the bot root must lie under that very folder, not a look-alike.
        QTest::newRow("APPDATA bytes kept")
            << QByteArray("/x/jos\xe9") << QByteArray() << QByteArray()
            << QByteArray("/x/jos\xe9/otclientv8/morvane/bot");
        QTest::newRow("XDG bytes kept") << QByteArray() << QByteArray("/x/d\xff") << QByteArray()
                                        << QByteArray("/x/d\xff/otclientv8/morvane/bot");
        QTest::newRow("HOME bytes kept")
            << QByteArray() << QByteArray() << QByteArray("/h\xe9")
            << QByteArray("/h\xe9/.local/share/otclientv8/morvane/bot");
#endif
    }
    void bot_root_from_environment() {
        QFETCH(QByteArray, appdata);
        QFETCH(QByteArray, xdg);
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, root);
        const auto set = [](const char* name, const QByteArray& value) {
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
        };
        set("APPDATA", appdata);
        set("XDG_DATA_HOME", xdg);
        set("HOME", home);
#ifdef _WIN32
        if (appdata.isEmpty()) {
            root.clear();  // Windows knows no other base than APPDATA
        }
#endif
        const std::optional<Settings> settings = Settings::from_environment();
        if (root.isEmpty()) {
            QVERIFY(!settings);
        } else {
            QVERIFY(settings);
            QCOMPARE(QByteArray::fromStdString(settings->APPDATA_BOTS.generic_string()), root);
        }
    }

    void label_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("plain") << 0 << "alpha"
                               << "0 - alpha";
        QTest::newRow("name with separator") << 0 << "a - b"
                                             << "0 - a - b";
        QTest::newRow("name with leading space") << 12 << " x"
                                                 << "12 -  x";
    }
    void label() {
        QFETCH(int, position);
        QFETCH(QString, name);
        QFETCH(QString, label);
        QCOMPARE(bots::make_label(position, name), label);
    }

    void typed_names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "Knight 1" << true;
        QTest::newRow("accents and dash") << "Mago - Ação" << true;
        QTest::newRow("leading space kept") << " bot" << true;
        QTest::newRow("device-like but longer") << "CONSOLE" << true;
        QTest::newRow("COM0 is not reserved") << "COM0" << true;
        QTest::newRow("empty") << "" << false;
        for (const char* c : {"\\", "/", ":", "*", "?", "\"", "<", ">", "|"}) {
            QTest::addRow("contains %s", c) << QString("a%1b").arg(c) << false;
        }
        QTest::newRow("control character") << "a\tb" << false;
        QTest::newRow("DEL") << "a\x7f"
                                "b"
                             << false;
        QTest::newRow("ends with space") << "bot " << false;
        QTest::newRow("ends with dot") << "bot." << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("CON") << "CON" << false;
        QTest::newRow("nul lower case") << "nul" << false;
        QTest::newRow("COM9") << "com9" << false;
        QTest::newRow("LPT1 with extension") << "LPT1.txt" << false;
        QTest::newRow("aux with extension") << "Aux.cfg" << false;
        QTest::newRow("COM superscript one") << "COM¹" << false;
        QTest::newRow("com superscript two, extension") << "com².txt" << false;
        QTest::newRow("LPT superscript three") << "lpt³" << false;
        QTest::newRow("CONIN$") << "CONIN$" << false;
        QTest::newRow("conout$ with extension") << "conout$.log" << false;
        QTest::newRow("CONIN without dollar") << "CONIN" << true;
        QTest::newRow("reserved before spaces and an extension") << "CON .cfg" << false;
        QTest::newRow("reserved before spaces and dots") << "nul  ..txt" << false;
        QTest::newRow("reserved name inside a longer one") << "CON x.cfg" << true;
        QTest::newRow("a name the tool keeps") << ".morvane-import-1-0" << false;
        QTest::newRow("a name the tool keeps, in capitals") << ".MORVANE-work" << false;
        QTest::newRow("like the tool's, without the dot") << "morvane-import" << true;
        QTest::newRow("a dotless i") << "ı.cfg" << true;
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + "bot" << false;
        QTest::newRow("lone low surrogate") << "bot" + QString(QChar(0xDE00)) << false;
        QTest::newRow("a whole surrogate pair") << QString::fromUtf8("bot 😀") << true;
    }
    void typed_names() {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(bots::is_valid_bot_name(name), valid);
    }

    void explorer_gets_one_quoted_argument_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("arguments");
#ifdef _WIN32
        QTest::newRow("comma") << "C:/bots/a,b"
                               << "\"C:\\bots\\a,b\"";
        QTest::newRow("space and semicolon") << "C:/bots/x y;z"
                                             << "\"C:\\bots\\x y;z\"";
#else
        QTest::newRow("comma") << "/bots/a,b"
                               << "\"/bots/a,b\"";
        QTest::newRow("space and semicolon") << "/bots/x y;z"
                                             << "\"/bots/x y;z\"";
#endif
    }
    void explorer_gets_one_quoted_argument() {
        QFETCH(QString, folder);
        QFETCH(QString, arguments);
        QCOMPARE(platform::explorer_arguments(platform::to_path(folder)), arguments);
    }

    void system_errors_read_as_one_line() {
        std::error_code missing;
        std::filesystem::remove(std::filesystem::path("no-such-folder") / "file", missing);
        std::filesystem::rename("no-such-entry", "elsewhere", missing);
        QVERIFY(missing);
        const QString text = platform::error_text(missing);
        QVERIFY(!text.isEmpty());
        QVERIFY2(!text.contains('\n') && !text.contains('\r') && text == text.trimmed(),
                 qPrintable(text));
        QVERIFY(!text.contains(QChar::ReplacementCharacter));
    }

    void invalid_name_message_names_the_rule_characters() {
        QCOMPARE(bots::invalid_name_message(),
                 QString("Nome inválido. O nome do bot não pode conter \\ / : * ? \" < > |, nem "
                         "terminar com espaço ou ponto."));
        for (const QChar c : QString("\\/:*?\"<>|")) {
            QVERIFY(!bots::is_valid_bot_name(QString("a") + c + "b"));
            QVERIFY(bots::invalid_name_message().contains(c));
        }
    }

    void case_blind_order_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("ordered");
        QTest::newRow("case ignored") << QStringList{"bot2", "Gamma", "beta", "Bot10", "Alpha"}
                                      << QStringList{"Alpha", "beta", "Bot10", "bot2", "Gamma"};
        // Code point order puts U+FFFD before U+1F600, which UTF-16 units would not.
        QTest::newRow("code points, not units")
            << QStringList{"😀", "\uFFFD"} << QStringList{"\uFFFD", "😀"};
        QTest::newRow("accents lowered too") << QStringList{"Éb", "éa"} << QStringList{"éa", "Éb"};
        QTest::newRow("case decides a tie, upper first")
            << QStringList{"bot", "Bot"} << QStringList{"Bot", "bot"};
    }
    void case_blind_order() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, ordered);
        const std::vector<QString> given(names.begin(), names.end());
        QStringList result;
        for (const std::size_t index : order_by_name(given)) {
            result.append(given[index]);
        }
        QCOMPARE(result, ordered);
    }

    void groups_come_before_names() {
        const std::vector<QString> names = {"b", "A", "c"};
        QStringList result;
        for (const std::size_t index :
             order_by_name(names, [](const QString& name) { return name == "c" ? 0 : 1; })) {
            result.append(names[index]);
        }
        QCOMPARE(result, QStringList({"c", "A", "b"}));
    }
};

QTEST_APPLESS_MAIN(TestSettingsAndNames)
#include "test_settings_and_names.moc"
