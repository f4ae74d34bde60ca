// A real main window built over a fresh temporary folder that holds its assets, its bot root and
// its trash, with the outside world (file browser, web browser) replaced by recorders.
#pragma once

#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QListView>
#include <QPushButton>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "bot_list/bot_list_view.h"
#include "shell/app.h"
#include "temp_tree.h"

namespace morvane::testing {

// The canvas item carrying `name`, or nullptr.
QGraphicsItem* item_named(const QGraphicsScene& scene, const QString& name);

// The view a window draws its canvas in (the cave window has one).
inline QGraphicsView* canvas_of(const QWidget& window) {
    return window.findChild<QGraphicsView*>();
}

class AppFixture {
public:
    // Lays nothing out; call `start` once the folder holds what the test needs.
    AppFixture();
    ~AppFixture();

    void start(const std::function<void(shell::AppServices&)>& adjust = {});
    // Makes one bot folder (with cavebot_configs) per name, then starts.
    void start_with_bots(const QStringList& names);

    // The user's home is the fixture's own, with a Documents folder, where the file dialogs open:
    // until the fixture goes.
    void own_home_folder();

    std::filesystem::path bot_root() const;
    std::filesystem::path trash_folder() const;  // the user's trash, under the fixture's data home
    std::filesystem::path make_bot(const std::string& name, bool with_cave_folder = true);

    // The main window; fails the test when it was not started.
    QWidget& root() const;
    // The control named `name` in the main window, or a failed test where it is missing.
    template <typename Widget>
    Widget& child(const QString& name) const {
        return found(root().findChild<Widget*>(name), name);
    }
    QGraphicsView& canvas() const { return child<QGraphicsView>(QStringLiteral("canvas")); }
    bot_list::BotListView& list_view() const;
    QListView& list() const { return *list_view().list(); }
    // Where line `row` is in the list's viewport.
    QRect line_rect(int row) const;
    QPushButton& button(const char* object_name) const;
    QStringList labels() const;

    // Clicks line `row` of the list, with `modifiers` held.
    void click_row(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    // A right click on line `row` as the system delivers it: press, release, then the context
    // menu event.
    void right_click_row(int row) const;

    struct MenuEntry {
        QString text;
        bool enabled;
        bool operator==(const MenuEntry&) const = default;
    };
    // Runs `open`, which should bring up a popup menu; records its entries, then picks the entry
    // labelled `choose` with a click, or closes the menu with Escape.
    static QList<MenuEntry> use_menu(const std::function<void()>& open, const QString& choose = {});

    TempTree tree;
    std::unique_ptr<shell::App> app;
    std::vector<std::filesystem::path> opened_folders;
    std::vector<QUrl> opened_urls;
    bool openers_fail = false;  // the recorders then report that nothing could be opened
    // Handed to the App as the reading of the bot root started before it, when set, and as its
    // first lines.
    std::future<bots::BotListing> first_listing;
    std::future<std::optional<bots::BotListing>> first_lines;
    std::filesystem::file_time_type root_time;  // the root's, as that reading saw it

private:
    template <typename Widget>
    static Widget& found(Widget* widget, const QString& name) {
        if (widget == nullptr) {
            fail_missing(name);
        }
        return *widget;
    }
    [[noreturn]] static void fail_missing(const QString& name);

    QByteArray previous_data_home_;
    std::optional<QByteArray> previous_home_;
};

}  // namespace morvane::testing
