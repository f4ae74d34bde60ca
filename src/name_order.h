// The case-blind order of names used for bots and cave categories alike.
#pragma once

#include <QString>
#include <compare>
#include <string>
#include <vector>

namespace morvane {

// A name lowered and spelt out as code points, so that comparing keys compares code points (not
// UTF-16 units, which order characters beyond the basic plane wrongly).
std::u32string lowered_code_points(const QString& name);

// The whole order of one name, computed once: case-blind first; names equal but for case fall
// back to their exact code points, so that a listing on a case-sensitive file system is the same
// at every run.
struct NameKey {
    std::u16string lowered;
    QString exact;
    bool operator<(const NameKey& other) const;
};

// Compares UTF-16 texts in code point order (UTF-16 units alone put U+E000..U+FFFF after the
// characters beyond the basic plane), without spelling them out as code points.
int compare_code_points(QStringView a, QStringView b);
NameKey name_key(const QString& name);

bool case_blind_less(const QString& a, const QString& b);

// The indices of `names` in that order, each name's key made once.
std::vector<std::size_t> order_by_name(const std::vector<QString>& names);

}  // namespace morvane
