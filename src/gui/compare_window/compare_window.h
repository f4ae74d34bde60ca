// "Comparar com o modelo": the files of one bot that the update keeps, merges or leaves as
// conflicts, each shown beside the template's new version, and the user's choice for each.
// Nothing is written until "Aplicar".
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "bots/template_compare.h"
#include "merge/three_way_merge.h"

class QButtonGroup;
class QLabel;
class QListWidget;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace morvane::compare_window {

class DiffView;

class CompareWindow : public QDialog {
    Q_OBJECT
public:
    // Writes the decisions; returns what to tell the user of those that could not be written,
    // nothing where all were.
    using Apply = std::function<QString(const std::vector<bots::Decided>&)>;

    CompareWindow(QWidget* parent, bots::Comparison comparison, Apply apply);

    // The lists and views, for the tests that press through them as a person does.
    QListWidget* files() const { return files_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What the user has chosen of one file so far.
    struct Choice {
        std::optional<bots::Decision> decision;
        std::vector<merge::MergeSegment> segments;      // a conflict's, cut at its blocks
        std::vector<std::optional<merge::Side>> sides;  // one per conflict block
    };

    void build();
    void show_file(int index);
    void show_merge_view(int index);
    void fill_blocks(int index);
    void update_choices(int index);
    void choose(bots::Decision decision);
    void jump_to_change(int direction);
    void apply_choices();
    QString result_text(const Choice& choice) const;
    static std::size_t block_count(const Choice& choice);
    bool all_blocks_decided(const Choice& choice) const;

    bots::Comparison comparison_;
    Apply apply_;
    std::vector<Choice> choices_;
    std::vector<merge::Hunk> hunks_;  // of the file shown

    QListWidget* files_ = nullptr;
    QLabel* about_ = nullptr;
    DiffView* mine_ = nullptr;
    DiffView* theirs_ = nullptr;
    QLabel* merge_title_ = nullptr;
    DiffView* merged_ = nullptr;
    QWidget* blocks_ = nullptr;
    QVBoxLayout* blocks_layout_ = nullptr;
    QWidget* block_rows_ = nullptr;  // one row per conflict block of the file shown
    QButtonGroup* decisions_ = nullptr;
    QRadioButton* keep_mine_ = nullptr;
    QRadioButton* use_theirs_ = nullptr;
    QRadioButton* use_merge_ = nullptr;
};

// Opens the window over `parent` and runs it; returns once it is closed.
void run_compare_window(QWidget* parent, bots::Comparison comparison,
                        const CompareWindow::Apply& apply);

}  // namespace morvane::compare_window
