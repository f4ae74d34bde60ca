#include "app_fixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "platform/path_text.h"
#include "widgets/canvas_items.h"

namespace morvane::testing {

namespace fs = std::filesystem;

QGraphicsItem* item_named(const QGraphicsScene& scene, const QString& name) {
    for (QGraphicsItem* item : scene.items()) {
        if (widgets::item_name(*item) == name) {
            return item;
        }
    }
    return nullptr;
}

AppFixture::AppFixture() : previous_data_home_(qgetenv("XDG_DATA_HOME")) {
    // Warnings that mean a fault of the test or of the code: a fixture left behind, a signal
    // wired to nothing, a canvas item misused.
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("^(QTemporaryDir|QObject::connect|QGraphicsScene|QGraphicsItem)")));
    // The user's trash is the fixture's own.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(tree.path("data-home").string()));
}

AppFixture::~AppFixture() {
    app.reset();
    qputenv("XDG_DATA_HOME", previous_data_home_);
    if (previous_home_) {
        qputenv("HOME", *previous_home_);
    }
}

void AppFixture::own_home_folder() {
    if (!previous_home_) {
        previous_home_ = qgetenv("HOME");
    }
    qputenv("HOME",
            QFile::encodeName(platform::to_qstring(tree.folder("home/Documents").parent_path())));
}

QWidget& AppFixture::root() const {
    if (!app) {
        fail_missing(QStringLiteral("main window (the fixture was not started)"));
    }
    return app->window();
}

void AppFixture::fail_missing(const QString& name) {
    QTest::qFail(qPrintable(QStringLiteral("no control '%1' in the window").arg(name)), __FILE__,
                 __LINE__);
    throw std::runtime_error("missing control");
}

void AppFixture::start(const std::function<void(shell::AppServices&)>& adjust) {
    shell::AppServices services = shell::AppServices::system();
    services.open_folder = [this](const fs::path& folder, std::function<void()> failed) {
        opened_folders.push_back(folder);
        if (openers_fail) {
            failed();
        }
    };
    services.open_url = [this](const QUrl& url, std::function<void()> failed) {
        opened_urls.push_back(url);
        if (openers_fail) {
            failed();
        }
    };
    services.data_folder = tree.path("tool-data");
    if (adjust) {
        adjust(services);
    }
    app = std::make_unique<shell::App>(
        std::make_unique<QWidget>(), Settings{bot_root(), tree.root()}, std::move(services),
        shell::ListingAhead{std::move(first_lines), std::move(first_listing), root_time});
    root().show();
    if (!QTest::qWaitForWindowExposed(&root())) {
        qWarning("main window not exposed");
    }
}

void AppFixture::start_with_bots(const QStringList& names) {
    for (const QString& name : names) {
        make_bot(name.toStdString());
    }
    start();
}

fs::path AppFixture::trash_folder() const {
    return tree.path("data-home/Trash");
}

fs::path AppFixture::bot_root() const {
    return tree.path("appdata/otclientv8/morvane/bot");
}

fs::path AppFixture::make_bot(const std::string& name, bool with_cave_folder) {
    const fs::path bot = tree.folder(bot_root() / name);
    if (with_cave_folder) {
        tree.folder(bot / "cavebot_configs");
    }
    return bot;
}

bot_list::BotListView& AppFixture::list_view() const {
    return child<bot_list::BotListView>(QStringLiteral("bot_list_frame"));
}

QPushButton& AppFixture::button(const char* object_name) const {
    return child<QPushButton>(QString::fromLatin1(object_name));
}

QStringList AppFixture::labels() const {
    QStringList labels;
    for (int row = 0; row < list_view().count(); ++row) {
        labels.append(list_view().label(row));
    }
    return labels;
}

QRect AppFixture::line_rect(int row) const {
    return list().visualRect(list().model()->index(row, 0));
}

void AppFixture::click_row(int row, Qt::KeyboardModifiers modifiers) const {
    const QModelIndex line = list().model()->index(row, 0);
    if (!line.isValid()) {
        QTest::qFail(qPrintable(QStringLiteral("no line %1 in the list").arg(row)), __FILE__,
                     __LINE__);
        throw std::runtime_error("missing line");
    }
    list().scrollTo(line);
    QTest::mouseClick(list().viewport(), Qt::LeftButton, modifiers, line_rect(row).center());
}

void AppFixture::right_click_row(int row) const {
    const QRect line = line_rect(row);
    QWidget* viewport = list().viewport();
    QTest::mouseClick(viewport, Qt::RightButton, {}, line.center());
    QContextMenuEvent event(QContextMenuEvent::Mouse, line.center(),
                            viewport->mapToGlobal(line.center()));
    QApplication::sendEvent(viewport, &event);
}

QList<AppFixture::MenuEntry> AppFixture::use_menu(const std::function<void()>& open,
                                                  const QString& choose) {
    QList<MenuEntry> entries;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        poll.stop();
        QAction* pick = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            entries.append({action->text(), action->isEnabled()});
            if (action->text().section(QLatin1Char('\t'), 0, 0) == choose) {
                pick = action;
            }
        }
        if (pick != nullptr) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(pick).center());
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    poll.start();
    open();
    return entries;
}

}  // namespace morvane::testing
