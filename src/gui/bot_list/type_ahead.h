// Finding a bot by typing its name, as a file manager does: the letters typed in a quick run make
// one search, case- and accent-blind ("acao" finds "Ação"), for the next bot whose name begins
// with them, else the next one that holds them. The line's number is no part of the name.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace morvane::bot_list {

class TypeAhead {
public:
    // The row to go to once `text` is typed, the current row being `current` (or -1), among the
    // lines' names in list order (asked of `names` once per set of lines); -1 where none matches.
    int typed(const QString& text, int current, const std::function<QStringList()>& names);
    // The next letters begin a new search (another key, a click).
    void reset() { typed_.clear(); }
    // New lines: their names are asked again at the next letter.
    void forget_names() {
        reset();
        folded_names_.reset();
    }
    bool searching() const { return !typed_.isEmpty(); }
    // The lines' names folded, in list order (asked of `names` once per set of lines).
    const QStringList& folded_names(const std::function<QStringList()>& names);

    // `name` as the search compares it: no accents, no case.
    static QString folded(const QString& name);

private:
    QString typed_;
    QElapsedTimer since_;
    std::optional<QStringList> folded_names_;
};

}  // namespace morvane::bot_list
