#include "cave_window/cave_window.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>

#include "cave_window/cave_accessible.h"
#include "diagnostics.h"
#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/in_use.h"
#include "platform/path_text.h"
#include "widgets/canvas_items.h"
#include "widgets/dialogs.h"
#include "widgets/failure_reason.h"
#include "widgets/folder_watch.h"
#include "widgets/guarded.h"
#include "widgets/long_task.h"
#include "widgets/owner_window.h"
#include "widgets/refusal_text.h"

namespace morvane::cave_window {

namespace {

using cave_manager::CaveCategory;

constexpr int kSide = 400;
// The header text keeps this far from the window's edges.
constexpr int kHeaderMargin = 10;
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

CaveWindow::CaveWindow(QWidget& main_window, std::vector<Bot> bots, const Assets& assets)
    // Its own window also beside a main window drawn smaller (shell/scaled_host.h).
    : QWidget(widgets::owner_window(&main_window), Qt::Window | Qt::BypassGraphicsProxyWidget),
      ledger_(assets.ledger),
      trash_(assets.trash),
      counts_(std::move(bots), cave_manager::take_snapshot(assets.library_root)) {
    setObjectName(QStringLiteral("cave_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::StrongFocus);
    static const bool accessible = (QAccessible::installFactory(cave_window_accessible), true);
    static_cast<void>(accessible);
    canvas_ = widgets::make_canvas(*this);
    canvas_->setObjectName(QStringLiteral("cave_canvas"));
    canvas_->setFocusPolicy(Qt::NoFocus);  // the window takes the keys for its bars
    QGraphicsScene* scene = canvas_->scene();

    draw_background(*scene, assets.picture);
    draw_header(*scene);
    show_names();
    const cave_manager::CaveSnapshot& snapshot = counts_.snapshot();
    if (snapshot.empty()) {
        widgets::add_centred_text(*scene,
                                  QStringLiteral("Nenhuma categoria encontrada em 'caves/'"),
                                  widgets::make_font(QStringLiteral("Arial"), 10), Qt::white,
                                  QPointF(kSide / 2.0, kSide / 2.0));
        return;
    }
    counts_.read_record(ledger_->bots);
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        draw_row(*scene, snapshot[i], static_cast<int>(i));
    }
    draw_close_bar(*scene);
    draw_focus_frame(*scene);
    focus_control(0);
    follow_target_folders();
}

QStringList CaveWindow::target_folders() const {
    QStringList folders;
    for (const Bot& bot : counts_.bots()) {
        folders.append(platform::to_qstring(bot.target));
    }
    return folders;
}

void CaveWindow::follow_target_folders() {
    watch_ = new widgets::FolderWatch(*this, target_folders(), "atualizar_visual",
                                      [this](const QStringList& changed) { recount(changed); });
}

void CaveWindow::recount(const QStringList& folders) {
    std::vector<std::filesystem::path> changed;
    for (const QString& folder : folders) {
        changed.push_back(platform::to_path(folder));
    }
    counts_.recount(changed);
    show_counts();
}

void CaveWindow::show_names() {
    const QString names = counts_.bots().size() == 1
                              ? counts_.bots().front().name
                              : QStringLiteral("%1 bots").arg(counts_.bots().size());
    setWindowTitle(QStringLiteral("Caves de ") + names);
    // A long name is cut at its end, so that "CAVES DE" and the name's start show; the whole of
    // it is in the tooltip and what a screen reader reads.
    const QString header = (QStringLiteral("CAVES DE ") + names).toUpper();
    header_->setText(QFontMetricsF(header_->font())
                         .elidedText(header, Qt::ElideRight, kSide - 2 * kHeaderMargin));
    header_->setToolTip(header);
    canvas_->setAccessibleName(header);
    widgets::centre_item_on(*header_, QPointF(kSide / 2.0, 20));
}

bool CaveWindow::lost_a_bot() const {
    return counts_.lost_a_bot();
}

void CaveWindow::follow_rename(const std::filesystem::path& old_target, const QString& bot_name,
                               std::filesystem::path target) {
    const QString new_target = platform::to_qstring(target);
    if (!counts_.follow_rename(old_target, bot_name, std::move(target))) {
        return;
    }
    if (watch_ != nullptr) {
        watch_->follow(platform::to_qstring(old_target), new_target);
    }
    show_names();
    show_counts();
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

void CaveWindow::draw_header(QGraphicsScene& scene) {
    scene.addRect(QRectF(0, 0, kSide, 40), Qt::NoPen, kDark);
    header_ = widgets::add_centred_text(scene, QString(),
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
        widgets::guarded_command("on_toggle", QStringLiteral("Gerenciar Caves"),
                                 [&] { on_toggle(name); });
    };
    bar->set_on_press(toggle);
    label->set_on_press(toggle);
    widgets::set_item_name(*bar, category.name);
    items[category.name] = {bar, label};
    if (y < kSide) {  // bars past the ninth lie outside the window: no key reaches them either
        controls_.push_back({bar, label->text(), toggle, static_cast<std::size_t>(index)});
    }

    if (cave_manager::is_essentials(category.name)) {
        scene.addLine(20, y + 38, 380, y + 38, QPen(Qt::black));
    }
    // The bots were counted as the window opened: the bar takes its colour from that.
    show_bar(static_cast<std::size_t>(index));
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
    controls_.push_back({bar, QStringLiteral("Fechar"), [this] { close(); }, SIZE_MAX});
}

void CaveWindow::draw_focus_frame(QGraphicsScene& scene) {
    focus_outer_ = scene.addRect(QRectF(), QPen(Qt::black, 3), Qt::NoBrush);
    focus_inner_ = scene.addRect(QRectF(), QPen(Qt::white, 1), Qt::NoBrush);
    widgets::set_item_name(*focus_outer_, QStringLiteral("focus"));
    for (QGraphicsRectItem* frame : {focus_outer_, focus_inner_}) {
        frame->setZValue(1);  // over the rows and "Fechar"
        frame->setAcceptedMouseButtons(Qt::NoButton);
        frame->hide();
    }
}

void CaveWindow::focus_control(int index) {
    if (controls_.empty() || focus_outer_ == nullptr) {
        return;
    }
    focused_ = (index % control_count() + control_count()) % control_count();
    const QRectF around = controls_[static_cast<std::size_t>(focused_)].rect->rect();
    focus_outer_->setRect(around.adjusted(-3, -3, 3, 3));
    focus_inner_->setRect(around.adjusted(-2, -2, 2, 2));
    focus_outer_->show();
    focus_inner_->show();
    if (QAccessible::isActive()) {
        if (QAccessibleInterface* window = QAccessible::queryAccessibleInterface(this)) {
            QAccessibleEvent event(window->child(focused_), QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
    }
}

QString CaveWindow::control_name(int index) const {
    return controls_[static_cast<std::size_t>(index)].name;
}

QString CaveWindow::control_description(int index) const {
    const Control& control = controls_[static_cast<std::size_t>(index)];
    if (control.category == SIZE_MAX) {
        return {};
    }
    const cave_manager::BarCount bar = counts_.bar(control.category);
    const QString state = bar.complete ? QStringLiteral("ativo") : QStringLiteral("inativo");
    if (counts_.bots().size() == 1) {
        return QStringLiteral("%1, %2 de %3 arquivos").arg(state).arg(bar.present).arg(bar.total);
    }
    return QStringLiteral("%1, %2 de %3 bots completos")
        .arg(state)
        .arg(bar.whole_bots)
        .arg(counts_.bots().size());
}

QRect CaveWindow::control_screen_rect(int index) const {
    const QRectF scene_rect = controls_[static_cast<std::size_t>(index)].rect->sceneBoundingRect();
    const QRect in_view = canvas_->mapFromScene(scene_rect).boundingRect();
    return QRect(canvas_->viewport()->mapToGlobal(in_view.topLeft()), in_view.size());
}

void CaveWindow::press_control(int index) {
    if (index >= 0 && index < control_count()) {
        focus_control(index);
        const std::function<void()> press = controls_[static_cast<std::size_t>(index)].press;
        press();  // "Fechar" closes the window: nothing of it is used afterwards
    }
}

bool CaveWindow::focusNextPrevChild(bool next) {
    if (controls_.empty()) {
        return QWidget::focusNextPrevChild(next);
    }
    focus_control(focused_ + (next ? 1 : -1));
    return true;
}

void CaveWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            close();
            return;
        case Qt::Key_Down:
        case Qt::Key_Right:
            focus_control(focused_ + 1);
            return;
        case Qt::Key_Up:
        case Qt::Key_Left:
            focus_control(focused_ - 1);
            return;
        case Qt::Key_Home:
            focus_control(0);
            return;
        case Qt::Key_End:
            focus_control(control_count() - 1);
            return;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (focused_ >= 0 && !event->isAutoRepeat()) {
                press_control(focused_);
                return;
            }
            break;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

void CaveWindow::atualizar_visual(const QString& category) {
    const cave_manager::CaveSnapshot& snapshot = counts_.snapshot();
    const CaveCategory* in_snapshot = cave_manager::find_category(snapshot, category);
    if (in_snapshot == nullptr) {
        return;
    }
    counts_.recount_category(category);
    show_bar(static_cast<std::size_t>(in_snapshot - snapshot.data()));
}

void CaveWindow::show_bar(std::size_t index) {
    const CaveCategory& category = counts_.snapshot()[index];
    const auto found = items.find(category.name);
    if (found == items.end()) {
        return;
    }
    const cave_manager::BarCount bar = counts_.bar(index);
    found->second.rect->setBrush(bar.complete ? kComplete : kIncomplete);
    // Red is absent or partly present; the count tells which, and the words say what the colour
    // says.
    const bool one_bot = counts_.bots().size() == 1;
    QString count =
        (bar.complete ? QStringLiteral("Ativo. ") : QStringLiteral("Inativo. ")) +
        (one_bot ? QStringLiteral("%1 de %2 arquivos presentes").arg(bar.present).arg(bar.total)
                 : QStringLiteral("%1 de %2 bots completos")
                       .arg(bar.whole_bots)
                       .arg(counts_.bots().size()));
    if (one_bot) {
        if (const std::size_t newer = counts_.newer_in_library(index, ledger_->sources);
            newer > 0) {
            count += QStringLiteral("; %1 com versão nova").arg(newer);
        }
    }
    found->second.rect->setToolTip(count);
    found->second.text->setToolTip(count);
}

void CaveWindow::show_counts() {
    counts_.read_record(ledger_->bots);
    for (std::size_t index = 0; index < counts_.snapshot().size(); ++index) {
        show_bar(index);
    }
}

void CaveWindow::on_toggle(const QString& category) {
    // One direction for all: complete it where it is not whole, unless it is whole everywhere.
    const std::vector<std::size_t> pressed = counts_.to_press(category);
    std::vector<std::size_t> toggled;
    QStringList failures;
    QStringList notes;
    // The pressed bar would hold the mouse until a release that a progress box can take: it
    // needs no release, the press was the click.
    if (QGraphicsItem* grabber = canvas_->scene()->mouseGrabberItem()) {
        grabber->ungrabMouse();
    }
    {
        // The watch lets go while the press runs: it would read an event for every file the
        // press makes (more than the copy's own work over many bots), and the bots are counted
        // once it is back.
        if (watch_ != nullptr) {
            watch_->release();
        }
        const auto rearmed = qScopeGuard([this] {
            if (watch_ != nullptr) {
                watch_->rearm();
            }
        });
        // Bot by bot: a stop leaves each bot's category switched or as it was, file by file whole.
        std::vector<cave_manager::BotTarget> targets;
        for (const std::size_t i : pressed) {
            targets.push_back({counts_.bots()[i].target, counts_.bots()[i].identity});
        }
        cave_manager::ToggleOptions options;
        options.trash = trash_ ? &*trash_ : nullptr;
        const std::vector<cave_manager::ToggleResult> results = widgets::LongTask::run(
            this, QStringLiteral("Alterando as caves…"), [&](Progress& progress) {
                progress.set_total(targets.size());
                return cave_manager::toggle_in_bots(targets, counts_.snapshot(), category,
                                                    ledger_.get(), options, &progress);
            });
        for (std::size_t k = 0; k < results.size(); ++k) {
            const std::size_t i = pressed[k];
            const Bot& bot = counts_.bots()[i];
            const cave_manager::ToggleResult& result = results[k];
            toggled.push_back(i);
            const QString lead =
                counts_.bots().size() == 1 ? QString() : bot.name + QStringLiteral(": ");
            if (!result.ok()) {
                const QString reason =
                    platform::held_by_another_program(result.error)
                        ? widgets::failure_reason(
                              result.error, bot.target / platform::to_path(result.failed_file))
                        : widgets::refusal_text(result.error);
                failures.append(lead + result.failed_file + QStringLiteral(": ") + reason);
                // Stopped part-way: what did change is said, not left to be guessed.
                QStringList changed;
                for (const std::filesystem::path& file : result.changed) {
                    changed.append(platform::to_qstring(file));
                }
                if (!changed.isEmpty()) {
                    failures.append(lead + QStringLiteral("Já alterados: ") +
                                    changed.join(QStringLiteral(", ")) + QLatin1Char('.'));
                } else if (platform::held_by_another_program(result.error)) {
                    failures.append(lead + QStringLiteral("Nada foi alterado."));
                }
            }
            for (const std::filesystem::path& file : result.trashed) {
                notes.append(lead + platform::to_qstring(file) +
                             QStringLiteral(" alterado por você: movido para a lixeira"));
            }
            for (const std::filesystem::path& file : result.kept) {
                notes.append(lead + platform::to_qstring(file) +
                             QStringLiteral(" alterado por você: mantido, pois a lixeira não "
                                            "pôde recebê-lo"));
            }
        }
    }
    // The bots pressed are counted again for every bar: a file shared between categories
    // changes more than the one bar, and what the user changed meanwhile in another category is
    // in the same folder. The others are counted again where their folders' stamps say they
    // changed while the watch was away (read with the watch back).
    for (const std::size_t bot : toggled) {
        counts_.count(bot);
    }
    recount(target_folders());
    if (!failures.isEmpty()) {
        diagnostics::failure("on_toggle",
                             category + QStringLiteral(": ") + failures.join(QStringLiteral("; ")));
        report_after_press(QStringLiteral("Não foi possível alterar a categoria.\n") +
                               (failures + notes).join(QLatin1Char('\n')),
                           true);
    } else if (!notes.isEmpty()) {
        report_after_press(notes.join(QLatin1Char('\n')), false);
    }
}

void CaveWindow::report_after_press(const QString& text, bool failed) {
    // The pressed bar holds the mouse until its release; the box would take that release, and
    // the next press anywhere would go to the same bar again. So the box opens after the press,
    // with the grab let go.
    QTimer::singleShot(0, this, [this, text, failed] {
        if (QGraphicsItem* grabber = canvas_->scene()->mouseGrabberItem()) {
            grabber->ungrabMouse();
        }
        widgets::guarded("on_toggle", [&] {
            if (failed) {
                widgets::show_error(this, text);
            } else {
                widgets::show_warning(this, text);
            }
        });
    });
}

// The cave windows of `main_window`, which its owner window holds.
QList<CaveWindow*> cave_windows_of(QWidget& main_window) {
    return widgets::owner_window(&main_window)->findChildren<CaveWindow*>();
}

void close_windows_of_gone_bots(QWidget& main_window) {
    for (CaveWindow* window : cave_windows_of(main_window)) {
        if (window->lost_a_bot()) {
            widgets::close_when_free(*window);
        }
    }
}

void follow_renamed_bot(QWidget& main_window, const std::filesystem::path& old_target,
                        const QString& bot_name, const std::filesystem::path& target) {
    for (CaveWindow* window : cave_windows_of(main_window)) {
        window->follow_rename(old_target, bot_name, target);
    }
}

CaveWindow* open_cave_window(QWidget& main_window, std::vector<CaveWindow::Bot> bots,
                             const CaveWindow::Assets& assets) {
    auto* window = new CaveWindow(main_window, std::move(bots), assets);
    window->show();
    return window;
}

}  // namespace morvane::cave_window
