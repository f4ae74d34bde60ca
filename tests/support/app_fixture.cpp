#include "app_fixture.h"

#include <QTest>

namespace morvane::testing {

namespace fs = std::filesystem;

AppFixture::AppFixture() : previous_directory_(QDir::currentPath()) {
    QDir::setCurrent(QString::fromStdString(tree.root().string()));
}

AppFixture::~AppFixture() {
    app.reset();
    QDir::setCurrent(previous_directory_);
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
    services.trash = platform::Trash::at(trash_folder());
    if (adjust) {
        adjust(services);
    }
    app = std::make_unique<App>(root, Settings{bot_root()}, std::move(services));
    root.show();
    if (!QTest::qWaitForWindowExposed(&root)) {
        qWarning("main window not exposed");
    }
}

fs::path AppFixture::trash_folder() const {
    return tree.path("trash");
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

bots::BotListView& AppFixture::list_view() const {
    return *root.findChild<bots::BotListView*>(QStringLiteral("bot_list_frame"));
}

QPushButton& AppFixture::button(const char* object_name) const {
    return *root.findChild<QPushButton*>(QString::fromLatin1(object_name));
}

QStringList AppFixture::labels() const {
    QStringList labels;
    for (int row = 0; row < list().count(); ++row) {
        labels.append(list().item(row)->text());
    }
    return labels;
}

void AppFixture::click_row(int row, Qt::KeyboardModifiers modifiers) const {
    const QRect rect = list().visualItemRect(list().item(row));
    QTest::mouseClick(list().viewport(), Qt::LeftButton, modifiers, rect.center());
}

}  // namespace morvane::testing
