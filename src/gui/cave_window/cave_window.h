// The cave manager of one bot: one bar per cave category, green when the bot has every file of
// it, red otherwise; a press on a bar switches the category. The handlers' Portuguese names
// (falta_para, atualizar_visual, on_toggle) are the design's own.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <map>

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
    };

    // A child window of `main_window`, not modal; it deletes itself when closed.
    CaveWindow(QWidget& main_window, const QString& bot_name, std::filesystem::path target,
               const Assets& assets);

    // Recolours the category's bar from the disk.
    void atualizar_visual(const QString& category);
    // Runs the toggle for the category, then recolours every bar from the disk, since a toggle
    // that stops half-way or a file shared between categories changes more than the one bar.
    void on_toggle(const QString& category);

    QGraphicsView* canvas() const { return canvas_; }

    // The bot folder this window switches caves in.
    std::filesystem::path bot_folder() const { return target_.parent_path(); }
    // After the tool renamed the bot: the same window, under the new name and folder.
    void follow_rename(const QString& bot_name, std::filesystem::path target);

protected:
    void keyPressEvent(QKeyEvent* event) override;  // Escape closes, as "Fechar" does

private:
    void recolour_all();
    void report_after_press(const QString& text);
    void follow_target_folder();

    struct RowItems {
        QGraphicsRectItem* rect;
        QGraphicsSimpleTextItem* text;
    };

    void draw_background(QGraphicsScene& scene, const QString& picture);
    void draw_header(QGraphicsScene& scene, const QString& bot_name);
    void draw_row(QGraphicsScene& scene, const cave_manager::CaveCategory& category, int index);
    void draw_close_bar(QGraphicsScene& scene);

    std::filesystem::path target_;
    QGraphicsSimpleTextItem* header_ = nullptr;
    widgets::FolderWatch* watch_ = nullptr;
    cave_manager::CaveSnapshot snapshot_;
    std::map<QString, RowItems> items;
    QPixmap background_;
    QGraphicsView* canvas_;
};

// Closes every cave window of `main_window` whose bot folder is no longer there.
void close_windows_of_gone_bots(QWidget& main_window);

// Moves the cave windows of the bot in `old_folder` to its new name and cave folder.
void follow_renamed_bot(QWidget& main_window, const std::filesystem::path& old_folder,
                        const QString& bot_name, const std::filesystem::path& target);

// Opens a cave window for the bot whose cave folder is `target` and shows it.
void open_cave_window(QWidget& main_window, const QString& bot_name,
                      const std::filesystem::path& target, const CaveWindow::Assets& assets);

}  // namespace morvane::cave_window
