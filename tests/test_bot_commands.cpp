// The command bar: its buttons as laid out, and every command driven through the real buttons,
// their keys and the real dialogs, with the disk checked afterwards.
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "app_fixture.h"
#include "bots/template_update.h"
#include "dialog_answerer.h"
#include "widgets/long_task.h"
#include "widgets/toolkit_language.h"

using namespace morvane;
using namespace morvane::testing;
namespace fs = std::filesystem;
using Answer = DialogAnswerer::Answer;

// QTest carries data columns as QVariant values, which needs the type known to Qt's meta-type
// system. Without these declarations the rows of uninstalling_data (one Answer) and
// creation_refused_data (a list of them) would not compile. The macro has to stand at global
// scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(QList<Answer>)

namespace {

// Shared by the creation and the renaming rows, so both commands must refuse a name in the same
// words: "a\b" and "novo." when creating, "a:b" when renaming.
const QString kInvalid = QStringLiteral(
    "Nome inválido. O nome do bot não pode conter \\ / : * ? \" < > |, nem terminar com espaço "
    "ou ponto.");
// The rows that expect it use ".Morvane-import-1-0" and ".morvane-work-1", one with a capital M
// and one without, so a refusal that looked at just one spelling would fail one of them.
const QString kReserved = QStringLiteral("Nome inválido: este nome é reservado pelo programa.");

}  // namespace

// QTest runs the private slots as tests, and a slot named with "_data" at its end supplies the
// rows for the slot without it. A usual test puts files in the fixture's tree, starts the window,
// queues its answers, presses something, then compares three things: the dialogs seen, the labels
// of the list and the folders left on disk. The helpers above the slots are private but not slots,
// so QTest does not take them for tests.
class TestBotCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;

    // The answers are queued before the key goes out, because a modal dialog keeps keyClick from
    // returning until it is closed. By the time seen() is read, the whole exchange is over. Ctrl
    // is added to whatever key is given, so this serves the Ctrl shortcuts; F2, Del and F5 are
    // sent directly by their tests.
    std::vector<SeenDialog> click_key(Qt::Key key, const QList<Answer>& answers) {
        DialogAnswerer answerer;
        for (const Answer& answer : answers) {
            answerer.then(answer);
        }
        QTest::keyClick(&fixture->list(), key, Qt::ControlModifier);
        return answerer.seen();
    }
    // The same order as click_key, for a button found by its object name. With no answers given it
    // also serves to prove that a command opens nothing: the caller checks that the returned list
    // is empty. The list is returned by value, so it outlives the local answerer.
    std::vector<SeenDialog> click(const char* button, const QList<Answer>& answers = {}) {
        DialogAnswerer answerer;
        for (const Answer& answer : answers) {
            answerer.then(answer);
        }
        QTest::mouseClick(&fixture->button(button), Qt::LeftButton);
        return answerer.seen();
    }
    // The bot menu with `selected` bots, the undo's entry naming what it would undo.
    static QList<AppFixture::MenuEntry> menu_for(int selected,
                                                 const QString& undo = "Desfazer") {
        const bool one = selected == 1;
        const bool any = selected > 0;
        // The text before the tab is the entry's label and the text after it the key shown beside
        // it. The order matters too, since the tests compare whole lists.
        return {{undo + "\tCtrl+Z", true},
                {"Gerenciar Caves\tEnter", any},
                {"Abrir Pasta", one},
                {"Renomear\tF2", one},
                {"Duplicar\tCtrl+D", one},
                {"Atualizar do modelo\tCtrl+U", any},
                {"Comparar com o modelo", one},
                {"Exportar…\tCtrl+E", any},
                {"Exportar todos…\tCtrl+Shift+E", true},
                {"Importar…\tCtrl+I", true},
                {"Excluir\tDel", any}};
    }

    // The smallest template the creation tests need: two folders with one file each. It has to be
    // on disk before the creation command runs, which looks for "bot_data" before asking for a
    // name.
    void make_template() {
        fixture->tree.write("bot_data/storage/settings.json", "{}");
        fixture->tree.write("bot_data/scripts/main.lua", "-- bot");
    }
    // A failed QCOMPARE returns from the function it stands in, here the helper: the test is
    // marked as failed, but the caller's following lines still run.
    static void compare_dialog(const SeenDialog& seen, const QString& title, const QString& text) {
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.text, text);
    }

private slots:
    // QTest calls this before each test and again before each data row, so no row sees the folders
    // of another. The fixture is made but not started: a test first writes the files that the
    // window should find, then calls start() or start_with_bots().
    void init() { fixture = std::make_unique<AppFixture>(); }
    // Runs after a failed test as well, so the window and the tree are gone before the next init()
    // builds new ones.
    void cleanup() { fixture.reset(); }

    // Each rectangle is x, y, width and height within the window. The numbers are exact on purpose
    // of the comparison: moving a button by one pixel fails its row.
    void buttons_as_laid_out_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QColor>("background");
        QTest::newRow("criar") << "criar_bot"
                               << "Criar Bot" << QRect(26, 539, 97, 31) << QColor("#006400");
        QTest::newRow("excluir") << "excluir"
                                 << "Excluir Bot" << QRect(136, 539, 97, 31) << QColor("#8B0000");
        QTest::newRow("renomear") << "renomear"
                                  << "Renomear Bot" << QRect(247, 539, 97, 31) << QColor("#00008B");
        QTest::newRow("abrir") << "abrir_pasta"
                               << "Abrir Pasta" << QRect(357, 539, 84, 31) << QColor("#2F4F4F");
        QTest::newRow("desinstalar")
            << "desinstalar"
            << "Desinstalar" << QRect(136, 576, 97, 31) << QColor("#444444");
        QTest::newRow("caves") << "abrir_gerenciar_caves"
                               << "Gerenciar Caves" << QRect(26, 576, 416, 31) << QColor("#FF8C00");
        QTest::newRow("site") << "visitar_site"
                              << "Visitar Site" << QRect(156, 61, 156, 35) << QColor("#8B0000");
    }
    void buttons_as_laid_out() {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QRect, geometry);
        QFETCH(QColor, background);
        fixture->start();
        // The name travels as a QString because the column is one, while the lookup takes a C
        // string. The temporary byte array lives until the end of this full expression, long
        // enough for the call.
        QPushButton& button = fixture->button(name.toLatin1().constData());
        QCOMPARE(button.text(), label);
        QCOMPARE(button.geometry(), geometry);
        QCOMPARE(button.font().family(), QString("Arial"));
        QCOMPARE(button.font().pointSize(), 9);
        QVERIFY(button.font().bold());
        const QImage face = button.grab().toImage();
        // Three pixels in from the top left corner the face should show plain background, away
        // from the lettering in the middle, so one pixel is enough to compare the colour.
        QCOMPARE(face.pixelColor(3, 3), background);
        bool white_text = false;
        // Walks the middle row (y = 15 for a height of 31) until it meets one pure white pixel.
        // Smoothed letter edges are blends of white and the background, so the test asks for a
        // single exact match and not for a share of the row.
        for (int x = 0; x < face.width() && !white_text; ++x) {
            white_text = face.pixelColor(x, face.height() / 2) == QColor(Qt::white);
        }
        QVERIFY(white_text);
    }

    void cave_button_covers_the_uninstall_button() {
        fixture->start();
        QPushButton& uninstall = fixture->button("desinstalar");
        QPushButton& caves = fixture->button("abrir_gerenciar_caves");
        // In numbers, the cave button spans x 26 to 441 and y 576 to 606, the uninstall button x
        // 136 to 232 on the same rows. contains() accepts shared edges, which is needed here, as
        // the tops and bottoms coincide.
        QVERIFY(caves.geometry().contains(uninstall.geometry()));
        // Containment alone does not say which button lies on top. childAt returns the topmost
        // child at a point, so this settles the stacking order: a real click there lands on the
        // cave button.
        QCOMPARE(fixture->root().childAt(uninstall.geometry().center()), &caves);
        // The keyboard still reaches it: Tab from "Abrir Pasta", then Space asks the question.
        fixture->button("abrir_pasta").setFocus();
        QTest::keyClick(&fixture->root(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), &uninstall);
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::press("Não"));
        QTest::keyClick(&uninstall, Qt::Key_Space);
        QCOMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(answerer.seen()[0].title, QString("Confirmar"));
    }

    void creating_a_bot() {
        make_template();
        fixture->start();
        // One dialog in total means that a creation that succeeds adds no closing message after
        // the name question.
        const auto seen = click("criar_bot", {DialogAnswerer::type("Knight 1")});
        QCOMPARE(seen.size(), std::size_t(1));
        compare_dialog(seen[0], "Criar Bot", "Nome do Bot:");
        QCOMPARE(seen[0].prefill, QString());
        QVERIFY(seen[0].buttons.contains("OK") && seen[0].buttons.contains("Cancelar"));
        // A label is the row number, " - " and the bot's name. Tests that need the name back drop
        // the first four characters, which holds while row numbers have one digit.
        QCOMPARE(fixture->labels(), QStringList{"0 - Knight 1"});
        QVERIFY(
            testing::same_tree(fixture->tree.path("bot_data"), fixture->bot_root() / "Knight 1"));
    }

    // A command whose undo cannot be kept (a file where the undo's folder must be) is done all
    // the same, and says that it cannot be undone.
    void a_command_whose_undo_cannot_be_kept_says_so() {
        make_template();
        // Written before the start, under the fixture's own tree: a folder cannot be made where a
        // plain file of that name already stands, so storing the undo must fail while the creation
        // itself is not hindered.
        fixture->tree.write("tool-data/undo", "a file where a folder must be");
        fixture->start();
        const auto seen =
            click("criar_bot", {DialogAnswerer::type("Knight 1"), DialogAnswerer::press("OK")});
        QCOMPARE(seen.size(), std::size_t(2));
        QCOMPARE(seen[1].title, QString("Aviso"));
        // Just the fixed opening is compared, up to the parenthesis. What follows is the reason
        // for the failure, and the whole text is printed if the comparison fails.
        QVERIFY2(seen[1].text.startsWith("O comando foi feito, mas não poderá ser desfeito: não "
                                         "foi possível guardar o desfazer ("),
                 qPrintable(seen[1].text));
        QCOMPARE(fixture->labels(), QStringList{"0 - Knight 1"});
    }

    // A command that ends within half a second shows no progress; a longer one shows what it
    // does, how far it is and "Cancelar", after that delay, and a cancel leaves no bot.
    void a_long_creation_shows_its_progress_and_stops_on_cancel() {
        // The template is written here and not by make_template, so that it holds exactly 40
        // files. The label checked further down ends in "de 40", and one more file would change
        // it.
        for (int i = 0; i < 40; ++i) {
            fixture->tree.write("bot_data/scripts/f" + std::to_string(i) + ".lua", "x");
        }
        fixture->start();
        {
            // The block ends this answerer before the slow run sets up its own, so two of them are
            // not waiting for the same dialog.
            DialogAnswerer answerer;
            answerer.then(DialogAnswerer::type("fast"));
            QTest::keyClick(&fixture->list(), Qt::Key_N, Qt::ControlModifier);
            QCOMPARE(answerer.progress_boxes(), 0);
            QVERIFY(fs::exists(fixture->bot_root() / "fast/scripts/f39.lua"));
        }
        // Two hooks, one inside the other: the outer one is handed the Progress of a task as it
        // runs, and installs on it the inner one, which slows the counting down. The outer hook is
        // static and would slow the tasks of later tests too, hence the reset after the run.
        widgets::LongTask::set_seam([](Progress& progress) {
            progress.set_seam([](std::size_t) { QThread::msleep(40); });  // 40 files: 1.6 s
        });
        fixture->root().activateWindow();  // as a person does after a dialog
        QVERIFY(QTest::qWaitForWindowActive(&fixture->root()));
        QElapsedTimer clock;
        qint64 shown_after = -1;
        QString label;
        QTimer watch;
        // The key press below does not return until the command has ended, so the box has to be
        // watched from a timer, which the event loop of the open dialogs keeps firing.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The name dialog is modal as well, but the cast gives null for it. Visibility is
            // checked separately because a QProgressDialog can exist for a while before it is
            // shown. Setting shown_after at once makes later ticks do nothing, so "Cancelar" is
            // pressed a single time.
            auto* box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (box != nullptr && box->isVisible() && shown_after < 0) {
                shown_after = clock.elapsed();
                QTest::qWait(200);  // long enough to have counted some files
                label = box->labelText();
                QPushButton* cancel = box->findChild<QPushButton*>();
                QVERIFY(cancel != nullptr);
                QCOMPARE(cancel->text(), QString("Cancelar"));
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });
        watch.start(10);
        DialogAnswerer answerer;
        // The clock starts when the name is about to be typed and not at the key press, so the
        // time spent opening the name dialog is not counted as delay. type("slow") builds an
        // ordinary answer, which is then called on the spot.
        answerer.then([&](QWidget* dialog) {
            clock.start();
            DialogAnswerer::type("slow")(dialog);
        });
        QTest::keyClick(&fixture->list(), Qt::Key_N, Qt::ControlModifier);
        widgets::LongTask::set_seam({});
        // The lower bound leaves 50 ms of slack under the delay. If the box was never seen,
        // shown_after is still -1 and fails here too, with the number printed.
        QVERIFY2(shown_after >= widgets::LongTask::kDelayMs - 50,
                 qPrintable(QString::number(shown_after)));
        // The label has the task's text on its first line and the count on its second. How many
        // files are done when it is read varies from run to run, so just the beginning and the
        // total are compared.
        QVERIFY2(label.startsWith("Criando o bot…\n") && label.endsWith(" de 40"),
                 qPrintable(label));
        // The cancel comes in the middle of copying, so some files had been made by then. The
        // folder's absence shows that the partial copy was taken away, while "fast", finished
        // earlier, stays in the list.
        QVERIFY(!fs::exists(fixture->bot_root() / "slow"));
        QCOMPARE(answerer.seen().size(), std::size_t(1));  // and no box afterwards
        QCOMPARE(fixture->labels(), QStringList{"0 - fast"});
    }

    // A question a long command asks comes up alone: the progress box, modal and made first,
    // would cover it and take its keys. The box steps aside while it is asked and comes back.
    void a_question_takes_the_progress_box_place() {
        // This test and the next drive LongTask directly over a bare window, without a bot
        // command, so that the work itself can look at the box at chosen moments.
        QWidget window;
        window.show();
        // Called from the work, which runs off the window's thread, while widgets may be touched
        // on that thread alone. The check is therefore sent to the application object, and the
        // blocking connection holds the caller until it has run, so the local flag is alive while
        // it is written and ready when it is returned.
        const auto box_shown = [&] {
            bool shown = false;
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    for (const QProgressDialog* box : window.findChildren<QProgressDialog*>()) {
                        shown = shown || box->isVisible();
                    }
                },
                Qt::BlockingQueuedConnection);
            return shown;
        };
        bool before = false;
        bool during = false;
        bool after = false;
        widgets::LongTask::run(&window, QStringLiteral("Trabalhando…"), [&](Progress&) {
            // Sleeps 300 ms beyond the delay after which a box is shown, so that the box is up
            // before the question is asked. The later check that it was hidden would prove nothing
            // if it had not appeared at all.
            QThread::msleep(widgets::LongTask::kDelayMs + 300);
            before = box_shown();
            widgets::LongTask::ask_on_window([&] {
                // The box is read directly here and not through box_shown: the question runs on
                // the window's thread, and a blocking call from that thread to itself would wait
                // for ever.
                for (const QProgressDialog* box : window.findChildren<QProgressDialog*>()) {
                    during = during || box->isVisible();
                }
                return true;
            });
            // The box comes back through the window's event loop, so the work gives it 100 ms
            // before looking again.
            QThread::msleep(100);
            after = box_shown();
            return 0;
        });
        QVERIFY(before);
        QVERIFY(!during);
        QVERIFY(after);
    }

    // Cancelled, a command still has to stop between files and take away what it half made: the
    // box stays up until then, saying "Cancelando…" with its button taken, and is gone once the
    // command has ended.
    void a_cancelled_command_says_so_until_it_has_stopped() {
        QWidget window;
        window.show();
        // Touches widgets without any hand-over, so it may be called on the window's thread alone,
        // as the timer, the queued check and the last line of the test do. The cast on the final
        // return gives both returns one type; a bare nullptr would make the deduced return types
        // differ.
        const auto visible_box = [&] {
            for (QProgressDialog* box : window.findChildren<QProgressDialog*>()) {
                if (box->isVisible()) {
                    return box;
                }
            }
            return static_cast<QProgressDialog*>(nullptr);
        };
        bool pressed = false;
        QTimer press;
        // The work runs on its own thread, which leaves the window's event loop free to fire this
        // timer. The flag is set before the click, so later ticks do not press the button again
        // while the box is still up.
        QObject::connect(&press, &QTimer::timeout, [&] {
            if (QProgressDialog* box = visible_box(); box != nullptr && !pressed) {
                pressed = true;
                QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
            }
        });
        press.start(10);
        bool stopped = false;
        bool button_taken = false;
        // Stays as it is if the check finds no visible box, so a box that closed too early shows
        // up in the failure message as "no box".
        QString label = QStringLiteral("no box");
        widgets::LongTask::run(&window, QStringLiteral("Trabalhando…"), [&](Progress& progress) {
            // Polls for the cancel in steps of 10 ms, at most 500 of them. The limit ends the test
            // after about five seconds if the press never reaches the task, instead of letting it
            // hang.
            for (int waited = 0; waited < 5000 && !progress.stopped(); waited += 10) {
                QThread::msleep(10);
            }
            // Read again after the loop, because the loop also ends on its time limit; this tells
            // a real cancel from a wait that ran out.
            stopped = progress.stopped();
            QThread::msleep(200);  // what was half made is taken away
            // Looks at the box 200 ms after the cancel was noticed, while the work has not yet
            // returned. A box that closed on the click itself would be gone by now.
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    if (const QProgressDialog* box = visible_box()) {
                        label = box->labelText();
                        button_taken = !box->findChild<QPushButton*>()->isEnabled();
                    }
                },
                Qt::BlockingQueuedConnection);
            return 0;
        });
        QVERIFY(stopped);
        QCOMPARE(label, QString("Trabalhando…\nCancelando…"));
        QVERIFY(button_taken);
        // Back on the window's thread with run() returned: the box that was still up a moment ago
        // must not outlast the work.
        QVERIFY(visible_box() == nullptr);
    }

    // A command that fails unexpectedly says so in a box, naming itself and the reason, besides
    // the line on standard error.
    void an_unexpected_failure_is_said_in_a_box() {
        make_template();
        fixture->start();
        // The hook throws from inside the file counting, so the exception starts in the middle of
        // the copy and not in code that expects to report a failure. Its text is what both
        // messages below must repeat.
        widgets::LongTask::set_seam([](Progress& progress) {
            progress.set_seam([](std::size_t) { throw std::runtime_error("disco em chamas"); });
        });
        // Has to exist before the click, since it collects what is written to std::cerr during its
        // lifetime.
        const StreamCapture err(std::cerr);
        const auto seen =
            click("criar_bot", {DialogAnswerer::type("knight"), DialogAnswerer::press("OK")});
        widgets::LongTask::set_seam({});
        QCOMPARE(seen.size(), std::size_t(2));
        // The two messages name the command differently: the box uses the button's label, "Criar
        // Bot", and the error stream its object name, "criar_bot".
        compare_dialog(seen[1], "Erro", "O comando \"Criar Bot\" falhou: disco em chamas");
        QCOMPARE(err.text(), std::string("criar_bot: disco em chamas\n"));
    }

    // The answers column holds what is done up to the refusal. The "OK" that closes the error box
    // is not listed in the rows; the test adds it wherever an error is expected.
    void creation_refused_data() {
        QTest::addColumn<QString>("setup");  // template, no-template, fifo
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QString>("error");  // empty when nothing is shown
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("cancelled") << "template" << QList<Answer>{DialogAnswerer::press("Cancelar")}
                                   << QString() << QStringList{"0 - taken"};
        // An empty name ends the command as quietly as a cancel does: no error box, nothing
        // created.
        QTest::newRow("empty") << "template" << QList<Answer>{DialogAnswerer::type("")} << QString()
                               << QStringList{"0 - taken"};
        QTest::newRow("taken") << "template" << QList<Answer>{DialogAnswerer::type("taken")}
                               << "Já existe um bot com esse nome!" << QStringList{"0 - taken"};
        // The template is looked for before a name is asked, for nothing.
        QTest::newRow("missing template, before the name")
            << "no-template" << QList<Answer>{} << "A pasta 'bot_data' não foi encontrada."
            << QStringList{"0 - taken"};
        QTest::newRow("invalid name") << "template" << QList<Answer>{DialogAnswerer::type("a\\b")}
                                      << kInvalid << QStringList{"0 - taken"};
        QTest::newRow("name ending in a dot")
            << "template" << QList<Answer>{DialogAnswerer::type("novo.")} << kInvalid
            << QStringList{"0 - taken"};
        QTest::newRow("a name the tool keeps for itself")
            << "template" << QList<Answer>{DialogAnswerer::type(".Morvane-import-1-0")} << kReserved
            << QStringList{"0 - taken"};
        // The system's reason is built with strerror and not written out, so the expected text
        // follows the wording and language of the machine that runs the test.
        QTest::newRow("failed copy")
            << "fifo" << QList<Answer>{DialogAnswerer::type("novo")}
            << "Não foi possível criar o bot: 'scripts/pipe' de 'bot_data' não foi copiado.\n" +
                   QString::fromLocal8Bit(std::strerror(EOPNOTSUPP)) + "\nNada foi criado."
            << QStringList{"0 - taken"};
    }
    void creation_refused() {
        QFETCH(QString, setup);
        QFETCH(QList<Answer>, answers);
        QFETCH(QString, error);
        QFETCH(QStringList, labels);
        if (setup != "no-template") {
            make_template();
        }
        // The pipe is added to a complete template, so there are ordinary files that can be copied
        // beside one entry that cannot. The checks at the end then show that nothing of a partial
        // copy remains.
        if (setup == "fifo") {
            fixture->tree.fifo("bot_data/scripts/pipe");
        }
        fixture->start_with_bots({"taken"});
        QList<Answer> all = answers;
        if (!error.isEmpty()) {
            all.append(DialogAnswerer::press("OK"));
        }
        const auto seen = click("criar_bot", all);
        // Also the index of the error box, since the questions come first. For "taken" one answer
        // makes the error seen[1]; for the missing template no question is asked and the error is
        // seen[0]; for "cancelled" there is one dialog and no error to look at.
        const std::size_t asked = static_cast<std::size_t>(answers.size());
        QCOMPARE(seen.size(), asked + (error.isEmpty() ? 0 : 1));
        if (!error.isEmpty()) {
            compare_dialog(seen[asked], "Erro", error);
            QCOMPARE(seen[asked].buttons, QStringList{"OK"});
        }
        QCOMPARE(fixture->labels(), labels);
        // Nothing was made for a refused name, in the root or beside it.
        std::vector<std::string> expected;
        // Turns the expected labels into folder names, "0 - taken" into "taken", so one column
        // serves for both the list and the disk.
        for (const QString& label : labels) {
            expected.push_back(label.mid(4).toStdString());
        }
        QCOMPARE(entry_names(fixture->bot_root()), expected);
        QCOMPARE(entry_names(fixture->bot_root().parent_path()), std::vector<std::string>{"bot"});
    }

    // Rows 0, 2 and 3 leave a gap, so a deletion that took the whole range from first to last
    // would lose "b" too. The survivor moves up from row 1 and is numbered 0.
    void deleting_three_selected_bots_asks_nothing() {
        fixture->start_with_bots({"a", "b", "c", "d"});
        fixture->click_row(0);
        fixture->click_row(2, Qt::ControlModifier);
        fixture->click_row(3, Qt::ControlModifier);
        QCOMPARE(click("excluir").size(), std::size_t(0));
        QCOMPARE(fixture->labels(), QStringList{"0 - b"});
        QCOMPARE(entry_names(fixture->bot_root()), std::vector<std::string>{"b"});
    }

    // The toolkit's own texts, as the program loads them: the name field's menu in Portuguese.
    void the_name_field_menu_speaks_portuguese() {
        // The translation has to be in place before the menu is made, because the actions take
        // their texts at that moment.
        QVERIFY(widgets::use_portuguese_toolkit_texts(*QCoreApplication::instance()));
        make_template();
        fixture->start();
        QStringList actions;
        DialogAnswerer answerer;
        // An answer can be any function that gets the dialog. This one inspects it while it is
        // open and then has to close it, or the mouse click below would not return.
        answerer.then([&](QWidget* dialog) {
            auto* field = dialog->findChild<QLineEdit*>();
            QVERIFY(field != nullptr);
            // createStandardContextMenu hands the menu over to its caller, so the unique_ptr frees
            // it when the answer ends.
            const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
            for (const QAction* action : menu->actions()) {
                if (!action->isSeparator()) {
                    // Keeps the part before the tab and drops the key shown beside it, so the
                    // expected list holds labels alone, with the ampersands that mark their access
                    // keys.
                    actions.append(action->text().section(QLatin1Char('\t'), 0, 0));
                }
            }
            dialog->close();
        });
        QTest::mouseClick(&fixture->button("criar_bot"), Qt::LeftButton);
        QCOMPARE(actions, QStringList({"&Desfazer", "&Refazer", "Recor&tar", "&Copiar", "C&olar",
                                       "Excluir", "Selecionar tudo"}));
    }

    // The bot menu reads nothing of the bots to draw itself: on a bot of 2,000 files just made,
    // no bot is planned against the template on the window's thread.
    void the_bot_menu_plans_nothing() {
        for (int i = 0; i < 2000; ++i) {
            fixture->tree.write(fs::path("bot_data/scripts") / ("f" + std::to_string(i) + ".lua"),
                                "-- " + std::to_string(i));
        }
        fixture->tree.folder("bot_data/cavebot_configs");
        fixture->start();
        click("criar_bot", {DialogAnswerer::type("knight")});
        QTRY_COMPARE(fixture->labels(), QStringList{"0 - knight"});
        int on_the_window = 0;
        // Set after the creation, so plans made by that command are not counted. The comparison
        // adds 1 for a plan on the window's thread and 0 for one elsewhere: planning in the
        // background is allowed by this test.
        bots::on_each_plan([&] { on_the_window += QThread::currentThread() == qApp->thread(); });
        fixture->click_row(0);
        const QList<AppFixture::MenuEntry> entries =
            fixture->use_menu([&] { fixture->right_click_row(0); });
        // The hook refers to a local counter, so it is removed before the test ends.
        bots::on_each_plan({});
        // The creation is the last command done, so the undo entry carries its name and the number
        // of bots.
        QCOMPARE(entries, menu_for(1, "Desfazer: Criar Bot (1 bot)"));
        QCOMPARE(on_the_window, 0);
    }

    // Enter on several bots opens one caves window for them, as the menu's "Gerenciar Caves —
    // Enter" says.
    void enter_on_several_bots_opens_their_caves() {
        fixture->tree.write("caves/essenciais/a.cfg", "cave");
        fixture->start_with_bots({"a", "b", "c"});
        fixture->click_row(0);
        fixture->click_row(2, Qt::ControlModifier);
        fixture->list().setFocus();
        QTest::keyClick(&fixture->list(), Qt::Key_Return);
        // The window is looked for by object name among the children of the main one. Its count is
        // checked before front() is used, which needs a list that is not empty.
        const QList<QWidget*> windows = fixture->root().findChildren<QWidget*>("cave_window");
        QCOMPARE(windows.size(), qsizetype(1));
        QCOMPARE(windows.front()->windowTitle(), QString("Caves de 2 bots"));
    }

    // Right click: the line under the pointer is selected first unless it is part of the
    // selection; entries for one bot are off for two.
    void the_context_menu_by_right_click() {
        fixture->start_with_bots({"a", "b", "c"});
        // use_menu takes the gesture that opens the menu as a function and returns the entries
        // found. The steps then build on each other: row 1 alone, Ctrl+click adds row 2, a right
        // click on row 2 keeps both, and one on row 0, outside the selection, replaces them with
        // row 0.
        QCOMPARE(fixture->use_menu([&] { fixture->right_click_row(1); }), menu_for(1));
        QCOMPARE(fixture->list_view().selected_rows(), QList<int>{1});
        fixture->click_row(2, Qt::ControlModifier);
        QCOMPARE(fixture->use_menu([&] { fixture->right_click_row(2); }), menu_for(2));
        QCOMPARE(fixture->list_view().selected_rows(), QList<int>({1, 2}));
        QCOMPARE(fixture->use_menu([&] { fixture->right_click_row(0); }), menu_for(1));
        QCOMPARE(fixture->list_view().selected_rows(), QList<int>{0});
    }

    // The menu key (which the system turns into a context menu event) and Shift+F10.
    void the_context_menu_by_keyboard() {
        fixture->start_with_bots({"a", "b"});
        fixture->click_row(0);
        QCOMPARE(fixture->use_menu([&] {
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(),
                                    fixture->list().mapToGlobal(QPoint()));
            QApplication::sendEvent(&fixture->list(), &event);
        }),
                 menu_for(1));
        // Shift+F10 is the window's key: it reaches it once the window is active again after
        // the menu, which happens a moment later (seen missed under load).
        fixture->root().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fixture->root()));
        QCOMPARE(fixture->use_menu(
                     [&] { QTest::keyClick(&fixture->list(), Qt::Key_F10, Qt::ShiftModifier); }),
                 menu_for(1));
        fixture->click_row(0, Qt::ControlModifier);  // deselects the only line
        fixture->root().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fixture->root()));
        // Opened by key, the menu has no line under a pointer to select first, so an empty
        // selection stays empty and the entries for bots are off.
        QCOMPARE(fixture->use_menu(
                     [&] { QTest::keyClick(&fixture->list(), Qt::Key_F10, Qt::ShiftModifier); }),
                 menu_for(0));
    }

    // An entry runs the same command as its key: here the copy, through its dialog.
    void duplicating_from_the_menu_and_by_key_data() {
        QTest::addColumn<bool>("from_menu");
        QTest::newRow("menu") << true;
        QTest::newRow("Ctrl+D") << false;
    }
    void duplicating_from_the_menu_and_by_key() {
        QFETCH(bool, from_menu);
        // Content unlike any template, so that the duplicate can be recognised as a copy of this
        // bot and not as a newly created one.
        fixture->tree.write(fixture->bot_root() / "knight/storage/settings.json", "{\"mine\": 1}");
        // Takes the first name the command would offer, so that the offer has to move on to
        // "knight (cópia 2)".
        fixture->make_bot("knight (cópia)");
        fixture->start();
        fixture->click_row(0);
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::press("OK"));  // takes the offered name
        if (from_menu) {
            fixture->use_menu([&] { fixture->right_click_row(0); }, "Duplicar");
        } else {
            QTest::keyClick(&fixture->list(), Qt::Key_D, Qt::ControlModifier);
        }
        QCOMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(answerer.seen()[0].title, QString("Duplicar Bot"));
        QCOMPARE(answerer.seen()[0].text, QString("Nome do novo bot:"));
        QCOMPARE(answerer.seen()[0].prefill, QString("knight (cópia 2)"));
        // The new copy goes between the two: the names first differ after "knight (cópia", where
        // one has a space and the other a closing parenthesis.
        QCOMPARE(fixture->labels(),
                 QStringList({"0 - knight", "1 - knight (cópia 2)", "2 - knight (cópia)"}));
        QCOMPARE(read_file(fixture->bot_root() / "knight (cópia 2)/storage/settings.json"),
                 std::string("{\"mine\": 1}"));
    }

    void duplicating_onto_a_taken_name_touches_nothing() {
        fixture->start_with_bots({"a", "b"});
        fixture->tree.write(fixture->bot_root() / "b/own.txt", "b's own");
        fixture->click_row(0);
        const auto seen =
            click_key(Qt::Key_D, {DialogAnswerer::type("b"), DialogAnswerer::press("OK")});
        QCOMPARE(seen.size(), std::size_t(2));
        compare_dialog(seen[1], "Erro", "Já existe um bot com esse nome!");
        // The bots the fixture makes come with a "cavebot_configs" folder. Finding just that and
        // the bot's own file shows that "b" was neither replaced nor mixed with files of "a".
        QCOMPARE(entry_names(fixture->bot_root() / "b"),
                 std::vector<std::string>({"cavebot_configs", "own.txt"}));
    }

    void command_buttons_name_their_keys() {
        fixture->start();
        QCOMPARE(fixture->button("excluir").toolTip(),
                 QString("Excluir os bots selecionados (Del). Ctrl+Z desfaz."));
        QVERIFY(fixture->button("criar_bot").toolTip().contains("(Ctrl+N)"));
        QVERIFY(fixture->button("renomear").toolTip().contains("(F2)"));
        QVERIFY(fixture->button("abrir_gerenciar_caves").toolTip().contains("(Enter)"));
        // Covered on screen by the cave button, the uninstall button is found by keyboard and by
        // a screen reader, which must hear what it does before Space.
        auto& desinstalar = fixture->button("desinstalar");
        QCOMPARE(desinstalar.accessibleName(), QString("Desinstalar"));
        QCOMPARE(desinstalar.accessibleDescription(), desinstalar.toolTip());
        QVERIFY(!desinstalar.toolTip().isEmpty());
    }

    void creation_that_cannot_make_the_folder_shows_the_reason() {
        make_template();
        fixture->start();
        // 256 letters is one more than the 255 bytes that common Linux file systems allow in a
        // name. The characters are all valid, so the name passes the command's own check and it is
        // the system that refuses the folder, with ENAMETOOLONG.
        const QString too_long(256, QLatin1Char('n'));
        const auto seen =
            click("criar_bot", {DialogAnswerer::type(too_long), DialogAnswerer::press("OK")});
        QCOMPARE(seen.size(), std::size_t(2));
        compare_dialog(seen[1], "Erro",
                       "Não foi possível criar o bot.\n" +
                           QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)) +
                           "\nNada foi criado.");
        QCOMPARE(fixture->labels(), QStringList());
    }

    void deletion_that_leaves_bots_names_them_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("excluir") << "excluir"
                                 << "Não foi possível excluir completamente:\nlinked"
                                 << QStringList{"0 - linked"};
        // Here "gone" alone is selected, so it is deleted without a message and the link is left
        // because nobody asked for it. In the row above both are selected and the link is what the
        // error names.
        QTest::newRow("nothing left") << "excluir" << QString() << QStringList{"0 - linked"};
        // Uninstalling removes a linked bot as a link; a bot root that is a link stays whole.
        QTest::newRow("desinstalar") << "desinstalar"
                                     << "Não foi possível excluir completamente:\ngone\nlinked"
                                     << QStringList{"0 - gone", "1 - linked"};
    }
    void deletion_that_leaves_bots_names_them() {
        QFETCH(QString, button);
        QFETCH(QString, error);
        QFETCH(QStringList, labels);
        // A bot that is a link to a folder elsewhere is never deleted.
        if (button == "desinstalar") {
            // The bot root itself becomes a link before any bot is made, so "gone" and "linked"
            // are created through it, inside "real_root".
            fixture->tree.folder("real_root");
            fixture->tree.link(fixture->bot_root(), fixture->tree.path("real_root"));
        }
        fixture->tree.link(fixture->bot_root() / "linked", fixture->tree.folder("elsewhere"));
        fixture->start_with_bots({"gone"});
        QCOMPARE(fixture->labels(), QStringList({"0 - gone", "1 - linked"}));
        QList<Answer> answers;
        if (button == "desinstalar") {
            answers.append(DialogAnswerer::press("Sim"));
        } else {
            fixture->click_row(0);
            if (!error.isEmpty()) {
                fixture->click_row(1, Qt::ControlModifier);
            }
        }
        if (!error.isEmpty()) {
            answers.append(DialogAnswerer::press("OK"));
        }
        const auto seen = click(button.toLatin1().constData(), answers);
        // One box for the uninstall question and one for the error, where each applies: two for
        // "desinstalar", one for "excluir" with both bots, none for "nothing left". Where there is
        // an error it comes last, which is why it is read with back().
        const std::size_t boxes = (button == "desinstalar" ? 1 : 0) + (error.isEmpty() ? 0 : 1);
        QCOMPARE(seen.size(), boxes);
        if (!error.isEmpty()) {
            compare_dialog(seen.back(), "Erro", error);
        }
        QCOMPARE(fixture->labels(), labels);
        // The folder behind the link must survive in each row: a deletion that followed the link
        // would take away something outside the bot root.
        QVERIFY(fs::is_directory(fixture->tree.path("elsewhere")));
    }

    // Two folders whose labels read alike ("bad" and a byte that is no text; "bad" and U+FFFD):
    // each line's command acts on its own folder.
    void each_line_acts_on_its_own_folder() {
        // The byte 0xFF cannot occur in valid UTF-8 and is shown as U+FFFD, while EF BF BD is the
        // proper encoding of U+FFFD itself. The labels are equal, but the names on disk are not.
        // The slash after each escape ends it, as it is no hexadecimal digit.
        fixture->tree.write(fixture->bot_root() / "bad\xff/cavebot_configs/own.txt", "raw");
        fixture->tree.write(fixture->bot_root() / "bad\xef\xbf\xbd/cavebot_configs/own.txt",
                            "replacement");
        fixture->tree.write("caves/essenciais/a.cfg", "cave");
        fixture->start();
        QCOMPARE(fixture->labels(), QStringList({"0 - bad\uFFFD", "1 - bad\uFFFD"}));
        // Both lines read the same; the order between them is the code points' (U+FFFD itself
        // against the byte shown as U+FFFD), so find the raw one by selecting.
        fixture->click_row(0);
        // The selected names are the bytes on disk and not the text shown, so they can tell the
        // two lines apart: if row 0 is not the raw one, row 1 is.
        const int raw_row = fixture->list_view().selected_names().front() == "bad\xff" ? 0 : 1;
        fixture->click_row(raw_row);
        QCOMPARE(click("abrir_pasta").size(), std::size_t(0));
        QCOMPARE(fixture->opened_folders, std::vector<fs::path>{fixture->bot_root() / "bad\xff"});
        QTest::mouseClick(&fixture->button("abrir_gerenciar_caves"), Qt::LeftButton);
        auto* window = fixture->root().findChild<QWidget*>("cave_window");
        QVERIFY(window != nullptr);
        QCOMPARE(window->windowTitle(), QString("Caves de bad\uFFFD"));
        window->close();
        fixture->click_row(raw_row);
        QCOMPARE(click("excluir").size(), std::size_t(0));
        QVERIFY(!fs::exists(fixture->bot_root() / "bad\xff"));
        // The twin with the same label is read after the deletion, to show that the command went
        // by the folder name and not by the text of the line.
        QCOMPARE(read_file(fixture->bot_root() / "bad\xef\xbf\xbd/cavebot_configs/own.txt"),
                 std::string("replacement"));
        QCOMPARE(fixture->labels(), QStringList{"0 - bad\uFFFD"});
    }

    void renaming_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("done") << "novo" << QString() << QStringList{"0 - novo", "1 - z"};
        // Typing the bot's present name is not reported as a name already in use: the command ends
        // without an error and the list stays the same.
        QTest::newRow("unchanged") << "old" << QString() << QStringList{"0 - old", "1 - z"};
        QTest::newRow("cancelled") << QString() << QString() << QStringList{"0 - old", "1 - z"};
        QTest::newRow("existing name")
            << "z"
            << "Já existe um bot com esse nome!" << QStringList{"0 - old", "1 - z"};
        QTest::newRow("invalid name") << "a:b" << kInvalid << QStringList{"0 - old", "1 - z"};
        QTest::newRow("a name the tool keeps for itself")
            << ".morvane-work-1" << kReserved << QStringList{"0 - old", "1 - z"};
    }
    void renaming() {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(QStringList, labels);
        fixture->start_with_bots({"old", "z"});
        fixture->tree.write(fixture->bot_root() / "old/keep.txt", "kept");
        fixture->click_row(0);
        // A null string, as in the "cancelled" row, stands for pressing "Cancelar". An empty but
        // not null string would instead be typed into the field, so the two must not be confused
        // when adding rows.
        const Answer first =
            typed.isNull() ? DialogAnswerer::press("Cancelar") : DialogAnswerer::type(typed);
        QList<Answer> answers = {first};
        if (!error.isEmpty()) {
            answers.append(DialogAnswerer::press("OK"));
        }
        const auto seen = click("renomear", answers);
        compare_dialog(seen[0], "Renomear", "Novo nome:");
        QCOMPARE(seen[0].prefill, QString("old"));
        QCOMPARE(seen.size(), std::size_t(error.isEmpty() ? 1 : 2));
        if (!error.isEmpty()) {
            compare_dialog(seen[1], "Erro", error);
        }
        QCOMPARE(fixture->labels(), labels);
        // Row 0 of the expected labels names the folder the bot should now have: "novo" after a
        // rename that worked, "old" in the other rows. The file must be found there with its
        // content, so the folder was moved and not made anew.
        const QString kept_in = labels[0].mid(4);
        QCOMPARE(read_file(fixture->bot_root() / kept_in.toStdString() / "keep.txt"),
                 std::string("kept"));
    }

    void refused_rename_shows_the_reason() {
        fixture->start_with_bots({"old"});
        fixture->click_row(0);
        // The folder is removed behind the window's back after its line was selected. The command
        // still has a bot to work on, the name is valid, and the failure comes from the file
        // system.
        fs::remove_all(fixture->bot_root() / "old");
        const auto seen =
            click("renomear", {DialogAnswerer::type("novo"), DialogAnswerer::press("OK")});
        QCOMPARE(seen.size(), std::size_t(2));
        QCOMPARE(seen[1].title, QString("Erro"));
        QVERIFY(seen[1].text.startsWith("Não foi possível renomear o bot.\n"));
        // The reason's wording depends on the system, so the test asks only that some text follows
        // the fixed first line.
        QVERIFY(seen[1].text.size() > QString("Não foi possível renomear o bot.\n").size());
        QCOMPARE(fixture->labels(), QStringList{"0 - old"});  // not refreshed
    }

    // Each command that works on selected bots warns, touching nothing, when the selection does
    // not fit it: none selected, and (but for deletion) two.
    void selection_warnings_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("two_warn");
        QTest::newRow("excluir") << "excluir"
                                 << "Selecione ao menos um bot." << false;
        QTest::newRow("renomear") << "renomear"
                                  << "Selecione apenas um bot." << true;
        QTest::newRow("abrir_pasta") << "abrir_pasta"
                                     << "Selecione um único bot para abrir." << true;
        QTest::newRow("caves") << "abrir_gerenciar_caves"
                               << "Selecione um único bot." << true;
    }
    void selection_warnings() {
        QFETCH(QString, button);
        QFETCH(QString, warning);
        QFETCH(bool, two_warn);
        fixture->start_with_bots({"a", "b"});
        // Runs first with nothing selected, then, where two bots do not fit the command either,
        // with both rows selected. "excluir" gets the first round alone, since two selected bots
        // are a valid choice for it and would be deleted.
        for (const bool two : two_warn ? QList<bool>{false, true} : QList<bool>{false}) {
            if (two) {
                fixture->click_row(0);
                fixture->click_row(1, Qt::ControlModifier);
            }
            const auto seen = click(button.toLatin1().constData(), {DialogAnswerer::press("OK")});
            QCOMPARE(seen.size(), std::size_t(1));
            compare_dialog(seen[0], "Aviso", warning);
        }
        QCOMPARE(fixture->labels(), QStringList({"0 - a", "1 - b"}));
        // Beyond the unchanged list, no folder was handed to the file browser and no caves window
        // was opened by a command that had warned.
        QVERIFY(fixture->opened_folders.empty());
        QVERIFY(fixture->root().findChildren<QWidget*>("cave_window").isEmpty());
    }

    void opening_a_folder() {
        // The name "a - b" contains the separator of the labels, giving "0 - a - b". A command
        // that took the folder from the last " - " of the line would open "b".
        fixture->start_with_bots({"a - b", "gone"});
        fixture->click_row(0);
        QCOMPARE(click("abrir_pasta").size(), std::size_t(0));
        QCOMPARE(fixture->opened_folders, std::vector<fs::path>{fixture->bot_root() / "a - b"});
        fixture->click_row(1);
        fs::remove_all(fixture->bot_root() / "gone");
        // A folder that has disappeared is passed over without a dialog, and the count of opened
        // folders stays at the one from the first bot.
        QCOMPARE(click("abrir_pasta").size(), std::size_t(0));
        QCOMPARE(fixture->opened_folders.size(), std::size_t(1));
        QCOMPARE(fixture->labels(), QStringList({"0 - a - b", "1 - gone"}));  // not refreshed
    }

    void uninstalling_data() {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QStringList>("labels");
        // Sends the key to the dialog itself and not to one of its buttons, so the rows test which
        // button Enter and Escape stand for.
        const auto press_key = [](Qt::Key key) {
            return Answer([key](QWidget* dialog) { QTest::keyClick(dialog, key); });
        };
        QTest::newRow("yes") << DialogAnswerer::press("Sim") << QStringList();
        QTest::newRow("no") << DialogAnswerer::press("Não") << QStringList({"0 - a", "1 - b"});
        QTest::newRow("enter is yes") << press_key(Qt::Key_Return) << QStringList();
        QTest::newRow("escape is no")
            << press_key(Qt::Key_Escape) << QStringList({"0 - a", "1 - b"});
    }
    void uninstalling() {
        QFETCH(Answer, answer);
        QFETCH(QStringList, labels);
        fixture->start_with_bots({"a", "b"});
        // The cave button lies over this one, but QTest delivers the mouse event to the widget it
        // is given, whatever covers it on screen.
        const auto seen = click("desinstalar", {answer});
        QCOMPARE(seen.size(), std::size_t(1));
        compare_dialog(seen[0], "Confirmar", "Deseja desinstalar TODOS os bots?");
        QCOMPARE(seen[0].buttons, QStringList({"Sim", "Não"}));
        QCOMPARE(fixture->labels(), labels);
        // Uninstalling empties the bot root but keeps the folder itself, and the count below is 0
        // after a yes and 2 after a no.
        QVERIFY(fs::is_directory(fixture->bot_root()));
        QCOMPARE(entry_names(fixture->bot_root()).size(), std::size_t(labels.size()));
    }

    void keys_run_the_commands_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("title");  // of the dialog the command opens
        QTest::newRow("Ctrl+N creates")
            << int(Qt::Key_N) << int(Qt::ControlModifier) << "Criar Bot";
        QTest::newRow("F2 renames") << int(Qt::Key_F2) << 0 << "Renomear";
    }

    void keys_run_the_commands() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, title);
        // The template has to be there for the Ctrl+N row: creation looks for it before asking for
        // a name, so without it an error box would come up in place of "Criar Bot". The selected
        // row is for F2, which needs exactly one bot.
        make_template();
        fixture->start_with_bots({"a"});
        fixture->click_row(0);
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::press("Cancelar"));
        // Sent to the window and not to the list, so the keys must work as shortcuts of the whole
        // window. The dialog count is polled, as the command need not have finished when the key
        // press returns.
        QTest::keyClick(fixture->list().window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(answerer.seen()[0].title, title);
    }

    void delete_key_deletes_and_ctrl_a_selects_every_line() {
        fixture->start_with_bots({"a", "b", "c"});
        fixture->list().setFocus();
        QTest::keyClick(&fixture->list(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(fixture->list_view().selected_rows(), QList<int>({0, 1, 2}));
        // No answerer is set up, because deletion asks nothing; the empty list and the empty
        // folder are the result checked.
        QTest::keyClick(&fixture->list(), Qt::Key_Delete);
        QCOMPARE(fixture->labels(), QStringList());
        QVERIFY(entry_names(fixture->bot_root()).empty());
    }

    // Ctrl+F narrows the list to the bots whose names hold what is typed, accents and case
    // aside, their numbers unchanged; a command acts on the selected bots shown; Escape shows
    // every bot again, the window's layout never moved.
    void ctrl_f_narrows_the_list_and_a_command_acts_on_what_it_shows() {
        fixture->start_with_bots({"Zeta", "Bravo", "acampamento", "Ação", "Macaco"});
        // Labels are read by row number and hidden rows skipped, so each line keeps the number it
        // has in the full list. Sorted, the five bots are 0 acampamento, 1 Ação, 2 Bravo, 3 Macaco
        // and 4 Zeta.
        const auto shown = [this] {
            QStringList lines;
            for (int row = 0; row < fixture->list_view().count(); ++row) {
                if (!fixture->list().isRowHidden(row)) {
                    lines.append(fixture->labels().at(row));
                }
            }
            return lines;
        };
        const QRect list_at = fixture->list().geometry();
        fixture->list().setFocus();
        QTest::keyClick(&fixture->list(), Qt::Key_F, Qt::ControlModifier);
        auto* field = fixture->root().findChild<QLineEdit*>(QStringLiteral("find_field"));
        QVERIFY(field != nullptr && field->isVisible() && field->hasFocus());
        // Without accents and case, "aca" is found at the start of "acampamento" and "acao" and
        // inside "macaco". Adding the "o" leaves just "acao", and Backspace must bring the other
        // two back.
        QTest::keyClicks(field, QStringLiteral("ACA"));
        QCOMPARE(shown(), (QStringList{"0 - acampamento", "1 - Ação", "3 - Macaco"}));
        QTest::keyClicks(field, QStringLiteral("o"));
        QCOMPARE(shown(), QStringList{"1 - Ação"});
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(shown(), (QStringList{"0 - acampamento", "1 - Ação", "3 - Macaco"}));
        QCOMPARE(fixture->list().geometry(), list_at);

        // Enter moves the focus to the list and leaves the filter on, so the Ctrl+A that follows
        // selects rows 0, 1 and 3. The hidden rows 2 and 4 are not selected, and so Bravo and Zeta
        // survive the deletion.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(fixture->list().hasFocus());
        QTest::keyClick(&fixture->list(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(fixture->list_view().selected_rows(), QList<int>({0, 1, 3}));
        QTest::keyClick(&fixture->list(), Qt::Key_Delete);
        QCOMPARE(entry_names(fixture->bot_root()), (std::vector<std::string>{"Bravo", "Zeta"}));
        QCOMPARE(shown(), QStringList());  // still narrowed, over the lines left

        // The focus went to the list with Enter, so it is put back before Escape is sent to the
        // field. With the filter gone the two remaining bots are numbered afresh, Bravo from 2 to
        // 0 and Zeta from 4 to 1.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!field->isVisible());
        QCOMPARE(shown(), (QStringList{"0 - Bravo", "1 - Zeta"}));
    }

    void f5_refreshes() {
        fixture->start_with_bots({"a"});
        // Made on disk after the window had filled its list, so its line must come from reading
        // the folder again.
        fixture->make_bot("b");
        QTest::keyClick(&fixture->list(), Qt::Key_F5);
        QCOMPARE(fixture->labels(), QStringList({"0 - a", "1 - b"}));
    }

    void a_file_browser_that_cannot_open_says_so() {
        // Set before the start, it makes the fixture's stand for the file browser report failure,
        // so no real browser is needed to reach the error.
        fixture->openers_fail = true;
        fixture->start_with_bots({"a"});
        fixture->click_row(0);
        DialogAnswerer answerer;
        answerer.then(DialogAnswerer::press("OK"));
        QTest::mouseClick(&fixture->button("abrir_pasta"), Qt::LeftButton);
        // Polled and not read through click(), which looks at the dialogs as soon as the mouse
        // event returns: the failure may be reported a moment later.
        QTRY_COMPARE(answerer.seen().size(), std::size_t(1));
        compare_dialog(answerer.seen()[0], "Erro", "Não foi possível abrir a pasta.");
    }
};

QTEST_MAIN(TestBotCommands)
#include "test_bot_commands.moc"
