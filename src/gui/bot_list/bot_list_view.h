// The framed list of bots in the main window, with Control-click to build a selection, a bot
// found by typing its name, and a find field that narrows the list to the bots that match.
#pragma once

#include <QFrame>
#include <QList>
#include <QStringList>
#include <filesystem>
#include <vector>

#include "bot_list/find_field.h"
#include "bot_list/type_ahead.h"
#include "bots/bot_store.h"

class QKeyEvent;
class QListView;
class QScrollBar;

namespace morvane::bot_list {

class BotLines;

class BotListView final : public QFrame {
    Q_OBJECT

public:
    explicit BotListView(QWidget* parent);

    enum class Selection { Cleared, Kept };
    // Replaces every line. Each line keeps its folder's exact native name beside its label. The
    // selection goes with the lines, or stays on the bots still there when `Kept`; the current
    // line stays on its folder either way, and where that went, on the line nearest its place.
    void show_bots(std::vector<bots::BotEntry> bots, Selection selection = Selection::Cleared);
    // Makes the line of the folder `name` the current one (not selected), where it is listed.
    void make_current(const std::filesystem::path& name);

    void select_all();
    // Ctrl+F: the find field over the list's bottom, focused; while it is open only the bots
    // whose names hold what is typed there (case- and accent-blind) are shown, their numbers
    // unchanged. Escape there closes it and shows every bot again.
    void open_find();

    // The selected lines that are shown (ascending): what a command acts on.
    QList<int> selected_rows() const;
    // The folder names of the selected lines, as the listing gave them, in list order.
    std::vector<std::filesystem::path> selected_names() const;

    QListView* list() const { return list_; }
    // The text of line `row`.
    QString label(int row) const;
    int count() const;
    int current_row() const;

    // The context menu asked for from the keyboard (Menu key, Shift+F10): beside the current line.
    void request_menu_from_keyboard();

signals:
    // Enter on the list, or a plain double click on a line: the user wants that bot's caves.
    void activated();
    // A right click (which selects its line first unless it is part of the selection already) or
    // the menu key: the context menu, at `where` on the screen.
    void menu_requested(QPoint where);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // With Control held, toggles the line nearest to `y` and keeps the rest of the selection.
    void on_ctrl_click(int y);
    // A right press on a line outside the selection selects that line alone.
    void on_right_press(QPoint position);
    void link_scroll_bar();
    void set_current_row(int row);
    QModelIndex index_of(int row) const;
    // Letters typed on the list find a bot by its name: true where `press` was one of them.
    bool find_by_typing(const QKeyEvent& press);
    QStringList line_names() const;
    // The lines whose names do not hold the find field's text hidden, the others shown.
    void apply_filter();
    void close_find();
    void back_to_the_list();

    QListView* list_;
    BotLines* lines_;
    TypeAhead type_ahead_;
    QScrollBar* scroll_bar_;
    FindField* find_;
};

}  // namespace morvane::bot_list
