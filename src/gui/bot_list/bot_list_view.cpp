#include "bot_list/bot_list_view.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <unordered_set>

#include "bot_list/bot_lines.h"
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

NameSet selected_in(const std::vector<bots::BotEntry>& bots,
                    const std::vector<std::pair<int, int>>& runs) {
    NameSet selected;
    for (const auto& [first, last] : runs) {
        for (int row = first; row <= last; ++row) {
            selected.insert(bots[static_cast<std::size_t>(row)].name);
        }
    }
    return selected;
}

// The runs of consecutive lines whose names are in `selected`.
std::vector<std::pair<int, int>> runs_of_names(const std::vector<bots::BotEntry>& bots,
                                               const NameSet& selected) {
    std::vector<std::pair<int, int>> runs;
    const int count = static_cast<int>(bots.size());
    int run_start = 0;
    for (int row = 0; row <= count; ++row) {
        if (row == count || selected.count(bots[static_cast<std::size_t>(row)].name) == 0) {
            if (run_start < row) {
                runs.emplace_back(run_start, row - 1);
            }
            run_start = row + 1;
        }
    }
    return runs;
}

bool same_names(const std::vector<bots::BotEntry>& a, const std::vector<bots::BotEntry>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const bots::BotEntry& x, const bots::BotEntry& y) { return x.name == y.name; });
}

// The line of the folder `name`, or -1.
int row_of(const std::vector<bots::BotEntry>& bots,
           const std::filesystem::path::string_type& name) {
    const auto found = std::find_if(bots.begin(), bots.end(),
                                    [&](const bots::BotEntry& bot) { return bot.name == name; });
    return found != bots.end() ? static_cast<int>(found - bots.begin()) : -1;
}

}  // namespace

BotListView::BotListView(QWidget* parent)
    : QFrame(parent),
      list_(new QListView(this)),
      lines_(new BotLines(list_)),
      scroll_bar_(new QScrollBar(Qt::Vertical, this)),
      find_(new FindField(this)) {
    setObjectName(QStringLiteral("bot_list_frame"));
    setGeometry(scaled(60), scaled(190), scaled(600), scaled(600));
    setPalette(list_palette(palette()));
    setAutoFillBackground(true);

    list_->setObjectName(QStringLiteral("listbox"));
    list_->setModel(lines_);
    list_->setPalette(palette());
    list_->setFrameShape(QFrame::NoFrame);
    list_->setItemDelegate(new LineDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // One font, one height: laying out 100,000 lines then costs no more than laying out one.
    list_->setUniformItemSizes(true);
    // Scrolled by pixels, a step being a line: scrolled by lines, the list would keep a table of
    // where each of its 100,000 lines begins.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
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
    const int current = current_row();
    if (current >= 0 && !list_->isRowHidden(current)) {
        return;
    }
    for (int row = 0; row < count(); ++row) {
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
    for (int row = 0; row < count(); ++row) {
        const bool hide = !wanted.isEmpty() && !names.at(row).contains(wanted);
        if (hide != list_->isRowHidden(row)) {
            list_->setRowHidden(row, hide);
        }
    }
    list_->setUpdatesEnabled(true);
}

QStringList BotListView::line_names() const {
    QStringList names;
    names.reserve(count());
    for (const bots::BotEntry& bot : lines_->bots()) {
        names.append(platform::name_text(bot.name));
    }
    return names;
}

void BotListView::link_scroll_bar() {
    QScrollBar* inner = list_->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, scroll_bar_, &QScrollBar::setRange);
    connect(inner, &QScrollBar::valueChanged, scroll_bar_, &QScrollBar::setValue);
    connect(scroll_bar_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    // Its steps as well: the list scrolls by pixels, a line at a time.
    connect(inner, &QScrollBar::rangeChanged, scroll_bar_, [this, inner] {
        scroll_bar_->setPageStep(inner->pageStep());
        scroll_bar_->setSingleStep(inner->singleStep());
    });
}

void BotListView::show_bots(std::vector<bots::BotEntry> bots, Selection selection) {
    // The selection as runs of rows: all of 100,000 lines selected is one run.
    std::vector<std::pair<int, int>> runs;
    if (selection == Selection::Kept) {
        for (const QItemSelectionRange& range : list_->selectionModel()->selection()) {
            runs.emplace_back(range.top(), range.bottom());
        }
    }
    const int current = current_row();
    const std::filesystem::path::string_type current_name =
        current >= 0 ? lines_->name(current) : std::filesystem::path::string_type();
    const int scrolled = list_->verticalScrollBar()->value();
    const std::vector<bots::BotEntry> before = lines_->replace(std::move(bots));
    const std::vector<bots::BotEntry>& now = lines_->bots();
    type_ahead_.forget_names();
    if (find_->isVisible()) {
        apply_filter();  // the new lines narrowed as the old were
    }
    if (selection == Selection::Kept) {
        // The same folders as before (a refresh that found nothing new) keep their runs as they
        // are; otherwise the runs are found again by name.
        if (!same_names(now, before)) {
            runs = runs_of_names(now, selected_in(before, runs));
        }
        QItemSelection reselect;
        for (const auto& [first, last] : runs) {
            reselect.select(index_of(first), index_of(last));
        }
        list_->selectionModel()->select(reselect, QItemSelectionModel::Select);
        list_->verticalScrollBar()->setValue(scrolled);
    }
    if (current >= 0 && !now.empty()) {
        const int same = row_of(now, current_name);
        set_current_row(same >= 0 ? same : std::min(current, count() - 1));
    }
}

void BotListView::make_current(const std::filesystem::path& name) {
    const int row = row_of(lines_->bots(), name.native());
    if (row >= 0) {
        set_current_row(row);
        list_->scrollTo(list_->currentIndex());
    }
}

void BotListView::set_current_row(int row) {
    // The current line moves without touching the selection: arrow keys go on from it.
    list_->selectionModel()->setCurrentIndex(index_of(row), QItemSelectionModel::NoUpdate);
}

QModelIndex BotListView::index_of(int row) const {
    return lines_->index(row, 0);
}

QString BotListView::label(int row) const {
    return lines_->bots().at(static_cast<std::size_t>(row)).label();
}

int BotListView::count() const {
    return lines_->rowCount();
}

int BotListView::current_row() const {
    return list_->currentIndex().row();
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
    const int row = type_ahead_.typed(text, current_row(), [this] { return line_names(); });
    if (row >= 0) {
        // As a click there: the line found alone selected.
        list_->selectionModel()->setCurrentIndex(index_of(row),
                                                 QItemSelectionModel::ClearAndSelect);
    }
    return true;  // a letter that finds nothing still moves nothing: the list's own search is off
}

void BotListView::select_all() {
    // The list is in single-selection mode, which ignores its own select-all.
    if (count() > 0) {
        list_->selectionModel()->select(QItemSelection(index_of(0), index_of(count() - 1)),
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
        names.push_back(lines_->name(row));
    }
    return names;
}

void BotListView::request_menu_from_keyboard() {
    QModelIndex at = list_->currentIndex();
    const QList<int> rows = selected_rows();
    if (!rows.isEmpty() && !list_->selectionModel()->isSelected(at)) {
        at = index_of(rows.front());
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
    const int lines = count();
    if (lines == 0) {
        return;
    }
    int row = list_->indexAt(QPoint(list_->viewport()->width() / 2, y)).row();
    if (row < 0) {
        // Between or past the lines: below the last line is the last line.
        const QRect first = list_->visualRect(index_of(0));
        row = y < first.top() ? 0 : lines - 1;
    }
    // Straight to the selection model: the item's own setSelected clears the others in
    // single-selection mode.
    QItemSelectionModel* selection = list_->selectionModel();
    const QModelIndex index = index_of(row);
    selection->select(index, selection->isSelected(index) ? QItemSelectionModel::Deselect
                                                          : QItemSelectionModel::Select);
}

}  // namespace morvane::bot_list
