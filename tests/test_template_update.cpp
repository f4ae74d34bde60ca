// "Atualizar do modelo" through the real window: bots made by the tool's own commands, the
// template and the cave library changed afterwards, Ctrl+U and the menu with their question, and
// the disk checked afterwards.
#include <QComboBox>
#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>
#include <chrono>
#include <map>

#include "app_fixture.h"
#include "cave_window/cave_window.h"
#include "dialog_answerer.h"
#include "widgets/failure_reason.h"

using namespace morvane;
using namespace morvane::testing;
namespace fs = std::filesystem;

// Each test plays one story on real folders: fill the template, start the app, make a bot, change
// the template or the bot, then run a command by key or menu and compare both the dialogs and the
// bytes on disk. The order matters, because what the tool recorded when it wrote the bot is what
// later tells a user's edit from an old copy. The helpers above the slots do the window work and
// share the one fixture, which init() builds anew, so no test sees another's files.
class TestTemplateUpdate : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;

    // Only builds the path. The folder need not exist, which lets the tests ask about bots that
    // were deleted or renamed away.
    fs::path bot(const std::string& name) const { return fixture->bot_root() / name; }
    // Used for changes that publish() cannot make, such as removing a file from the template.
    fs::path in_template(const fs::path& relative) const {
        return fixture->tree.path("bot_data") / relative;
    }

    // Stands for the template's author. Edits of the bot's user go through tree.write instead, and
    // so does the one case that needs the template's file to carry a fresh time.
    void publish(const fs::path& relative, const std::string& content) {
        fixture->tree.publish(fs::path("bot_data") / relative, content);
    }

    // As a person does after a dialog: back in the main window first.
    void activate() {
        // The QVERIFY below returns from this helper only. A window that never becomes active
        // marks the test as failed, but the caller still goes on to its next line.
        fixture->root().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fixture->root()));
    }

    // Needed after a bot folder was copied or renamed with plain file calls: the tool had no part
    // in that, and select() finds only names the list shows.
    void refresh() {
        activate();
        QTest::keyClick(&fixture->list(), Qt::Key_F5);
    }

    // The name is queued before the key press because the dialog opens and is answered while
    // keyClick runs. That is also why exactly one seen dialog can be demanded right after it.
    void create(const QString& name) {
        activate();
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::type(name));
        QTest::keyClick(&fixture->list(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(answerer.seen().size(), std::size_t(1));
    }

    // A name the list does not show is passed over in silence, so the selection may come out
    // smaller than `names`; the caller's later checks are what notice it.
    void select(const QStringList& names) {
        activate();
        // The rows below are clicked with Ctrl, which toggles them. A row still selected from an
        // earlier step would be switched off instead of on.
        fixture->list().clearSelection();
        for (const QString& name : names) {
            for (int row = 0; row < fixture->list_view().count(); ++row) {
                // The name is all that follows the first " - " of the label, so a bot called "a -
                // b" would still compare whole.
                if (fixture->list_view().label(row).section(" - ", 1) == name) {
                    fixture->click_row(row, Qt::ControlModifier);
                }
            }
        }
    }

    // Ctrl+U on the selection, answering its question with `answer` (or the box that says there
    // is nothing to update with its "OK"); every box it showed.
    std::vector<SeenDialog> update(const QStringList& names, const QString& answer = "Sim") {
        select(names);
        DialogAnswerer answerer;
        // Which button to press is known only once the box is open: "Aviso" has just its "OK",
        // while the question takes `answer`. Deciding inside the callback lets one helper serve
        // both outcomes.
        answerer.then([answer](QWidget* box) {
            DialogAnswerer::press(box->windowTitle() == "Aviso" ? QString("OK") : answer)(box);
        });
        QTest::keyClick(&fixture->list(), Qt::Key_U, Qt::ControlModifier);
        return answerer.seen();
    }

    // The dialogs show paths with the platform's separators, so expected texts are built with
    // this: scripts/main.lua is awaited as scripts\main.lua on Windows.
    static QString native(const QString& path) { return QDir::toNativeSeparators(path); }

    // Turns the question into a short string such as "0 1 0 0 1": new, updated, kept, merged,
    // conflicts. It makes sense only for the question, since the "Aviso" box has no such lines.
    static QString counts(const SeenDialog& question) {
        const QStringList lines = question.text.split('\n');
        QStringList numbers;
        for (const QString& line : lines.mid(2, 5)) {
            numbers.append(line.section(": ", 1));
        }
        return numbers.join(' ');
    }

    // The files are in place before start(), so the app finds a complete template. The empty
    // cavebot_configs folder is part of it and has to reach new bots as well.
    void start_with_template() {
        publish("scripts/main.lua", "v1");
        publish("scripts/old.lua", "o1");
        publish("storage/settings.json", "{}");
        fixture->tree.folder("bot_data/cavebot_configs");
        fixture->start();
    }

    // A bot with one file of each kind the compare window lists: a conflict (the same line
    // changed on both sides), a merge (separate lines) and a binary file the user changed.
    void make_comparable_bot() {
        publish("scripts/conflict.lua", "heal = 70\na\nb\nc\nd\n");
        publish("scripts/merge.lua", "heal = 70\na\nb\nc\nspeed = 1\n");
        // The length is passed because the content begins with a zero byte; built from the bare
        // literal, the string would end there and be empty. That byte is also what makes the file
        // binary.
        publish("scripts/image.bin", std::string("\0old", 4));
        publish("storage/settings.json", "{}");
        fixture->tree.folder("bot_data/cavebot_configs");
        fixture->start();
        create("knight");
        // Written after create(), so these differ from what the tool recorded and count as the
        // user's edits.
        fixture->tree.write(bot("knight") / "scripts/conflict.lua", "heal = 55\na\nb\nc\nd\n");
        fixture->tree.write(bot("knight") / "scripts/merge.lua", "heal = 55\na\nb\nc\nspeed = 1\n");
        fixture->tree.write(bot("knight") / "scripts/image.bin", std::string("\0mine", 5));
        publish("scripts/conflict.lua", "heal = 80\na\nb\nc\nd\n");
        publish("scripts/merge.lua", "heal = 70\na\nb\nc\nspeed = 2\n");
        publish("scripts/image.bin", std::string("\0new", 4));
    }

    // Drives the compare window as a person does: each file picked in the list, its choice made,
    // then `finish` (a button's text, or "Escape").
    static DialogAnswerer::Answer decide(const std::vector<QString>& choices,
                                         const QString& conflict_side, const QString& finish) {
        // Captures by copy: the callback runs when the window opens, after decide() has returned,
        // when references to its arguments might no longer be valid.
        return [=](QWidget* window) {
            QVERIFY(window->windowTitle().startsWith("Comparar com o modelo"));
            auto* files = window->findChild<QListWidget*>();
            QVERIFY(files != nullptr);
            // There must be one choice for each listed file, in the list's order. An empty choice
            // leaves that file as the window proposes it.
            QCOMPARE(files->count(), int(choices.size()));
            for (int row = 0; row < files->count(); ++row) {
                files->setFocus();
                // The first file is expected to be current already; pressing Down for it too would
                // skip it.
                if (row > 0) {
                    QTest::keyClick(files, Qt::Key_Down);
                }
                QCOMPARE(files->currentRow(), row);
                // An empty `conflict_side` leaves the conflicts undecided, as a test needs when it
                // keeps the user's file or never touches the merge.
                if (!conflict_side.isEmpty() && files->item(row)->text().contains("conflito")) {
                    for (auto* sides : window->findChildren<QComboBox*>()) {
                        // Only visible boxes count, and only the first block is decided. That is
                        // enough for conflict.lua, which has a single conflict.
                        if (sides->isVisible() && sides->accessibleName() == "Conflito 1") {
                            sides->setFocus();
                            // `conflict_side` must be an entry of the box at or below the current
                            // one. Down stops at the last entry, and finding the text is the
                            // loop's only way out.
                            while (sides->currentText() != conflict_side) {
                                QTest::keyClick(sides, Qt::Key_Down);
                            }
                        }
                    }
                }
                if (!choices[std::size_t(row)].isEmpty()) {
                    bool pressed = false;
                    for (auto* button : window->findChildren<QRadioButton*>()) {
                        if (button->isVisible() &&
                            button->text().startsWith(choices[std::size_t(row)])) {
                            // A disabled button would swallow the click without a word, and the
                            // test would fail much later on the file's content. Here it fails with
                            // the button's text.
                            QVERIFY2(button->isEnabled(), qPrintable(button->text()));
                            QTest::mouseClick(button, Qt::LeftButton);
                            pressed = true;
                        }
                    }
                    // Catches a choice whose text matches no visible button, for example a merge
                    // asked of a file that has none to offer.
                    QVERIFY2(pressed, qPrintable(choices[std::size_t(row)]));
                }
            }
            if (finish == "Escape") {
                QTest::keyClick(window, Qt::Key_Escape);
            } else {
                DialogAnswerer::press(finish)(window);
            }
        };
    }

private slots:
    // QtTest calls this before each test function and also before each data row, so every row
    // begins with its own folders and its own app.
    void init() { fixture = std::make_unique<AppFixture>(); }
    // Runs after a failed test too, so a window or a folder left half-way does not reach the next
    // one.
    void cleanup() { fixture.reset(); }

    // What a failure says of a file another program holds, by what the system tells of it.
    // Ctrl+Z after an update: the menu names it first, the files come back byte for byte (the
    // merged one as the user had it), and the box says so; a file the user edited after the
    // update is kept, and named.
    void an_update_is_undone_with_ctrl_z_data() {
        // QtTest finds this slot by its name, the test's own plus "_data", and runs the test once
        // for each row. QFETCH reads the columns by the names given here, so the two must agree.
        QTest::addColumn<bool>("edited_after");
        QTest::newRow("as the update left it") << false;
        QTest::newRow("a file edited after the update") << true;
    }
    void an_update_is_undone_with_ctrl_z() {
        QFETCH(bool, edited_after);
        publish("scripts/main.lua", "v1");
        publish("scripts/merge.lua", "heal = 70\na\nb\nc\nspeed = 1\n");
        fixture->tree.folder("bot_data/cavebot_configs");
        fixture->start();
        create("knight");
        fixture->tree.write(bot("knight") / "scripts/merge.lua", "heal = 55\na\nb\nc\nspeed = 1\n");
        publish("scripts/main.lua", "v2");
        publish("scripts/merge.lua", "heal = 70\na\nb\nc\nspeed = 2\n");
        publish("scripts/new.lua", "n1");
        const auto mtime = [&](const char* file) {
            return testing::modification_ns(bot("knight") / "scripts" / file);
        };
        // Taken before the update, so that undo can be held to giving back the file's time and not
        // just its bytes.
        const std::int64_t main_time = mtime("main.lua");
        update({"knight"});
        QCOMPARE(read_file(bot("knight") / "scripts/merge.lua"),
                 std::string("heal = 55\na\nb\nc\nspeed = 2\n"));
        if (edited_after) {
            // From here main.lua is neither what the update wrote nor what was there before it.
            // Restoring "v1" would lose this text, so undo has to leave the file alone.
            fixture->tree.write(bot("knight") / "scripts/main.lua", "edited after");
        }
        select({"knight"});
        // No entry is chosen here: the menu is opened only to read its entries, and the undo
        // itself is done by key below.
        const QList<AppFixture::MenuEntry> menu =
            AppFixture::use_menu([&] { fixture->right_click_row(0); });
        QCOMPARE(menu.front().text, QString("Desfazer: Atualizar do modelo (1 bot)\tCtrl+Z"));
        activate();
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::press("OK"));
        QTest::keyClick(&fixture->list(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(answerer.seen().size(), std::size_t(1));
        const SeenDialog said = answerer.seen().front();
        QCOMPARE(said.title, QString("Aviso"));
        // The merged file goes back to the user's version, with 55 and speed 1, and not to the
        // template's old one, which had 70.
        QCOMPARE(read_file(bot("knight") / "scripts/merge.lua"),
                 std::string("heal = 55\na\nb\nc\nspeed = 1\n"));
        // A file the update added had no earlier state, so undoing it means removing it. It still
        // counts among the files that "voltaram".
        QVERIFY(!fs::exists(bot("knight") / "scripts/new.lua"));
        if (edited_after) {
            // Two of the three: merge.lua and new.lua. main.lua is named apart, with the reason it
            // was kept.
            QCOMPARE(said.text, QString("Desfeito: Atualizar do modelo (1 bot).\n"
                                        "2 arquivos voltaram como estavam.\n"
                                        "knight/scripts/main.lua foi alterado depois da "
                                        "atualização: mantido"));
            QCOMPARE(read_file(bot("knight") / "scripts/main.lua"), std::string("edited after"));
        } else {
            QCOMPARE(said.text, QString("Desfeito: Atualizar do modelo (1 bot).\n"
                                        "3 arquivos voltaram como estavam."));
            QCOMPARE(read_file(bot("knight") / "scripts/main.lua"), std::string("v1"));
            // Checked only here, since in the other row the later edit has given the file a new
            // time.
            QCOMPARE(mtime("main.lua"), main_time);
        }
    }

    void a_file_in_use_is_said_with_its_program_data() {
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QString>("text");
        // The advice follows the program: the game alone is called "o jogo", any other single
        // program gets "feche-o", and two get "feche-os", even when one of them is the game.
        QTest::newRow("the game") << QStringList{"otclientv8.exe"}
                                  << "está aberto em otclientv8.exe; feche o jogo e tente de novo.";
        QTest::newRow("another program")
            << QStringList{"notepad.exe"} << "está aberto em notepad.exe; feche-o e tente de novo.";
        QTest::newRow("two programs")
            << QStringList{"otclientv8.exe", "notepad.exe"}
            << "está aberto em otclientv8.exe e notepad.exe; feche-os e tente de novo.";
        QTest::newRow("none named")
            << QStringList{} << "está em uso por outro programa; feche-o e tente de novo.";
    }
    // Calls the text builder directly with the program names, so no file has to be really locked.
    // An empty list must still give a whole sentence, without a gap where the name would be.
    void a_file_in_use_is_said_with_its_program() {
        QFETCH(QStringList, programs);
        QFETCH(QString, text);
        QCOMPARE(widgets::in_use_text(std::vector<QString>(programs.begin(), programs.end())),
                 text);
    }

    void updating_a_bot_data() {
        // `kind` picks the steps that updating_a_bot() takes to prepare the bot and the template.
        // The other columns are what must come of it.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");    // the file the case is about, inside the bot
        QTest::addColumn<QString>("after");   // its content after the update
        QTest::addColumn<QString>("counts");  // new, updated, kept, merged, conflicts
        QTest::addColumn<QString>("listed");  // what the question names, if anything
        QTest::addColumn<QString>("error");   // what the error box afterwards says, if any
        QTest::addColumn<QString>("next");    // its content once the template moves on again
        // The heading, the bot's name and the indent before the file. A row adds the native path,
        // so the text matches only if the file stands right under this bot and is its first one
        // listed.
        const QString conflict =
            "Conflitos (ficam como estão até você decidir em Comparar):\nknight\n    ";
        const QString unknown =
            "Sem registro e diferentes do modelo (ficam como estão):\nknight\n    ";
        // The file copied in is recorded as the tool's own, which is why the later "v3" replaces
        // it without a question about whose it is.
        QTest::newRow("absent: copied in") << "absent"
                                           << "scripts/new.lua"
                                           << "n1"
                                           << "1 0 0 0 0"
                                           << ""
                                           << ""
                                           << "v3";
        QTest::newRow("unchanged and newer: replaced") << "newer"
                                                       << "scripts/main.lua"
                                                       << "v2"
                                                       << "0 1 0 0 0"
                                                       << ""
                                                       << ""
                                                       << "v3";
        QTest::newRow(
            "edited by the user where the template changed the same line: a conflict, kept")
            << "edited"
            << "scripts/main.lua"
            << "me"
            << "0 0 0 0 1" << conflict + native("scripts/main.lua") << ""
            << "me";
        // The file differs from the template but the template did not move, so there is nothing to
        // offer or to name. Once "v3" comes the edit must still hold.
        QTest::newRow("edited by the user, nothing new in the template: unnamed")
            << "edited only"
            << "scripts/main.lua"
            << "me"
            << "0 0 0 0 0"
            << ""
            << ""
            << "me";
        // "v1" and "me" are both two bytes long and the time is put back, so size and time alone
        // would say the file is untouched. Only its content shows the edit.
        QTest::newRow("edited within the copy's size and time, just written: a conflict, kept")
            << "edited unseen"
            << "scripts/main.lua"
            << "me"
            << "0 0 0 0 1" << conflict + native("scripts/main.lua") << ""
            << "me";
        // The bot was copied by hand, so there is no record, but main.lua equals the template. The
        // update writes no file, yet it records this one; the proof is that "v3" then replaces it.
        QTest::newRow("no record, equal: only recorded") << "by hand equal"
                                                         << "scripts/main.lua"
                                                         << "v1"
                                                         << "0 0 0 0 0"
                                                         << ""
                                                         << ""
                                                         << "v3";
        // Without a record nobody can tell an old copy from the user's own work, so the file
        // stays, in this update and in the next.
        QTest::newRow("no record, different: kept and named as such")
            << "by hand different"
            << "scripts/main.lua"
            << "old"
            << "0 0 0 0 0" << unknown + native("scripts/main.lua") << ""
            << "old";
        // `next` is empty because publishing the file again would put it back into the template
        // and end the case.
        QTest::newRow("dropped from the template: stays and is named")
            << "dropped"
            << "scripts/old.lua"
            << "o1"
            << "0 0 0 0 0"
            << "Não estão mais no modelo (ficam no bot):\nknight\n    " + native("scripts/old.lua")
            << ""
            << "";
        // The bot still has "v1" and the template has "v2". With a good record this would be a
        // plain replacement; without one the tool may not assume that "v1" came from it.
        QTest::newRow("corrupt record: as none")
            << "corrupt"
            << "scripts/main.lua"
            << "v1"
            << "0 0 0 0 0" << unknown + native("scripts/main.lua") << ""
            << "v1";
        // The record does not follow a rename made behind the tool's back, unlike the tool's own
        // rename in the_record_follows_the_bot().
        QTest::newRow("renamed outside the tool: as no record")
            << "renamed outside"
            << "scripts/main.lua"
            << "v1"
            << "0 0 0 0 0" << unknown + native("scripts/main.lua") << ""
            << "v1";
        // The template holds sub/x.lua while the bot has a plain file called "sub", so x.lua has
        // nowhere to go. Counting it as new would promise a file that cannot be written.
        QTest::newRow("a file where a folder must be: named in the question, never counted new")
            << "blocked"
            << "sub"
            << "a file"
            << "0 0 0 0 0"
            << "Não podem ser escritos (ficam como estão):\nknight\n    sub: não é uma pasta; nada "
               "será escrito através dele"
            << ""
            << "";
    }
    void updating_a_bot() {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(QString, after);
        QFETCH(QString, counts);
        QFETCH(QString, listed);
        QFETCH(QString, error);
        QFETCH(QString, next);
        const fs::path path = fs::path(file.toStdString());
        if (kind == "edited unseen") {
            // Fresh from the publisher: the copy's time is as new as the user's edit can be.
            fixture->tree.write("bot_data/scripts/main.lua", "v1");
            fixture->tree.write("bot_data/storage/settings.json", "{}");
            fixture->tree.folder("bot_data/cavebot_configs");
            fixture->start();
        } else {
            start_with_template();
        }
        // The bot is made first, in the way the case asks for; the template and the user's files
        // change only afterwards. Swapping these steps would make the new template the bot's
        // starting point.
        if (kind.startsWith("by hand")) {
            // Copies the template with plain file calls, so the tool never writes this bot and has
            // no record for it.
            fs::copy(fixture->tree.path("bot_data"), bot("knight"), fs::copy_options::recursive);
            fixture->tree.write(bot("knight") / "scripts/main.lua",
                                kind == "by hand equal" ? "v1" : "old");
            refresh();
        } else if (kind == "renamed outside") {
            create("bot");
            fs::rename(bot("bot"), bot("knight"));
            refresh();
        } else {
            create("knight");
        }
        if (kind == "absent") {
            publish("scripts/new.lua", "n1");
        } else if (kind == "edited" || kind == "newer" || kind == "corrupt" ||
                   kind == "renamed outside") {
            publish("scripts/main.lua", "v2");
        } else if (kind == "edited unseen") {
            const fs::path edited = bot("knight") / "scripts/main.lua";
            // The time is read before the edit and put back after it, which leaves the content as
            // the only trace of the change.
            const fs::file_time_type copied_at = fs::last_write_time(edited);
            fixture->tree.write(edited, "me");
            fs::last_write_time(edited, copied_at);
            fixture->tree.write("bot_data/scripts/main.lua", "v2");
        } else if (kind == "dropped") {
            fs::remove(in_template("scripts/old.lua"));
        } else if (kind == "blocked") {
            publish("sub/x.lua", "x");
            // Written into the bot after it was created. The template's folder "sub" is newer than
            // the bot, so nothing else is in the way here.
            fixture->tree.write(bot("knight") / "sub", "a file");
        }
        // For "edited" the template has already moved to "v2", so both sides have changed; for
        // "edited only" it still holds "v1".
        if (kind == "edited" || kind == "edited only") {
            fixture->tree.write(bot("knight") / "scripts/main.lua", "me");
        } else if (kind == "corrupt") {
            // Overwrites each record in the tool's data folder. What is left looks like the start
            // of a record but says nothing of the bot's files.
            for (const auto& entry : fs::directory_iterator(fixture->tree.path("tool-data/bots"))) {
                fixture->tree.write(entry.path(), "morvane-bot-manager record 1\nowner x\n");
            }
        }

        const std::vector<SeenDialog> seen = update({"knight"});
        QVERIFY(!seen.empty());
        // Nothing new and nothing to replace: said so, with no question.
        const bool nothing = counts.startsWith("0 0 ");
        if (nothing) {
            QCOMPARE(seen[0].title, QString("Aviso"));
            // Up to date only where nothing of the template is left out.
            const bool left_out = !listed.isEmpty() && !listed.startsWith("Não estão mais");
            QVERIFY2(seen[0].text.startsWith(
                         left_out ? "Nenhum arquivo pode ser atualizado automaticamente; os "
                                    "arquivos abaixo ficam como estão.\n"
                                  : "Os bots selecionados já estão atualizados."),
                     qPrintable(seen[0].text));
        } else {
            QCOMPARE(seen[0].title, QString("Confirmar"));
            QVERIFY2(seen[0].text.startsWith("Atualizar 1 bot a partir do modelo?\n\n"),
                     qPrintable(seen[0].text));
            // The counts stand only in the question, so they can be compared only in this branch.
            QCOMPARE(TestTemplateUpdate::counts(seen[0]), counts);
        }
        if (listed.isEmpty()) {
            // The counts (or the one line) and nothing after them.
            QCOMPARE(seen[0].text.count('\n'), nothing ? 0 : 6);
        } else {
            QVERIFY2(seen[0].text.contains(listed), qPrintable(seen[0].text));
        }
        QCOMPARE(seen.size(), error.isEmpty() ? std::size_t(1) : std::size_t(2));
        if (!error.isEmpty()) {
            QCOMPARE(seen[1].title, QString("Erro"));
            QVERIFY2(seen[1].text.startsWith(error), qPrintable(seen[1].text));
        }
        QCOMPARE(read_file(bot("knight") / path), after.toStdString());
        // settings.json is changed by no case, so whatever the update does to the other files,
        // this one must come through as it was.
        QCOMPARE(read_file(bot("knight") / "storage/settings.json"), std::string("{}"));

        if (!next.isEmpty()) {
            // What the update recorded decides the next one.
            publish(path, "v3");
            // Files the tool wrote or recorded move on to "v3", while edited and unrecorded ones
            // stay as they were. A record made wrongly by the first update would show only here.
            const std::vector<SeenDialog> again = update({"knight"});
            QCOMPARE(again.size(), std::size_t(1));
            QCOMPARE(read_file(bot("knight") / path), next.toStdString());
        }
    }

    // A file the user changed and made read-only: no merge is promised that "Sim" would refuse,
    // and the question names it as one that cannot be written.
    void a_read_only_edit_is_promised_no_merge() {
        publish("scripts/merge.lua", "heal = 70\na\nb\nc\nspeed = 1\n");
        publish("storage/settings.json", "{}");
        fixture->tree.folder("bot_data/cavebot_configs");
        fixture->start();
        create("knight");
        const fs::path file = bot("knight") / "scripts/merge.lua";
        fixture->tree.write(file, "heal = 55\na\nb\nc\nspeed = 1\n");
        // Comes after the user's edit is written, since the file refuses writes from here on.
        fs::permissions(file,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        publish("scripts/merge.lua", "heal = 70\na\nb\nc\nspeed = 2\n");
        const std::vector<SeenDialog> seen = update({"knight"});
        QCOMPARE(seen.size(), std::size_t(1));
        QCOMPARE(seen[0].title, QString("Aviso"));
        QCOMPARE(seen[0].text,
                 "Nenhum arquivo pode ser atualizado automaticamente; os arquivos abaixo ficam "
                 "como estão.\n\nNão podem ser escritos (ficam como estão):\nknight\n    " +
                     native("scripts/merge.lua") + ": somente leitura");
        QCOMPARE(read_file(file), std::string("heal = 55\na\nb\nc\nspeed = 1\n"));
    }

    // Kept files are named in the list's order; another bot that took the planned bot's name
    // between the question and "Sim" is left alone, and said so.
    void names_in_order_and_the_planned_folder_only() {
        // b.lua is published before A.lua, yet A.lua must be named first, so the order cannot
        // simply be that of creation.
        publish("scripts/b.lua", "b1");
        publish("scripts/A.lua", "a1");
        fixture->tree.folder("bot_data/cavebot_configs");
        fixture->start();
        create("knight");
        create("other");
        fixture->tree.write(bot("knight") / "scripts/b.lua", "mine");
        fixture->tree.write(bot("knight") / "scripts/A.lua", "mine");
        publish("scripts/b.lua", "b2");
        publish("scripts/A.lua", "a2");
        publish("scripts/c.lua", "c1");  // something to write, so that the question comes
        select({"knight"});
        DialogAnswerer answerer;
        // Swaps the folders while the question is open: the path bot_root/knight still exists at
        // "Sim", but it is now the bot that was called "other". Checking that the path exists
        // would not notice this.
        answerer.then([&](QWidget* box) {
            fs::rename(bot("knight"), bot("away"));
            fs::rename(bot("other"), bot("knight"));
            DialogAnswerer::press("Sim")(box);
        });
        // The second answer is for the error box that follows "Sim".
        answerer.then(DialogAnswerer::press("OK"));
        QTest::keyClick(&fixture->list(), Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(answerer.seen().size(), std::size_t(2));
        QVERIFY2(answerer.seen()[0].text.contains("knight\n    " + native("scripts/A.lua") +
                                                  "\n    " + native("scripts/b.lua")),
                 qPrintable(answerer.seen()[0].text));
        QCOMPARE(answerer.seen()[1].title, QString("Erro"));
        QCOMPARE(answerer.seen()[1].text,
                 QString("Não foi possível atualizar:\nknight: a pasta não é mais a que foi "
                         "verificada; nada foi escrito nela"));
        // "b1" is what "other" was created with. The edited "mine" went along to "away".
        QCOMPARE(read_file(bot("knight") / "scripts/b.lua"), std::string("b1"));
    }

    // From the bot menu: every file decided its own way, written at "Aplicar".
    void the_compare_window_writes_each_choice() {
        make_comparable_bot();
        select({"knight"});
        {
            // The block ends this answerer's life before update() below makes one of its own.
            DialogAnswerer answerer;
            // The rows are conflict.lua, merge.lua and image.bin. The conflict also takes the
            // merge, but with its block set to the template's side.
            answerer.then(decide({"Usar a mesclagem", "Usar a mesclagem", "Usar o do modelo"},
                                 "O do modelo", "Aplicar"));
            AppFixture::use_menu([&] { fixture->right_click_row(0); }, "Comparar com o modelo");
            QCOMPARE(answerer.seen().size(), std::size_t(1));
        }
        // The conflict was the only line that differed, so a merge with the template's side equals
        // the template's whole file.
        QCOMPARE(read_file(bot("knight") / "scripts/conflict.lua"),
                 std::string("heal = 80\na\nb\nc\nd\n"));
        QCOMPARE(read_file(bot("knight") / "scripts/merge.lua"),
                 std::string("heal = 55\na\nb\nc\nspeed = 2\n"));
        QCOMPARE(read_file(bot("knight") / "scripts/image.bin"), std::string("\0new", 4));
        // Decided: the next update has nothing to say of them.
        const std::vector<SeenDialog> seen = update({"knight"});
        QVERIFY(!seen.empty());
        QVERIFY2(seen[0].text.startsWith("Os bots selecionados já estão atualizados."),
                 qPrintable(seen[0].text));
    }

    // F7 and Shift+F7 go from change to change in both versions; Enter in the list applies.
    void the_compare_window_by_keyboard() {
        std::string lines;
        for (int i = 1; i <= 150; ++i) {
            lines += "line " + std::to_string(i) + "\n";
        }
        publish("scripts/long.lua", lines);
        publish("storage/settings.json", "{}");
        fixture->tree.folder("bot_data/cavebot_configs");
        fixture->start();
        create("knight");
        std::string mine = lines;
        mine.replace(mine.find("line 5\n"), 7, "mine 5\n");
        fixture->tree.write(bot("knight") / "scripts/long.lua", mine);
        std::string theirs = lines;
        theirs.replace(theirs.find("line 100\n"), 9, "theirs 100\n");
        publish("scripts/long.lua", theirs);
        select({"knight"});
        DialogAnswerer answerer;
        std::vector<int> tops;
        answerer.then([&tops](QWidget* window) {
            auto* files = window->findChild<QListWidget*>();
            QPlainTextEdit* views[2] = {nullptr, nullptr};
            // The views are told apart by their accessible names, not by the order in which they
            // are found, which depends on how the window was built.
            for (auto* view : window->findChildren<QPlainTextEdit*>()) {
                if (view->accessibleName() == "Seu arquivo") {
                    views[0] = view;
                } else if (view->accessibleName() == "Modelo (nova versão)") {
                    views[1] = view;
                }
            }
            QVERIFY(files != nullptr && views[0] != nullptr && views[1] != nullptr);
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            files->setFocus();
            // To the first change, on to the second, and back again. The last step has to end
            // where the first did.
            for (const auto& [key, modifiers] :
                 {std::pair{Qt::Key_F7, Qt::NoModifier}, std::pair{Qt::Key_F7, Qt::NoModifier},
                  std::pair{Qt::Key_F7, Qt::ShiftModifier}}) {
                QTest::keyClick(files, key, modifiers);
                // Both sides must scroll together at each stop, or the lines shown next to each
                // other would not belong together.
                QCOMPARE(views[1]->verticalScrollBar()->value(),
                         views[0]->verticalScrollBar()->value());
                tops.push_back(views[0]->verticalScrollBar()->value() + 1);
            }
            for (auto* button : window->findChildren<QRadioButton*>()) {
                if (button->text() == "Usar a mesclagem") {
                    QTest::mouseClick(button, Qt::LeftButton);
                }
            }
            // The click moved the focus to the radio button, and it is Enter in the list that is
            // being tested.
            files->setFocus();
            QTest::keyClick(files, Qt::Key_Return);
        });
        AppFixture::use_menu([&] { fixture->right_click_row(0); }, "Comparar com o modelo");
        QCOMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(tops.size(), std::size_t(3));
        QCOMPARE(tops[0], 5);
        QVERIFY2(tops[1] > 50, qPrintable(QString::number(tops[1])));
        QCOMPARE(tops[2], 5);
        // The expected file is built from the user's version, so it holds both "mine 5" and
        // "theirs 100".
        std::string merged = mine;
        merged.replace(merged.find("line 100\n"), 9, "theirs 100\n");
        QCOMPARE(read_file(bot("knight") / "scripts/long.lua"), merged);
    }

    // "Usar a mesclagem" is offered for a conflict only once every one of its blocks is decided.
    void the_merge_is_offered_once_every_block_is_decided() {
        // Six equal lines lie between the two that change, which keeps the conflicts apart as two
        // blocks.
        publish("scripts/two.lua", "heal = 70\n1\n2\n3\n4\n5\n6\nspeed = 1\n");
        publish("storage/settings.json", "{}");
        fixture->tree.folder("bot_data/cavebot_configs");
        fixture->start();
        create("knight");
        fixture->tree.write(bot("knight") / "scripts/two.lua",
                            "heal = 55\n1\n2\n3\n4\n5\n6\nspeed = 5\n");
        publish("scripts/two.lua", "heal = 80\n1\n2\n3\n4\n5\n6\nspeed = 2\n");
        select({"knight"});
        // What the window offered at each step, looked at once it is closed: a failure inside
        // it would leave it open.
        std::vector<bool> offered;
        std::size_t blocks_seen = 0;
        DialogAnswerer answerer;
        // Capturing by reference is fine here: the window opens and closes within use_menu()
        // below, while the variables above still exist.
        answerer.then([&](QWidget* window) {
            QRadioButton* use_merge = nullptr;
            QPushButton* apply = nullptr;
            for (auto* button : window->findChildren<QRadioButton*>()) {
                use_merge = button->text() == "Usar a mesclagem" ? button : use_merge;
            }
            for (auto* button : window->findChildren<QPushButton*>()) {
                apply = button->text() == "Aplicar" ? button : apply;
            }
            std::map<QString, QComboBox*> blocks;
            for (auto* sides : window->findChildren<QComboBox*>()) {
                // Hidden boxes are left out, so the size of the map is the number of blocks the
                // user can see for this file.
                if (sides->isVisible()) {
                    blocks[sides->accessibleName()] = sides;
                }
            }
            // Stored before the early return, so that the check after the window closes can tell
            // how many blocks there were.
            blocks_seen = blocks.size();
            if (use_merge == nullptr || apply == nullptr || blocks.size() != 2) {
                window->close();
                return;
            }
            // The first of three readings, with no block decided yet. The loop adds one after each
            // block.
            offered.push_back(use_merge->isEnabled());
            for (const auto& [name, side] :
                 {std::pair{QString("Conflito 1"), QString("O meu")},
                  std::pair{QString("Conflito 2"), QString("O do modelo")}}) {
                QComboBox* sides = blocks.at(name);
                sides->setFocus();
                // Bounded by the number of entries, so a side that is missing ends the loop
                // instead of hanging the test with the window open.
                for (int i = 0; i < sides->count() && sides->currentText() != side; ++i) {
                    QTest::keyClick(sides, Qt::Key_Down);
                }
                offered.push_back(use_merge->isEnabled());
            }
            QTest::mouseClick(use_merge, Qt::LeftButton);
            QTest::mouseClick(apply, Qt::LeftButton);
        });
        AppFixture::use_menu([&] { fixture->right_click_row(0); }, "Comparar com o modelo");
        QCOMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(blocks_seen, std::size_t(2));
        // Offered only once the last block is decided.
        QCOMPARE(offered, (std::vector<bool>{false, false, true}));
        // Each block kept its own side: 55 is the user's from block 1 and 2 is the template's from
        // block 2.
        QCOMPARE(read_file(bot("knight") / "scripts/two.lua"),
                 std::string("heal = 55\n1\n2\n3\n4\n5\n6\nspeed = 2\n"));
    }

    // Escape, or "Cancelar", after choices: nothing written, nothing recorded.
    void closing_the_compare_window_changes_nothing() {
        make_comparable_bot();
        // Both ways of closing run on the same bot. decide() demands three listed files each time,
        // so the second round would fail if the first had recorded a decision.
        for (const QString finish : {"Escape", "Cancelar"}) {
            select({"knight"});
            DialogAnswerer answerer;
            // Real choices are made for all three files, each of which would change the file if it
            // were applied.
            answerer.then(decide({"Usar a mesclagem", "Usar o do modelo", "Usar o do modelo"},
                                 "Os dois", finish));
            AppFixture::use_menu([&] { fixture->right_click_row(0); }, "Comparar com o modelo");
            QCOMPARE(answerer.seen().size(), std::size_t(1));
            QCOMPARE(read_file(bot("knight") / "scripts/conflict.lua"),
                     std::string("heal = 55\na\nb\nc\nd\n"));
            QCOMPARE(read_file(bot("knight") / "scripts/merge.lua"),
                     std::string("heal = 55\na\nb\nc\nspeed = 1\n"));
            QCOMPARE(read_file(bot("knight") / "scripts/image.bin"), std::string("\0mine", 5));
        }
    }

    // The question's "Comparar…": the conflict kept on purpose, then the question again, whose
    // "Sim" writes the merge.
    void compare_from_the_question_then_update() {
        make_comparable_bot();
        select({"knight"});
        DialogAnswerer answerer;
        // Three windows in a row: the question, the compare window it opens, and the question
        // again with new counts. The two empty choices leave merge.lua and image.bin as proposed.
        answerer.then(DialogAnswerer::press("Comparar…"))
            .then(decide({"Manter o meu", "", ""}, {}, "Aplicar"))
            .then(DialogAnswerer::press("Sim"));
        QTest::keyClick(&fixture->list(), Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(answerer.seen().size(), std::size_t(3));
        QVERIFY2(answerer.seen()[0].text.contains("Arquivos mesclados: 1\nConflitos (decida em "
                                                  "Comparar): 1"),
                 qPrintable(answerer.seen()[0].text));
        QCOMPARE(answerer.seen()[0].buttons, QStringList({"Sim", "Não", "Comparar…"}));
        // Keeping the user's file settles the conflict, so its count falls from 1 to 0, while the
        // merge still waits for "Sim".
        QVERIFY2(answerer.seen()[2].text.contains("Arquivos mesclados: 1\nConflitos (decida em "
                                                  "Comparar): 0"),
                 qPrintable(answerer.seen()[2].text));
        QCOMPARE(read_file(bot("knight") / "scripts/conflict.lua"),
                 std::string("heal = 55\na\nb\nc\nd\n"));
        QCOMPARE(read_file(bot("knight") / "scripts/merge.lua"),
                 std::string("heal = 55\na\nb\nc\nspeed = 2\n"));
        // Neither "Aplicar" without a choice nor "Sim" may replace a binary file the user changed.
        QCOMPARE(read_file(bot("knight") / "scripts/image.bin"), std::string("\0mine", 5));
    }

    void no_changes_nothing() {
        start_with_template();
        create("knight");
        publish("scripts/main.lua", "v2");
        publish("scripts/new.lua", "n1");
        // "Não" must close the matter: one box and no second one telling of a result.
        QCOMPARE(update({"knight"}, "Não").size(), std::size_t(1));
        QCOMPARE(read_file(bot("knight") / "scripts/main.lua"), std::string("v1"));
        QVERIFY(!fs::exists(bot("knight") / "scripts/new.lua"));
        // Nothing was recorded either: the next "Sim" still knows the file as the tool's.
        QCOMPARE(update({"knight"}).size(), std::size_t(1));
        QCOMPARE(read_file(bot("knight") / "scripts/main.lua"), std::string("v2"));
    }

    void several_bots_from_the_menu() {
        start_with_template();
        create("a");
        create("b");
        fixture->tree.write(bot("a") / "scripts/main.lua", "me");
        publish("scripts/main.lua", "v2");
        // Both bots are selected and the click on row 1 must keep it so, or the menu would act on
        // one bot only.
        select({"a", "b"});
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::press("Sim"));
        AppFixture::use_menu([&] { fixture->right_click_row(1); }, "Atualizar do modelo");
        QCOMPARE(answerer.seen().size(), std::size_t(1));
        // The counts are sums over both bots: the one updated file is b's and the one conflict is
        // a's. Only bots with something to tell are named below them, so b is absent.
        QCOMPARE(answerer.seen()[0].text,
                 "Atualizar 2 bots a partir do modelo?\n\nArquivos novos: 0\nArquivos "
                 "atualizados: 1\nArquivos mantidos porque foram alterados: 0\nArquivos "
                 "mesclados: 0\nConflitos (decida em Comparar): 1\n\nConflitos (ficam como "
                 "estão até você decidir em Comparar):\na\n    " +
                     native("scripts/main.lua"));
        QCOMPARE(answerer.seen()[0].default_button, QString("Sim"));
        QCOMPARE(read_file(bot("a") / "scripts/main.lua"), std::string("me"));
        QCOMPARE(read_file(bot("b") / "scripts/main.lua"), std::string("v2"));
    }

    // The tool's own rename, copy and undo keep a bot's record with it.
    void the_record_follows_the_bot_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("rename") << "rename";
        QTest::newRow("duplicate") << "duplicate";
        QTest::newRow("delete, then undo") << "undo";
    }
    // Each command ends with a bot called "knight", so the checks at the end are the same for all
    // three. Undo starts with that name because it brings the bot back under the one it had.
    void the_record_follows_the_bot() {
        QFETCH(QString, command);
        start_with_template();
        create(command == "undo" ? "knight" : "bot");
        select({command == "undo" ? "knight" : "bot"});
        if (command != "undo") {
            DialogAnswerer answerer;
            answerer.then(DialogAnswerer::type("knight"));
            QTest::keyClick(&fixture->list(), command == "rename" ? Qt::Key_F2 : Qt::Key_D,
                            command == "rename" ? Qt::NoModifier : Qt::ControlModifier);
            QCOMPARE(answerer.seen().size(), std::size_t(1));
        } else {
            // No answer is queued, because the deletion goes ahead without asking; the folder is
            // checked to be gone right after the key press.
            QTest::keyClick(&fixture->list(), Qt::Key_Delete);
            QVERIFY(!fs::exists(bot("knight")));
            QTest::keyClick(&fixture->list(), Qt::Key_Z, Qt::ControlModifier);
        }
        QVERIFY(fs::exists(bot("knight") / "scripts/main.lua"));
        publish("scripts/main.lua", "v2");
        QCOMPARE(update({"knight"}).size(), std::size_t(1));
        // Had the record been lost, main.lua would count as unrecorded and stay "v1", as when a
        // bot is renamed outside the tool. Reaching "v2" shows that the record came along.
        QCOMPARE(read_file(bot("knight") / "scripts/main.lua"), std::string("v2"));
    }

    // A copy's record says what the original's said: an edit of the user's, or a file the tool
    // never wrote, stays the user's in the copy, whether the update comes at once or after a new
    // start.
    void a_copy_keeps_the_users_files_data() {
        QTest::addColumn<bool>("restart");
        QTest::newRow("at once") << false;
        QTest::newRow("after a new start") << true;
    }
    void a_copy_keeps_the_users_files() {
        QFETCH(bool, restart);
        start_with_template();
        create("knight");
        // Sets up two kinds of user file: main.lua, which the tool wrote and the user changed, and
        // new.lua, which the tool never wrote and the template does not have yet.
        fixture->tree.write(bot("knight") / "scripts/main.lua", "mine");
        fixture->tree.write(bot("knight") / "scripts/new.lua", "own");
        select({"knight"});
        {
            DialogAnswerer answerer;
            answerer.then(DialogAnswerer::type("copy"));
            QTest::keyClick(&fixture->list(), Qt::Key_D, Qt::ControlModifier);
            QCOMPARE(answerer.seen().size(), std::size_t(1));
        }
        QCOMPARE(read_file(bot("copy") / "scripts/main.lua"), std::string("mine"));
        if (restart) {
            // Starts the app again on the same folders, so whatever it knows of the copy must now
            // come from the disk.
            fixture->start();
        }
        publish("scripts/main.lua", "v2");
        publish("scripts/old.lua", "o2");
        publish("scripts/new.lua", "theirs");
        const std::vector<SeenDialog> seen = update({"copy"});
        QCOMPARE(seen.size(), std::size_t(1));
        // old.lua, left alone in the original, is the tool's in the copy too.
        QCOMPARE(counts(seen[0]), QString("0 1 0 0 1"));
        // This count stands outside the five that counts() reads. It is for new.lua, which the
        // template now has too, but with other content.
        QVERIFY(seen[0].text.contains("Arquivos sem registro e diferentes do modelo: 1"));
        QCOMPARE(read_file(bot("copy") / "scripts/main.lua"), std::string("mine"));
        QCOMPARE(read_file(bot("copy") / "scripts/new.lua"), std::string("own"));
        QCOMPARE(read_file(bot("copy") / "scripts/old.lua"), std::string("o2"));
    }

    // "Exportar todos", then an import on another PC (a data folder of its own): the bot comes
    // back byte for byte with what the tool wrote into it, so that there the next update merges
    // the user's edit as it would have here, instead of keeping the file as one it never wrote.
    void every_bot_moves_to_another_pc() {
        // Published before start_with_template(), because that helper also starts the app.
        publish("scripts/merge.lua", "heal = 70\na\nb\nc\nspeed = 1\n");
        start_with_template();
        create("knight");
        fixture->tree.write(bot("knight") / "scripts/merge.lua", "heal = 55\na\nb\nc\nspeed = 1\n");
        // Times to the second, as a zip keeps them, so that the tree can be compared whole.
        for (const auto& entry : fs::recursive_directory_iterator(bot("knight"))) {
            testing::set_modification(entry.path(), 1'700'000'000);
        }
        // The recursive loop visits what is inside the folder but not the folder itself, so its
        // own time is set here.
        testing::set_modification(bot("knight"), 1'700'000'000);
        const QString zip = QString::fromStdString(fixture->tree.path("todos.zip").string());
        activate();
        {
            DialogAnswerer answerer;
            answerer.then(DialogAnswerer::choose_file(zip));
            QTest::keyClick(&fixture->list(), Qt::Key_E,
                            Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier));
            QCOMPARE(answerer.seen().size(), std::size_t(1));
        }
        // Moves the bot out of the way, so the import finds its name free, and keeps it to compare
        // with.
        fs::rename(bot("knight"), fixture->tree.path("original"));
        // The new data folder has no record of any bot. What the tool knows of "knight" after this
        // can have come only from the zip.
        fixture->start([this](shell::AppServices& services) {
            services.data_folder = fixture->tree.path("other-pc");
        });
        activate();
        {
            DialogAnswerer answerer;
            // The import asks twice, first for the file and then for the bot's name.
            answerer.then(DialogAnswerer::choose_file(zip));
            answerer.then(DialogAnswerer::type("knight"));
            QTest::keyClick(&fixture->list(), Qt::Key_I, Qt::ControlModifier);
            QCOMPARE(answerer.seen().size(), std::size_t(2));
        }
        std::string difference;
        QVERIFY2(testing::same_tree(fixture->tree.path("original"), bot("knight"), &difference),
                 difference.c_str());
        publish("scripts/merge.lua", "heal = 70\na\nb\nc\nspeed = 2\n");
        const std::vector<SeenDialog> seen = update({"knight"});
        QCOMPARE(seen.size(), std::size_t(1));
        // A merge needs to know what the tool first wrote. Without that the file would be listed
        // as unrecorded, and this count would be 0.
        QCOMPARE(counts(seen[0]), QString("0 0 0 1 0"));
        QCOMPARE(read_file(bot("knight") / "scripts/merge.lua"),
                 std::string("heal = 55\na\nb\nc\nspeed = 2\n"));
    }

    // These files come from the cave library and not from the template, whose cavebot_configs
    // folder is empty. The update has to follow them back to the library.
    void cave_files_switched_on_are_recorded() {
        fixture->tree.write("caves/essenciais/a.cfg", "c1");
        fixture->tree.write("caves/essenciais/b.cfg", "b1");
        start_with_template();
        create("knight");
        select({"knight"});
        QTest::mouseClick(&fixture->button("abrir_gerenciar_caves"), Qt::LeftButton);
        auto* window = fixture->root().findChild<cave_window::CaveWindow*>("cave_window");
        QVERIFY(window != nullptr);
        QGraphicsView* view = canvas_of(*window);
        QGraphicsItem* bar = item_named(*view->scene(), "essenciais");
        QVERIFY(bar != nullptr);
        // A point 6 units inside the bar's top left corner, turned from scene into viewport
        // coordinates, because the mouse events go to the viewport.
        const QPoint end = view->mapFromScene(bar->sceneBoundingRect().topLeft() + QPointF(6, 6));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, end);
        // Released where it was pressed, so it counts as a click and not as a drag. It switches
        // the group on, which copies its files into the bot.
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, end);
        QCOMPARE(read_file(bot("knight") / "cavebot_configs/a.cfg"), std::string("c1"));

        fixture->tree.write("caves/essenciais/a.cfg", "c2");
        // The library was changed on disk behind the window, so the bar is asked to look again
        // before its tooltip is read.
        window->atualizar_visual("essenciais");
        QCOMPARE(bar->toolTip(), QString("Ativo. 2 de 2 arquivos presentes; 1 com versão nova"));
        window->close();

        const std::vector<SeenDialog> seen = update({"knight"});
        QCOMPARE(seen.size(), std::size_t(1));
        // a.cfg counts as updated because the tool recorded what it wrote when the group was
        // switched on. b.cfg did not change in the library and is not counted.
        QCOMPARE(counts(seen[0]), QString("0 1 0 0 0"));
        QCOMPARE(read_file(bot("knight") / "cavebot_configs/a.cfg"), std::string("c2"));
        QCOMPARE(read_file(bot("knight") / "cavebot_configs/b.cfg"), std::string("b1"));
    }

    void a_new_bot_is_still_an_exact_copy() {
        start_with_template();
        create("knight");
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(bot("knight"))) {
            names.push_back(fs::relative(entry.path(), bot("knight")).generic_string());
        }
        // Directory iteration has no fixed order, so the names are sorted before they are compared
        // with the list.
        std::sort(names.begin(), names.end());
        QCOMPARE(names,
                 std::vector<std::string>({"cavebot_configs", "scripts", "scripts/main.lua",
                                           "scripts/old.lua", "storage", "storage/settings.json"}));
        // The record does exist, but in the tool's own data folder. Kept inside the bot, it would
        // have shown up in the list above.
        QVERIFY(!fs::is_empty(fixture->tree.path("tool-data/bots")));
    }
};

// Supplies main() with a QApplication and runs the slots. The include after it is needed because a
// Q_OBJECT class declared in a .cpp file has its generated code compiled in the same file.
QTEST_MAIN(TestTemplateUpdate)
#include "test_template_update.moc"
