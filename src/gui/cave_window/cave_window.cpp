#include "cave_window/cave_window.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QTimer>

#include "diagnostics.h"
#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/path_text.h"
#include "widgets/canvas_items.h"
#include "widgets/dialogs.h"
#include "widgets/folder_watch.h"
#include "widgets/guarded.h"

namespace morvane::cave_window {

namespace {

using cave_manager::CaveCategory;

constexpr int kSide = 400;
constexpr int kFirstRowY = 50;
constexpr int kRowStep = 44;
constexpr int kBarHeight = 34;

const QColor kComplete(0x1a, 0xa1, 0x2c);
const QColor kIncomplete(0xd1, 0x1a, 0x1a);
const QColor kDark(0x33, 0x33, 0x33);

QFont label_font() {
    return widgets::make_font(QStringLiteral("Arial"), 10, true);
}

}  // namespace

CaveWindow::CaveWindow(QWidget& main_window, const QString& bot_name, std::filesystem::path target,
                       const Assets& assets)
    // Its own window also beside a main window drawn smaller (shell/scaled_host.h).
    : QWidget(&main_window, Qt::Window | Qt::BypassGraphicsProxyWidget),
      target_(std::move(target)) {
    setObjectName(QStringLiteral("cave_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Caves de ") + bot_name);
    setFixedSize(kSide, kSide);

    canvas_ = widgets::make_canvas(*this);
    canvas_->setObjectName(QStringLiteral("cave_canvas"));
    QGraphicsScene* scene = canvas_->scene();

    draw_background(*scene, assets.picture);
    snapshot_ = cave_manager::take_snapshot(assets.library_root);
    draw_header(*scene, bot_name);
    if (snapshot_.empty()) {
        widgets::add_centred_text(*scene,
                                  QStringLiteral("Nenhuma categoria encontrada em 'caves/'"),
                                  widgets::make_font(QStringLiteral("Arial"), 10), Qt::white,
                                  QPointF(kSide / 2.0, kSide / 2.0));
        return;
    }
    for (std::size_t i = 0; i < snapshot_.size(); ++i) {
        draw_row(*scene, snapshot_[i], static_cast<int>(i));
    }
    draw_close_bar(*scene);
    follow_target_folder();
}

void CaveWindow::follow_target_folder() {
    watch_ = new widgets::FolderWatch(*this, platform::to_qstring(target_), "atualizar_visual",
                                      [this] { recolour_all(); });
}

void CaveWindow::follow_rename(const QString& bot_name, std::filesystem::path target) {
    target_ = std::move(target);
    setWindowTitle(QStringLiteral("Caves de ") + bot_name);
    if (header_ != nullptr) {
        header_->setText((QStringLiteral("CAVES DE ") + bot_name).toUpper());
        widgets::centre_item_on(*header_, QPointF(kSide / 2.0, 20));
    }
    if (watch_ != nullptr) {
        watch_->follow(platform::to_qstring(target_));
        recolour_all();
    }
}

void CaveWindow::draw_background(QGraphicsScene& scene, const QString& picture_file) {
    const widgets::StretchedPicture picture =
        widgets::load_stretched_picture(picture_file, QSize(kSide, kSide));
    if (picture.status == widgets::PictureStatus::Loaded) {
        background_ = picture.pixmap;
        widgets::set_item_name(*scene.addPixmap(background_), QStringLiteral("background"));
        return;
    }
    auto* rect = scene.addRect(QRectF(0, 0, kSide, kSide), Qt::NoPen, QColor(0xdd, 0xdd, 0xdd));
    widgets::set_item_name(*rect, QStringLiteral("background"));
}

void CaveWindow::draw_header(QGraphicsScene& scene, const QString& bot_name) {
    scene.addRect(QRectF(0, 0, kSide, 40), Qt::NoPen, kDark);
    header_ = widgets::add_centred_text(scene, (QStringLiteral("CAVES DE ") + bot_name).toUpper(),
                                        widgets::make_font(QStringLiteral("Arial Black"), 12),
                                        Qt::white, QPointF(kSide / 2.0, 20));
    widgets::set_item_name(*header_, QStringLiteral("header"));
}

void CaveWindow::draw_row(QGraphicsScene& scene, const CaveCategory& category, int index) {
    const int y = kFirstRowY + kRowStep * index;
    auto* bar = new widgets::PressableRect(QRectF(30, y, 340, kBarHeight));
    bar->setPen(QPen(Qt::black));
    bar->setBrush(kIncomplete);
    scene.addItem(bar);
    auto* label = new widgets::PressableText;
    label->setFont(label_font());  // before the text, which is laid out once then
    label->setText(category.name.toUpper());
    label->setBrush(Qt::white);
    scene.addItem(label);
    widgets::centre_item_on(*label, QPointF(kSide / 2.0, y + kBarHeight / 2.0));

    const auto toggle = [this, name = category.name] {
        widgets::guarded("on_toggle", [&] { on_toggle(name); });
    };
    bar->set_on_press(toggle);
    label->set_on_press(toggle);
    widgets::set_item_name(*bar, category.name);
    items[category.name] = {bar, label};

    if (cave_manager::is_essentials(category.name)) {
        scene.addLine(20, y + 38, 380, y + 38, QPen(Qt::black));
    }
    atualizar_visual(category.name);
}

void CaveWindow::draw_close_bar(QGraphicsScene& scene) {
    auto* bar = new widgets::PressableRect(QRectF(150, 360, 100, 28));
    bar->setPen(QPen(Qt::black));
    bar->setBrush(kDark);
    scene.addItem(bar);
    auto* text = new widgets::PressableText(QStringLiteral("Fechar"));
    text->setFont(label_font());
    text->setBrush(Qt::white);
    scene.addItem(text);
    widgets::centre_item_on(*text, QPointF(200, 374));
    widgets::set_item_name(*bar, QStringLiteral("fechar"));
    bar->set_on_press([this] { close(); });
    text->set_on_press([this] { close(); });
}

void CaveWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CaveWindow::atualizar_visual(const QString& category) {
    const auto found = items.find(category);
    const CaveCategory* in_snapshot = cave_manager::find_category(snapshot_, category);
    if (found == items.end() || in_snapshot == nullptr) {
        return;
    }
    const std::size_t total = in_snapshot->files.size();
    const std::size_t missing = cave_manager::falta_para(target_, snapshot_, category).size();
    found->second.rect->setBrush(missing == 0 ? kComplete : kIncomplete);
    // Red is absent or partly present; the count tells which.
    const QString count =
        QStringLiteral("%1 de %2 arquivos presentes").arg(total - missing).arg(total);
    found->second.rect->setToolTip(count);
    found->second.text->setToolTip(count);
}

void CaveWindow::recolour_all() {
    for (const auto& [name, row] : items) {
        atualizar_visual(name);
    }
}

void CaveWindow::on_toggle(const QString& category) {
    const cave_manager::ToggleResult result =
        cave_manager::toggle_category(target_, snapshot_, category);
    recolour_all();
    if (result.ok()) {
        return;
    }
    const QString reason = platform::error_text(result.error);
    diagnostics::failure("on_toggle", category + QStringLiteral(": ") + result.failed_file +
                                          QStringLiteral(": ") + reason);
    report_after_press(QStringLiteral("Não foi possível alterar a categoria.\n") +
                       result.failed_file + QStringLiteral(": ") + reason);
}

void CaveWindow::report_after_press(const QString& text) {
    // The pressed bar holds the mouse until its release; the box would take that release, and
    // the next press anywhere would go to the same bar again. So the box opens after the press,
    // with the grab let go.
    QTimer::singleShot(0, this, [this, text] {
        if (QGraphicsItem* grabber = canvas_->scene()->mouseGrabberItem()) {
            grabber->ungrabMouse();
        }
        widgets::guarded("on_toggle", [&] { widgets::show_error(this, text); });
    });
}

void close_windows_of_gone_bots(QWidget& main_window) {
    for (CaveWindow* window : main_window.findChildren<CaveWindow*>()) {
        if (platform::entry_kind(window->bot_folder()) != platform::EntryKind::Folder) {
            window->close();
        }
    }
}

void follow_renamed_bot(QWidget& main_window, const std::filesystem::path& old_folder,
                        const QString& bot_name, const std::filesystem::path& target) {
    for (CaveWindow* window : main_window.findChildren<CaveWindow*>()) {
        if (window->bot_folder() == old_folder) {
            window->follow_rename(bot_name, target);
        }
    }
}

void open_cave_window(QWidget& main_window, const QString& bot_name,
                      const std::filesystem::path& target, const CaveWindow::Assets& assets) {
    auto* window = new CaveWindow(main_window, bot_name, target, assets);
    window->show();
}

}  // namespace morvane::cave_window
