#include "bot_list/type_ahead.h"

#include <QApplication>
#include <algorithm>

namespace morvane::bot_list {

QString TypeAhead::folded(const QString& name) {
    const QString decomposed = name.normalized(QString::NormalizationForm_KD);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            bare.append(c);
        }
    }
    return bare.toCaseFolded();
}

const QStringList& TypeAhead::folded_names(const std::function<QStringList()>& names) {
    if (!folded_names_) {
        folded_names_.emplace();
        const QStringList plain = names();
        folded_names_->reserve(plain.size());
        for (const QString& name : plain) {
            folded_names_->append(folded(name));
        }
    }
    return *folded_names_;
}

int TypeAhead::typed(const QString& text, int current, const std::function<QStringList()>& names) {
    if (!since_.isValid() || since_.elapsed() > QApplication::keyboardInputInterval()) {
        typed_.clear();
    }
    since_.start();
    const QString letters = folded(text);
    const bool first = typed_.isEmpty();
    typed_ += letters;
    if (typed_.isEmpty()) {
        return -1;
    }
    const QStringList& folded_lines = folded_names(names);
    const qsizetype count = folded_lines.size();
    if (count == 0) {
        return -1;
    }
    // A first letter goes on past the current line, so that pressing it again steps through the
    // names it begins; the letters after it keep the current line where it still matches.
    const qsizetype start = first ? current + 1 : std::max(current, 0);
    for (const bool beginning : {true, false}) {
        for (qsizetype step = 0; step < count; ++step) {
            const qsizetype row = (std::max<qsizetype>(start, 0) + step) % count;
            const QString& name = folded_lines.at(row);
            if (beginning ? name.startsWith(typed_) : name.contains(typed_)) {
                return static_cast<int>(row);
            }
        }
    }
    return -1;
}

}  // namespace morvane::bot_list
