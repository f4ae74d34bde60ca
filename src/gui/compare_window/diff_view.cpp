/*
 * Shows a text read-only, with line numbers at its left and given runs of lines coloured. The
 * numbers are painted on a child widget lying in the viewport's left margin; it passes its paint
 * events back to the view, whose block geometry is protected in QPlainTextEdit. The width of that
 * margin follows the number of lines, so place_gutter runs at construction, when the line count
 * changes and on every resize. Callers count lines from 1, Qt's blocks from 0, and the methods
 * here convert.
 */
#include "compare_window/diff_view.h"

#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

namespace morvane::compare_window {

namespace {

class Gutter : public QWidget {
public:
    explicit Gutter(DiffView& view) : QWidget(&view), view_(view) {}
    QSize sizeHint() const override { return {view_.gutter_width(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { view_.paint_gutter(event); }

private:
    DiffView& view_;
};

}  // namespace

DiffView::DiffView(QWidget* parent) : QPlainTextEdit(parent), gutter_(new Gutter(*this)) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { place_gutter(); });
    // When the text scrolls, dy is the distance in pixels and the painted numbers move along with
    // it; otherwise only the band that changed is painted again.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0) {
            gutter_->scroll(0, dy);
        } else {
            gutter_->update(0, rect.y(), gutter_->width(), rect.height());
        }
    });
    place_gutter();
}

// Room for at least three digits keeps the text from shifting between short files: 7 and 999 lines
// give the same width, 1200 lines one digit more.
int DiffView::gutter_width() const {
    const int digits = static_cast<int>(QString::number(std::max(1, blockCount())).size());
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(3, digits);
}

void DiffView::place_gutter() {
    setViewportMargins(gutter_width(), 0, 0, 0);
    const QRect area = contentsRect();
    gutter_->setGeometry(area.left(), area.top(), gutter_width(), area.height());
}

void DiffView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    place_gutter();
}

void DiffView::paint_gutter(QPaintEvent* event) {
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), palette().window());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // Starts at the first block in view, whose top may lie above the edge, and stops below the
    // rectangle to paint, so the cost doesn't grow with the length of the text.
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top()) {
            painter.drawText(0, top, gutter_->width() - 4, fontMetrics().height(), Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        }
        top += height;
        block = block.next();
    }
}

void DiffView::show_text(const QString& text, const std::vector<LineRun>& marked,
                         const QColor& colour) {
    // A last line break ends the last line: no empty line of its own after it.
    setPlainText(text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text);
    QList<QTextEdit::ExtraSelection> selections;
    for (const LineRun& run : marked) {
        const int count = std::max(1, run.count);
        for (int line = run.first; line < run.first + count; ++line) {
            const QTextBlock block = document()->findBlockByNumber(line - 1);
            if (!block.isValid()) {
                continue;
            }
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(block);
            selection.format.setProperty(QTextFormat::FullWidthSelection, true);
            // The line after which the other side has lines of its own: grey.
            selection.format.setBackground(run.count == 0 ? QColor(0xE6, 0xE6, 0xE6) : colour);
            selections.append(selection);
        }
    }
    setExtraSelections(selections);
}

void DiffView::scroll_to_line(int line) {
    const QTextBlock block = document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid()) {
        return;
    }
    // From the end back up to the line, the view stops with it at the top, where the text is long
    // enough; the view lays its text out for that at once, even right after the text came.
    moveCursor(QTextCursor::End);
    setTextCursor(QTextCursor(block));
}

// Counts from 1, as scroll_to_line does, so jump_to_change can compare it with the start of a
// hunk.
int DiffView::top_line() const {
    return firstVisibleBlock().blockNumber() + 1;
}

}  // namespace morvane::compare_window
