// The cave manager of one bot, or of several at once: one bar per cave category, green when the
// bot has every file of it, red otherwise; a press on a bar switches the category. The handlers'
// Portuguese names (falta_para, atualizar_visual, on_toggle) are the design's own.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "cave_manager/cave_counts.h"
#include "cave_manager/cave_library.h"

namespace morvane::widgets {
class FolderWatch;
}

class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QGraphicsView;

namespace morvane::cave_window {

class CaveWindow final : public QWidget {
    Q_OBJECT

public:
    // Where a cave window finds the library and its background picture.
    struct Assets {
        std::filesystem::path library_root;
        QString picture;
        std::shared_ptr<records::Ledger> ledger;  // what the tool wrote into bots; never null
        std::optional<platform::Trash> trash;     // where files the user changed go when cleared
    };

    // One bot the window switches caves in: its name and its cave folder. The window knows the
    // bot's folder by what it was when the window opened.
    using Bot = cave_manager::CaveBot;

    // A child window of `main_window`, not modal; it deletes itself when closed. With several
    // bots a bar is green when every one holds the category whole, and a press completes the
    // category in every bot (red) or clears it from every one (green).
    CaveWindow(QWidget& main_window, std::vector<Bot> bots, const Assets& assets);

    // Recolours the category's bar from the disk.
    void atualizar_visual(const QString& category);
    // Runs the toggle for the category in the bots it applies to, then counts those bots again
    // for every bar.
    void on_toggle(const QString& category);

    // The bars and "Fechar", in the order the keyboard goes through them (Tab, the arrows); for
    // the keyboard, assistive technologies and tests.
    int control_count() const { return static_cast<int>(controls_.size()); }
    int focused_control() const { return focused_; }
    QString control_name(int index) const;
    // A bar's state and count in words, so that it never rests on colour alone.
    QString control_description(int index) const;
    QRect control_screen_rect(int index) const;
    void press_control(int index);

    // Whether one of its bots' folders is gone.
    bool lost_a_bot() const;
    // After the tool renamed a bot: the same window, under the new name and folder.
    void follow_rename(const std::filesystem::path& old_target, const QString& bot_name,
                       std::filesystem::path target);

protected:
    // Escape closes, as "Fechar" does; Tab, Shift+Tab, the arrows, Home and End move the focus
    // between the bars and "Fechar"; Space and Enter press the one that has it.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void recount(const QStringList& folders);
    void show_bar(std::size_t index);
    void show_counts();
    void report_after_press(const QString& text, bool failed);
    QStringList target_folders() const;
    void follow_target_folders();
    void show_names();

    struct RowItems {
        QGraphicsRectItem* rect;
        QGraphicsSimpleTextItem* text;
    };

    void draw_background(QGraphicsScene& scene, const QString& picture);
    void draw_header(QGraphicsScene& scene);
    void draw_row(QGraphicsScene& scene, const cave_manager::CaveCategory& category, int index);
    void draw_close_bar(QGraphicsScene& scene);
    void draw_focus_frame(QGraphicsScene& scene);
    void focus_control(int index);

    struct Control {
        QGraphicsRectItem* rect;
        QString name;
        std::function<void()> press;
        std::size_t category;  // its index in the snapshot; SIZE_MAX for "Fechar"
    };
    std::vector<Control> controls_;
    int focused_ = -1;
    QGraphicsRectItem* focus_outer_ = nullptr;  // black and white: seen on red, green and grey
    QGraphicsRectItem* focus_inner_ = nullptr;
    std::shared_ptr<records::Ledger> ledger_;
    std::optional<platform::Trash> trash_;
    cave_manager::CaveCounts counts_;  // the bots, the library, and what each bot lacks of it
    QGraphicsSimpleTextItem* header_ = nullptr;
    widgets::FolderWatch* watch_ = nullptr;  // of every bot's cave folder, owned by the window
    std::map<QString, RowItems> items;
    QPixmap background_;
    QGraphicsView* canvas_;
};

// Closes every cave window of `main_window` whose bot folder is no longer there.
void close_windows_of_gone_bots(QWidget& main_window);

// Moves the cave windows of the bot whose cave folder was `old_target` to its new name and folder.
void follow_renamed_bot(QWidget& main_window, const std::filesystem::path& old_target,
                        const QString& bot_name, const std::filesystem::path& target);

// Opens a cave window for the bots and shows it.
// The window, owned by `main_window` and gone once closed.
CaveWindow* open_cave_window(QWidget& main_window, std::vector<CaveWindow::Bot> bots,
                             const CaveWindow::Assets& assets);

}  // namespace morvane::cave_window
