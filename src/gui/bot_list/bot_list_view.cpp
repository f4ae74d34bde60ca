#include "bot_list/bot_list_view.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <unordered_set>

#include "bot_list/line_delegate.h"
#include "platform/path_text.h"
#include "settings.h"

namespace morvane::bot_list {

namespace {

constexpr int kMargin = 5;

QPalette list_palette(QPalette palette) {
    const QColor background(0x1a, 0x1a, 0x1a);
    // Every colour group alike: the user selects a bot and then clicks a button, which takes the
    // focus away, and the selection must still show as it did.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, background);
        palette.setColor(group, QPalette::Base, background);
        palette.setColor(group, QPalette::Text, Qt::white);
        palette.setColor(group, QPalette::Highlight, QColor(0x33, 0x33, 0x33));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return palette;
}

using NameSet = std::unordered_set<std::filesystem::path::string_type>;

NameSet selected_in(const std::vector<std::filesystem::path::string_type>& names,
                    const std::vector<std::pair<int, int>>& runs) {
    NameSet selected;
    for (const auto& [first, last] : runs) {
        for (int row = first; row <= last; ++row) {
            selected.insert(names[static_cast<std::size_t>(row)]);
        }
    }
    return selected;
}

// The runs of consecutive lines whose names are in `selected`.
std::vector<std::pair<int, int>> runs_of_names(
    const std::vector<std::filesystem::path::string_type>& names, const NameSet& selected) {
    std::vector<std::pair<int, int>> runs;
    const int count = static_cast<int>(names.size());
    int run_start = 0;
    for (int row = 0; row <= count; ++row) {
        if (row == count || selected.count(names[static_cast<std::size_t>(row)]) == 0) {
            if (run_start < row) {
                runs.emplace_back(run_start, row - 1);
            }
            run_start = row + 1;
        }
    }
    return runs;
}

}  // namespace

BotListView::BotListView(QWidget* parent)
    : QFrame(parent),
      list_(new QListWidget(this)),
      scroll_bar_(new QScrollBar(Qt::Vertical, this)),
      find_(new FindField(this)) {
    setObjectName(QStringLiteral("bot_list_frame"));
    setGeometry(scaled(60), scaled(190), scaled(600), scaled(600));
    setPalette(list_palette(palette()));
    setAutoFillBackground(true);

    list_->setObjectName(QStringLiteral("listbox"));
    list_->setPalette(palette());
    list_->setFrameShape(QFrame::NoFrame);
    list_->setItemDelegate(new LineDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // One font, one height: laying out 100,000 lines then costs no more than laying out one.
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    scroll_bar_->setObjectName(QStringLiteral("listbox_scroll"));

    // The list keeps 5 pixels on every side; the bar stands against the frame's right edge.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, 0, kMargin);
    layout->setSpacing(kMargin);
    layout->addWidget(list_, 1);
    layout->addWidget(scroll_bar_);
    link_scroll_bar();
    connect(find_, &QLineEdit::textChanged, this, &BotListView::apply_filter);
    connect(find_, &FindField::closed, this, &BotListView::close_find);
    connect(find_, &FindField::to_the_list, this, &BotListView::back_to_the_list);
}

void BotListView::open_find() {
    // Over the list's last lines, inside the frame: nothing else in the window moves.
    const int height = find_->sizeHint().height();
    find_->setGeometry(kMargin, this->height() - kMargin - height, list_->width(), height);
    find_->show();
    find_->raise();
    find_->setFocus();
    find_->selectAll();
}

void BotListView::close_find() {
    find_->hide();
    find_->clear();  // every line shown again
    list_->setFocus();
    list_->scrollTo(list_->currentIndex());
}

void BotListView::back_to_the_list() {
    list_->setFocus();
    const int current = list_->currentRow();
    if (current >= 0 && !list_->isRowHidden(current)) {
        return;
    }
    for (int row = 0; row < list_->count(); ++row) {
        if (!list_->isRowHidden(row)) {
            set_current_row(row);
            return;
        }
    }
}

void BotListView::apply_filter() {
    const QString wanted = TypeAhead::folded(find_->text());
    const QStringList& names = type_ahead_.folded_names([this] { return line_names(); });
    list_->setUpdatesEnabled(false);
    for (int row = 0; row < list_->count(); ++row) {
        const bool hide = !wanted.isEmpty() && !names.at(row).contains(wanted);
        if (hide != list_->isRowHidden(row)) {
            list_->setRowHidden(row, hide);
        }
    }
    list_->setUpdatesEnabled(true);
}

QStringList BotListView::line_names() const {
    QStringList names;
    names.reserve(static_cast<qsizetype>(names_.size()));
    for (const auto& name : names_) {
        names.append(platform::to_qstring(std::filesystem::path(name)));
    }
    return names;
}

void BotListView::link_scroll_bar() {
    QScrollBar* inner = list_->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, scroll_bar_, &QScrollBar::setRange);
    connect(inner, &QScrollBar::valueChanged, scroll_bar_, &QScrollBar::setValue);
    connect(scroll_bar_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    connect(inner, &QScrollBar::rangeChanged, scroll_bar_,
            [this, inner] { scroll_bar_->setPageStep(inner->pageStep()); });
}

void BotListView::show_bots(std::vector<bots::BotEntry> bots, Selection selection) {
    // The selection as runs of rows: all of 100,000 lines selected is one run.
    std::vector<std::pair<int, int>> runs;
    if (selection == Selection::Kept) {
        for (const QItemSelectionRange& range : list_->selectionModel()->selection()) {
            runs.emplace_back(range.top(), range.bottom());
        }
    }
    const int current_row = list_->currentRow();
    const std::filesystem::path::string_type current =
        current_row >= 0 ? names_[static_cast<std::size_t>(current_row)]
                         : std::filesystem::path::string_type();
    const int scrolled = list_->verticalScrollBar()->value();
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(bots.size()));
    std::vector<std::filesystem::path::string_type> before = std::move(names_);
    names_.clear();
    names_.reserve(bots.size());
    for (bots::BotEntry& bot : bots) {
        labels.append(std::move(bot.label));
        names_.push_back(std::move(bot.name));
    }
    list_->clear();
    list_->addItems(labels);  // one insertion for all the lines
    type_ahead_.forget_names();
    if (find_->isVisible()) {
        apply_filter();  // the new lines narrowed as the old were
    }
    if (selection == Selection::Kept) {
        // The same folders as before (a refresh that found nothing new) keep their runs as they
        // are; otherwise the runs are found again by name.
        if (names_ != before) {
            runs = runs_of_names(names_, selected_in(before, runs));
        }
        QItemSelection reselect;
        for (const auto& [first, last] : runs) {
            reselect.select(list_->model()->index(first, 0), list_->model()->index(last, 0));
        }
        list_->selectionModel()->select(reselect, QItemSelectionModel::Select);
        list_->verticalScrollBar()->setValue(scrolled);
    }
    if (current_row >= 0 && !names_.empty()) {
        const auto same = std::find(names_.begin(), names_.end(), current);
        const int row = same != names_.end()
                            ? static_cast<int>(same - names_.begin())
                            : std::min(current_row, static_cast<int>(names_.size()) - 1);
        set_current_row(row);
    }
}

void BotListView::make_current(const std::filesystem::path& name) {
    const auto found = std::find(names_.begin(), names_.end(), name.native());
    if (found != names_.end()) {
        set_current_row(static_cast<int>(found - names_.begin()));
        list_->scrollTo(list_->currentIndex());
    }
}

void BotListView::set_current_row(int row) {
    // The current line moves without touching the selection: arrow keys go on from it.
    list_->selectionModel()->setCurrentIndex(list_->model()->index(row, 0),
                                             QItemSelectionModel::NoUpdate);
}

bool BotListView::find_by_typing(const QKeyEvent& press) {
    const Qt::KeyboardModifiers held =
        press.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const QString text = press.text();
    if (held != Qt::NoModifier || text.isEmpty() ||
        std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isPrint(); })) {
        return false;
    }
    // A space alone still toggles the current line, as the list's own key; within a name it is
    // part of what is typed.
    if (text == QStringLiteral(" ") && !type_ahead_.searching()) {
        return false;
    }
    const int row = type_ahead_.typed(text, list_->currentRow(), [this] { return line_names(); });
    if (row >= 0) {
        list_->setCurrentRow(row);
    }
    return true;  // a letter that finds nothing still moves nothing: the list's own search is off
}

void BotListView::select_all() {
    // The list is in single-selection mode, which ignores its own select-all.
    if (list_->count() > 0) {
        list_->selectionModel()->select(
            QItemSelection(list_->model()->index(0, 0),
                           list_->model()->index(list_->count() - 1, 0)),
            QItemSelectionModel::Select);
    }
}

QList<int> BotListView::selected_rows() const {
    // By ranges: 100,000 lines selected are one range, not 100,000 indexes.
    QList<int> rows;
    for (const QItemSelectionRange& range : list_->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (!list_->isRowHidden(row)) {
                rows.append(row);
            }
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::vector<std::filesystem::path> BotListView::selected_names() const {
    std::vector<std::filesystem::path> names;
    for (const int row : selected_rows()) {
        names.push_back(names_[static_cast<std::size_t>(row)]);
    }
    return names;
}

void BotListView::request_menu_from_keyboard() {
    QModelIndex at = list_->currentIndex();
    const QList<int> rows = selected_rows();
    if (!rows.isEmpty() && !list_->selectionModel()->isSelected(at)) {
        at = list_->model()->index(rows.front(), 0);
    }
    const QRect line = list_->visualRect(at);
    const QPoint local = at.isValid() ? line.bottomLeft() + QPoint(line.height(), 0) : QPoint();
    emit menu_requested(list_->viewport()->mapToGlobal(local));
}

void BotListView::on_right_press(QPoint position) {
    const QModelIndex index = list_->indexAt(position);
    if (index.isValid() && !list_->selectionModel()->isSelected(index)) {
        list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
}

bool BotListView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ContextMenu && (watched == list_ || watched == list_->viewport())) {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        if (menu->reason() == QContextMenuEvent::Mouse) {
            emit menu_requested(menu->globalPos());
        } else {
            request_menu_from_keyboard();
        }
        return true;
    }
    if (watched == list_ && type == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        if (find_by_typing(*press)) {
            return true;
        }
        type_ahead_.reset();
        if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) {
            emit activated();
            return true;
        }
        return false;
    }
    if (watched != list_->viewport()) {
        return QFrame::eventFilter(watched, event);
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) {
        return false;
    }
    type_ahead_.reset();
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
        on_right_press(mouse->position().toPoint());
        return true;
    }
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    if (!(mouse->modifiers() & Qt::ControlModifier)) {
        if (type == QEvent::MouseButtonDblClick &&
            list_->indexAt(mouse->position().toPoint()).isValid()) {
            // Queued: what it opens must not take the mouse's release from the list.
            QMetaObject::invokeMethod(this, &BotListView::activated, Qt::QueuedConnection);
            return true;
        }
        return false;
    }
    on_ctrl_click(mouse->position().toPoint().y());
    return true;  // the list's own single-selection handling would drop the rest of the selection
}

void BotListView::on_ctrl_click(int y) {
    const int count = list_->count();
    if (count == 0) {
        return;
    }
    int row = list_->indexAt(QPoint(list_->viewport()->width() / 2, y)).row();
    if (row < 0) {
        // Between or past the lines: below the last line is the last line.
        const QRect first = list_->visualItemRect(list_->item(0));
        row = y < first.top() ? 0 : count - 1;
    }
    // Straight to the selection model: the item's own setSelected clears the others in
    // single-selection mode.
    QItemSelectionModel* selection = list_->selectionModel();
    const QModelIndex index = list_->model()->index(row, 0);
    selection->select(index, selection->isSelected(index) ? QItemSelectionModel::Deselect
                                                          : QItemSelectionModel::Select);
}

}  // namespace morvane::bot_list
