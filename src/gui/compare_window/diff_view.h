// One version of a file, read-only, with its line numbers in a gutter and chosen lines marked.
#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <vector>

namespace morvane::compare_window {

// Lines counted from 1; `count` may be 0 for a place between lines.
struct LineRun {
    int first = 1;
    int count = 0;
};

class DiffView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DiffView(QWidget* parent);

    // The text, with the runs marked in `colour` (a run of no lines as a thin mark).
    void show_text(const QString& text, const std::vector<LineRun>& marked, const QColor& colour);
    // Brings line `line` (from 1) to the top, where the text is long enough.
    void scroll_to_line(int line);
    int top_line() const;

    // The gutter's side of the view.
    int gutter_width() const;
    void paint_gutter(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place_gutter();
    QWidget* gutter_;
};

}  // namespace morvane::compare_window
