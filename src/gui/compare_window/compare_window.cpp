#include "compare_window/compare_window.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <algorithm>

#include "compare_window/diff_view.h"
#include "compare_window/file_text.h"
#include "platform/path_text.h"
#include "widgets/dialogs.h"
#include "widgets/guarded.h"
#include "widgets/on_screen.h"
#include "widgets/owner_window.h"

namespace morvane::compare_window {

namespace fs = std::filesystem;
using bots::Decision;
using bots::UpdateAction;

namespace {

const QColor kMineColour(0xFF, 0xDC, 0xDA);
const QColor kTheirsColour(0xD6, 0xF5, 0xD6);
const QColor kMergeColour(0xFF, 0xF1, 0xB8);

QString path_text(const bots::ComparedFile& file) {
    return platform::to_qstring(fs::path(file.relative()).lexically_normal().make_preferred());
}

QString kind_text(const bots::ComparedFile& file) {
    switch (file.action) {
        case UpdateAction::Conflict:
            return QStringLiteral("conflito");
        case UpdateAction::Merge:
            return QStringLiteral("mesclado");
        default:
            return QStringLiteral("mantido");
    }
}

QString about_text(const bots::ComparedFile& file) {
    if (file.binary) {
        return QStringLiteral(
            "Arquivo binário: não pode ser mesclado. Fique com o seu ou use o "
            "do modelo.");
    }
    switch (file.action) {
        case UpdateAction::Conflict:
            return QStringLiteral(
                "Conflito: você e o modelo mudaram as mesmas linhas. Decida "
                "cada bloco abaixo para usar a mesclagem, ou fique com um dos "
                "dois arquivos.");
        case UpdateAction::Merge:
            return QStringLiteral("Mesclado: suas alterações e as do modelo não se sobrepõem.");
        default:
            return QStringLiteral(
                "Mantido: não há registro da versão que a ferramenta gravou, "
                "então não é possível mesclar.");
    }
}

QString decision_text(const std::optional<Decision>& decision) {
    if (!decision) {
        return {};
    }
    switch (*decision) {
        case Decision::Mine:
            return QStringLiteral(" · manter o meu");
        case Decision::Theirs:
            return QStringLiteral(" · usar o do modelo");
        case Decision::Content:
            return QStringLiteral(" · usar a mesclagem");
    }
    return {};
}

std::vector<LineRun> old_runs(const std::vector<merge::Hunk>& hunks) {
    std::vector<LineRun> runs;
    for (const merge::Hunk& hunk : hunks) {
        runs.push_back({std::max(1, hunk.old_start), hunk.old_lines});
    }
    return runs;
}

std::vector<LineRun> new_runs(const std::vector<merge::Hunk>& hunks) {
    std::vector<LineRun> runs;
    for (const merge::Hunk& hunk : hunks) {
        runs.push_back({std::max(1, hunk.new_start), hunk.new_lines});
    }
    return runs;
}

int lines_in(const QByteArray& text) {
    return static_cast<int>(text.count('\n')) + (text.isEmpty() || text.endsWith('\n') ? 0 : 1);
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

CompareWindow::CompareWindow(QWidget* parent, bots::Comparison comparison, Apply apply)
    : QDialog(parent), comparison_(std::move(comparison)), apply_(std::move(apply)) {
    setWindowTitle(QStringLiteral("Comparar com o modelo — ") +
                   platform::name_text(comparison_.name));
    choices_.resize(comparison_.files.size());
    for (std::size_t i = 0; i < comparison_.files.size(); ++i) {
        const bots::ComparedFile& file = comparison_.files[i];
        if (file.action == UpdateAction::Conflict) {
            choices_[i].segments = merge::conflict_segments(file.merged);
            choices_[i].sides.resize(block_count(choices_[i]));
        }
    }
    build();
    if (!comparison_.files.empty()) {
        files_->setCurrentRow(0);
    }
    files_->setFocus();
}

std::size_t CompareWindow::block_count(const Choice& choice) {
    return static_cast<std::size_t>(
        std::count_if(choice.segments.begin(), choice.segments.end(),
                      [](const merge::MergeSegment& segment) { return segment.conflict; }));
}

bool CompareWindow::all_blocks_decided(const Choice& choice) const {
    return !choice.sides.empty() &&
           std::all_of(choice.sides.begin(), choice.sides.end(),
                       [](const std::optional<merge::Side>& side) { return side.has_value(); });
}

void CompareWindow::build() {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Arquivos do bot %1 diferentes do modelo. Escolha o que fica de cada "
                       "um; nada é gravado antes de \"Aplicar\".")
            .arg(platform::name_text(comparison_.name)),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    files_ = new QListWidget(splitter);
    files_->setAccessibleName(QStringLiteral("Arquivos"));
    for (const bots::ComparedFile& file : comparison_.files) {
        files_->addItem(path_text(file) + QStringLiteral(" — ") + kind_text(file));
    }
    auto* right = new QWidget(splitter);
    auto* grid = new QGridLayout(right);
    grid->setContentsMargins(0, 0, 0, 0);
    about_ = new QLabel(right);
    about_->setWordWrap(true);
    grid->addWidget(about_, 0, 0, 1, 2);
    grid->addWidget(caption(QStringLiteral("Seu arquivo"), right), 1, 0);
    grid->addWidget(caption(QStringLiteral("Modelo (nova versão)"), right), 1, 1);
    mine_ = new DiffView(right);
    mine_->setAccessibleName(QStringLiteral("Seu arquivo"));
    theirs_ = new DiffView(right);
    theirs_->setAccessibleName(QStringLiteral("Modelo (nova versão)"));
    grid->addWidget(mine_, 2, 0);
    grid->addWidget(theirs_, 2, 1);
    merge_title_ = caption(QStringLiteral("Mesclagem"), right);
    grid->addWidget(merge_title_, 3, 0, 1, 2);
    merged_ = new DiffView(right);
    merged_->setAccessibleName(QStringLiteral("Mesclagem"));
    grid->addWidget(merged_, 4, 0, 1, 2);
    blocks_ = new QWidget(right);
    blocks_layout_ = new QVBoxLayout(blocks_);
    blocks_layout_->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(blocks_, 5, 0, 1, 2);
    grid->setRowStretch(2, 3);
    grid->setRowStretch(4, 2);

    auto* row = new QHBoxLayout;
    keep_mine_ = new QRadioButton(QStringLiteral("Manter o meu"), right);
    use_theirs_ = new QRadioButton(QStringLiteral("Usar o do modelo"), right);
    use_merge_ = new QRadioButton(QStringLiteral("Usar a mesclagem"), right);
    decisions_ = new QButtonGroup(this);
    decisions_->addButton(keep_mine_, static_cast<int>(Decision::Mine));
    decisions_->addButton(use_theirs_, static_cast<int>(Decision::Theirs));
    decisions_->addButton(use_merge_, static_cast<int>(Decision::Content));
    for (QRadioButton* button : {keep_mine_, use_theirs_, use_merge_}) {
        row->addWidget(button);
    }
    row->addStretch();
    grid->addLayout(row, 6, 0, 1, 2);
    splitter->addWidget(files_);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 4);
    splitter->setSizes({200, 800});
    layout->addWidget(splitter, 1);

    auto* help = new QLabel(
        QStringLiteral("↑ e ↓ mudam de arquivo; F7 e Shift+F7 vão à próxima e à anterior "
                       "alteração; Esc fecha sem gravar nada."),
        this);
    help->setWordWrap(true);
    layout->addWidget(help);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* apply =
        buttons->addButton(QStringLiteral("Aplicar"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    apply->setDefault(true);
    layout->addWidget(buttons);

    connect(files_, &QListWidget::currentRowChanged, this,
            [this](int shown) { widgets::guarded("mostrar_arquivo", [&] { show_file(shown); }); });
    connect(decisions_, &QButtonGroup::idClicked, this, [this](int id) {
        widgets::guarded("escolher", [&] { choose(static_cast<Decision>(id)); });
    });
    connect(buttons, &QDialogButtonBox::accepted, this,
            [this] { widgets::guarded("aplicar", [&] { apply_choices(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The two versions scroll together.
    connect(mine_->verticalScrollBar(), &QScrollBar::valueChanged, theirs_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(theirs_->verticalScrollBar(), &QScrollBar::valueChanged, mine_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(mine_->horizontalScrollBar(), &QScrollBar::valueChanged, theirs_->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(theirs_->horizontalScrollBar(), &QScrollBar::valueChanged, mine_->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(new QShortcut(QKeySequence(Qt::Key_F7), this), &QShortcut::activated, this,
            [this] { jump_to_change(1); });
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F7), this), &QShortcut::activated, this,
            [this] { jump_to_change(-1); });

    // Inside the screen, whatever its size and scale.
    const QRect screen = (parentWidget() != nullptr ? parentWidget()->screen() : this->screen())
                             ->availableGeometry();
    resize(std::min(1000, screen.width() - 40), std::min(700, screen.height() - 60));
}

void CompareWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred over its main window, which a small screen may not hold whole.
    widgets::keep_on_screen(*this);
}

void CompareWindow::show_file(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= comparison_.files.size()) {
        return;
    }
    const bots::ComparedFile& file = comparison_.files[static_cast<std::size_t>(index)];
    about_->setText(about_text(file));
    if (file.binary) {
        hunks_.clear();
        mine_->show_text(QStringLiteral("(arquivo binário)"), {}, kMineColour);
        theirs_->show_text(QStringLiteral("(arquivo binário)"), {}, kTheirsColour);
    } else {
        hunks_ = merge::changed_lines(file.mine, file.theirs);
        mine_->show_text(file_text(file.mine), old_runs(hunks_), kMineColour);
        theirs_->show_text(file_text(file.theirs), new_runs(hunks_), kTheirsColour);
    }
    const bool merges = !file.binary && !file.merged.isEmpty();
    merge_title_->setVisible(merges);
    merged_->setVisible(merges);
    fill_blocks(index);
    show_merge_view(index);
    update_choices(index);
}

QString CompareWindow::result_text(const Choice& choice) const {
    QByteArray text;
    std::size_t block = 0;
    for (const merge::MergeSegment& segment : choice.segments) {
        if (!segment.conflict) {
            text += segment.common;
            continue;
        }
        const std::optional<merge::Side> side = choice.sides[block++];
        if (!side) {
            text +=
                "<<<<<<< meu\n" + segment.mine + "=======\n" + segment.theirs + ">>>>>>> modelo\n";
        } else {
            text += merge::resolve({segment}, {*side});
        }
    }
    return file_text(text);
}

void CompareWindow::show_merge_view(int index) {
    const bots::ComparedFile& file = comparison_.files[static_cast<std::size_t>(index)];
    if (file.binary || file.merged.isEmpty()) {
        return;
    }
    const Choice& choice = choices_[static_cast<std::size_t>(index)];
    if (file.action != UpdateAction::Conflict) {
        merged_->show_text(file_text(file.merged),
                           new_runs(merge::changed_lines(file.mine, file.merged)), kMergeColour);
        return;
    }
    // Each block still to decide is marked where it stands, both sides in it.
    const QString text = result_text(choice);
    std::vector<LineRun> marked;
    int line = 1;
    std::size_t block = 0;
    for (const merge::MergeSegment& segment : choice.segments) {
        if (!segment.conflict) {
            line += lines_in(segment.common);
            continue;
        }
        const std::optional<merge::Side> side = choice.sides[block++];
        const int lines = side ? lines_in(merge::resolve({segment}, {*side}))
                               : 3 + lines_in(segment.mine) + lines_in(segment.theirs);
        marked.push_back({line, lines});
        line += lines;
    }
    merged_->show_text(text, marked, kMergeColour);
}

void CompareWindow::fill_blocks(int index) {
    // The rows of the file shown before go with the widget that holds them.
    if (block_rows_ != nullptr) {
        block_rows_->deleteLater();
    }
    block_rows_ = new QWidget(blocks_);
    auto* rows = new QVBoxLayout(block_rows_);
    rows->setContentsMargins(0, 0, 0, 0);
    blocks_layout_->addWidget(block_rows_);
    Choice& choice = choices_[static_cast<std::size_t>(index)];
    const bots::ComparedFile& file = comparison_.files[static_cast<std::size_t>(index)];
    blocks_->setVisible(file.action == UpdateAction::Conflict && !choice.sides.empty());
    for (std::size_t block = 0; block < choice.sides.size(); ++block) {
        auto* row = new QWidget(block_rows_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        const QString name = QStringLiteral("Conflito %1").arg(block + 1);
        layout->addWidget(new QLabel(name + QLatin1Char(':'), row));
        auto* sides = new QComboBox(row);
        sides->setAccessibleName(name);
        sides->addItems({QStringLiteral("(escolha)"), QStringLiteral("O meu"),
                         QStringLiteral("O do modelo"), QStringLiteral("Os dois")});
        const std::optional<merge::Side> side = choice.sides[block];
        sides->setCurrentIndex(side ? static_cast<int>(*side) + 1 : 0);
        layout->addWidget(sides);
        layout->addStretch();
        rows->addWidget(row);
        connect(sides, &QComboBox::currentIndexChanged, this, [this, index, block](int picked) {
            widgets::guarded("escolher_bloco", [&] {
                Choice& now = choices_[static_cast<std::size_t>(index)];
                now.sides[block] =
                    picked > 0 ? std::optional<merge::Side>(static_cast<merge::Side>(picked - 1))
                               : std::nullopt;
                if (now.decision == Decision::Content && !all_blocks_decided(now)) {
                    now.decision.reset();
                }
                show_merge_view(index);
                update_choices(index);
            });
        });
    }
}

void CompareWindow::update_choices(int index) {
    const std::size_t at = static_cast<std::size_t>(index);
    const bots::ComparedFile& file = comparison_.files[at];
    const Choice& choice = choices_[at];
    const bool merge_ready =
        !file.binary && !file.merged.isEmpty() &&
        (file.action == UpdateAction::Merge ||
         (file.action == UpdateAction::Conflict && all_blocks_decided(choice)));
    use_merge_->setEnabled(merge_ready);
    decisions_->setExclusive(false);
    for (QAbstractButton* button : decisions_->buttons()) {
        button->setChecked(choice.decision &&
                           decisions_->id(button) == static_cast<int>(*choice.decision));
    }
    decisions_->setExclusive(true);
    files_->item(index)->setText(path_text(file) + QStringLiteral(" — ") + kind_text(file) +
                                 decision_text(choice.decision));
}

void CompareWindow::choose(Decision decision) {
    const int index = files_->currentRow();
    if (index < 0) {
        return;
    }
    choices_[static_cast<std::size_t>(index)].decision = decision;
    update_choices(index);
}

void CompareWindow::jump_to_change(int direction) {
    if (hunks_.empty()) {
        return;
    }
    const int top = mine_->top_line();
    const merge::Hunk* target = nullptr;
    if (direction > 0) {
        for (const merge::Hunk& hunk : hunks_) {
            if (std::max(1, hunk.old_start) > top) {
                target = &hunk;
                break;
            }
        }
    } else {
        for (auto hunk = hunks_.rbegin(); hunk != hunks_.rend(); ++hunk) {
            if (std::max(1, hunk->old_start) < top) {
                target = &*hunk;
                break;
            }
        }
    }
    if (target != nullptr) {
        mine_->scroll_to_line(std::max(1, target->old_start));
        theirs_->scroll_to_line(std::max(1, target->new_start));
    }
}

void CompareWindow::apply_choices() {
    std::vector<bots::Decided> decisions;
    for (std::size_t i = 0; i < comparison_.files.size(); ++i) {
        const Choice& choice = choices_[i];
        if (!choice.decision) {
            continue;  // left as it is
        }
        const bots::ComparedFile& file = comparison_.files[i];
        QByteArray content;
        if (*choice.decision == Decision::Content) {
            std::vector<merge::Side> sides;
            for (const std::optional<merge::Side>& side : choice.sides) {
                sides.push_back(side.value_or(merge::Side::Mine));
            }
            content = file.action == UpdateAction::Conflict ? merge::resolve(choice.segments, sides)
                                                            : file.merged;
        }
        decisions.push_back({&file, *choice.decision, content});
    }
    const QString failures = decisions.empty() ? QString() : apply_(decisions);
    if (!failures.isEmpty()) {
        widgets::show_error(this, failures);
    }
    accept();
}

void run_compare_window(QWidget* parent, bots::Comparison comparison,
                        const CompareWindow::Apply& apply) {
    CompareWindow window(widgets::owner_window(parent), std::move(comparison), apply);
    // Its own window, as every box of the tool's, never drawn inside a window drawn smaller.
    window.setWindowFlag(Qt::BypassGraphicsProxyWidget);
    const widgets::BoxUp up(parent);
    window.exec();
}

}  // namespace morvane::compare_window
