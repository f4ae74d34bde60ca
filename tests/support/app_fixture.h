// A real main window built in a fresh temporary working directory, with the outside world
// (file browser, web browser) replaced by recorders.
#pragma once

#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "bots/bot_list_view.h"
#include "shell/app.h"
#include "temp_tree.h"

namespace morvane::testing {

// The canvas item carrying `name`, or nullptr.
QGraphicsItem* item_named(const QGraphicsScene& scene, const QString& name);

class AppFixture {
public:
    // Lays nothing out; call `start` once the working directory holds what the test needs.
    AppFixture();
    ~AppFixture();

    void start(const std::function<void(shell::AppServices&)>& adjust = {});
    // Makes one bot folder (with cavebot_configs) per name, then starts.
    void start_with_bots(const QStringList& names);

    std::filesystem::path bot_root() const;
    std::filesystem::path trash_folder() const;  // the fixture's own freedesktop trash
    std::filesystem::path make_bot(const std::string& name, bool with_cave_folder = true);

    bots::BotListView& list_view() const;
    QListWidget& list() const { return *list_view().list(); }
    QPushButton& button(const char* object_name) const;
    QStringList labels() const;

    // Clicks line `row` of the list, with `modifiers` held.
    void click_row(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;

    TempTree tree;
    QWidget root;
    std::unique_ptr<shell::App> app;
    std::vector<std::filesystem::path> opened_folders;
    std::vector<QUrl> opened_urls;
    bool openers_fail = false;  // the recorders then report that nothing could be opened
    // Handed to the App as the reading of the bot root started before it, when set.
    std::future<bots::BotListing> first_listing;

private:
    QString previous_directory_;
};

}  // namespace morvane::testing
