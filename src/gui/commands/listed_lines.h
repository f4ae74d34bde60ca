// A box's list of names kept to what a screen holds: past this many lines, a question lists the
// first ones, then says how many more its details button holds (a box taller than the screen
// would hide its own buttons).
#pragma once

#include <QString>
#include <QStringList>

namespace morvane::commands {

inline constexpr qsizetype kListedLines = 20;

// The first kListedLines of `lines`, then the line that says how many more there are.
inline QStringList first_lines(const QStringList& lines) {
    QStringList shown = lines.mid(0, kListedLines);
    shown.append(
        QStringLiteral("… e mais %1 linhas (veja os detalhes).").arg(lines.size() - kListedLines));
    return shown;
}

}  // namespace morvane::commands
